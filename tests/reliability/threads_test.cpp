// Sixteen threads on the driver at once, as a host with many workers uses
// it, each with instances of its own. They start together at each first use
// of the process-wide state: the version gate, the looked-up wide-name
// operation, the looked-up UTF-16 length of a tag, the "mem:" provider and
// the Internet library (which cannot be loaded here). Then each runs rounds
// on a local document that all of them share and on a local and a "mem:"
// document of its own: every byte read is the document's, every document
// written holds what was written with its size patched, and every result is
// the one a single thread gets, and the host's error mode is what the host
// set. KIV_THREAD_ROUNDS sets the rounds per thread.
//
// Runs in a folder of its own beside the driver, the host libraries, the
// memory file library and a planted Internet library that is never loaded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../hosting/result_codes.h"
#include "../../host/proc_address.h"
#include "../../include/kivramn.h"
#include "../doubles/wininet/scripted_wininet.h"
#include "../support/live_counts.h"
#include "threads_support.h"

namespace {

using namespace threads;

constexpr uint32_t READ_ONLY = 0;
constexpr uint32_t CREATE_ANEW = OPEN_CREATE | OPEN_NO_EXISTING | 2;
constexpr uint32_t EXISTING_PAGE = 0;
constexpr uint32_t NEW_PAGE = 1;
constexpr uint32_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257;
constexpr int DEFAULT_ROUNDS = 60;

constexpr char SHARED_NAME[] = "threads_shared.jbg";
constexpr uint32_t SHARED_WIDTH = 1728, SHARED_LENGTH = 2200;
constexpr size_t SHARED_SIZE = 100000;
constexpr size_t HEADER_SIZE = 20;
constexpr uint32_t LARGEST_PIECE = 16384;

const wchar_t DRIVER_NAME[] = L"JBIG Files (*.JBG)";

int Rounds() {
    const char* text = std::getenv("KIV_THREAD_ROUNDS");
    int rounds = text != nullptr && *text != '\0' ? std::atoi(text) : DEFAULT_ROUNDS;
    return std::max(rounds, 1);
}

void PutBigEndian(uint32_t value, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A header of one plane and one layer with stripes of one line, then bytes
// drawn from the seed, so that no two documents of the run are alike.
struct Document {
    uint32_t width, length;
    std::vector<uint8_t> bytes;

    Document(uint32_t w, uint32_t l, size_t size, uint32_t seed) : width(w), length(l), bytes(size) {
        bytes[2] = 1;  // P
        PutBigEndian(width, &bytes[4]);
        PutBigEndian(length, &bytes[8]);
        PutBigEndian(1, &bytes[12]);  // L0
        uint32_t x = seed * 2654435761u + 1;
        for (size_t i = HEADER_SIZE; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = static_cast<uint8_t>(x);
        }
    }
};

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

std::string LocalName(int thread) { return "threads_" + std::to_string(thread) + ".jbg"; }
std::string MemName(int thread) { return "mem:threads_" + std::to_string(thread) + ".jbg"; }

bool WriteLocalFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> LocalFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The memory file's bytes as the memory file library holds them, asked of
// the library that the driver loaded.
std::vector<uint8_t> MemoryFileBytes(const std::string& name) {
    HMODULE library = GetModuleHandleW(L"kivramn.dll");
    auto fileGet = library == nullptr ? nullptr : ProcAddress<decltype(&KivrFileGet)>(library, "KivrFileGet");
    if (fileGet == nullptr) return {};
    std::wstring wide = Wide(name);
    int32_t size = fileGet(wide.c_str(), nullptr, 0);
    if (size < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (fileGet(wide.c_str(), bytes.data(), size) != size) return {};
    return bytes;
}

long InternetLoadAttempts() {
    wchar_t text[16];
    if (GetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, text, 16) == 0) return 0;
    return std::wcstol(text, nullptr, 10);
}

struct Tally {
    long documentsRead = 0;
    long documentsWritten = 0;
    long long bytesChecked = 0;
};

// One host worker: its instances, its documents, what it found.
class Worker {
public:
    Worker(const DriverLibrary& driver, int thread, Findings& findings, Tally& tally)
        : d_(driver), thread_(thread), f_(findings), tally_(tally) {}

    // Each first use, met by every thread together at the line.
    void RaceFirstUses(StartLine& line, const Document& shared) {
        const DWORD threadMode = GetThreadErrorMode();
        line.Wait();
        uint16_t count = 0xFFFF;
        f_.Expect(4, d_.GetFormatCount(KIVT_COUNT_SUBFORMATS, 0, &count), "first gate: format count");
        f_.Expect(4, count, "first gate: sub-formats counted");

        line.Wait();
        wchar_t name[64] = {};
        f_.Expect(static_cast<int32_t>(wcslen(DRIVER_NAME)),
                  d_.GetFormatNameW(KIVT_SELECT_NONE, 0, Address(name), 64, 0), "first wide name");
        f_.Check(std::wstring(name) == DRIVER_NAME, "first wide name: its text");

        line.Wait();
        ReadBack(SHARED_NAME, false, shared, 4096, "first UTF-16 name");

        line.Wait();
        JBIGInstance* instance = NewInstance(MemName(thread_), false, CREATE_ANEW, "first mem: name");
        if (instance != nullptr) {
            f_.Expect(0, d_.DocOpen(instance), "first mem: name: open");
            f_.Expect(1, instance->creating, "first mem: name: created");
            f_.Expect(0, d_.Free(instance), "first mem: name: free");
        }

        line.Wait();
        const std::string url = "http://threads.test/" + std::to_string(thread_) + ".jbg";
        instance = NewInstance(url, false, READ_ONLY, "first http: name");
        if (instance != nullptr) {
            f_.Expect(ERR_OPEN_FAILED, d_.DocOpen(instance), "first http: name: open");
            f_.Expect(ERR_OPEN_FAILED, d_.Error(instance), "first http: name: last error");
            f_.Expect(0, d_.Free(instance), "first http: name: free");
        }
        f_.Check(GetThreadErrorMode() == threadMode, "the thread's error mode is back after the loads");
    }

    // The shared document read; a local and a "mem:" document of the
    // thread's own written and read back. Odd rounds name them in narrow
    // text, even rounds in UTF-16.
    void Round(int round, const Document& shared) {
        const bool narrow = round % 2 == 1;
        const std::string at = "round " + std::to_string(round) + ", ";
        const uint32_t seed = static_cast<uint32_t>(thread_) * 100003u + static_cast<uint32_t>(round) + 1;
        ReadBack(SHARED_NAME, narrow, shared, Piece(seed), at + "shared document");

        Document local(16 + 8 * static_cast<uint32_t>(thread_) + seed % 7, 1 + seed % 3000, Size(seed), seed);
        Write(LocalName(thread_), narrow, local, seed, at + "local document");
        f_.Check(LocalFileBytes(LocalName(thread_)) == local.bytes, at + "local document: the file's bytes");
        ReadBack(LocalName(thread_), narrow, local, Piece(seed + 1), at + "local document read back");

        Document memory(16 + seed % 4000, 1 + 8 * static_cast<uint32_t>(thread_) + seed % 5, Size(seed + 7), ~seed);
        Write(MemName(thread_), narrow, memory, seed + 7, at + "mem: document");
        f_.Check(MemoryFileBytes(MemName(thread_)) == memory.bytes, at + "mem: document: the memory file's bytes");
        ReadBack(MemName(thread_), narrow, memory, Piece(seed + 2), at + "mem: document read back");
    }

private:
    // Odd sizes and pieces, a header's worth at the least.
    static size_t Size(uint32_t seed) { return HEADER_SIZE + (seed * 7919u) % 48000u; }
    static uint32_t Piece(uint32_t seed) { return 1 + (seed * 104729u) % 9000u; }

    JBIGInstance* NewInstance(const std::string& name, bool narrow, uint32_t flags, const std::string& step) {
        JBIGInstance* instance = nullptr;
        if (!f_.Expect(0, d_.New(&instance), step + ": new instance") || instance == nullptr) return nullptr;
        KivtSet tags = d_.DocTags(instance);
        KivtTag nameTag = KivtTagSetFind(tags, TAG_FILE_NAME);
        int32_t put = narrow ? KivtTagPutText(nameTag, name.c_str()) : KivtTagPutTextW(nameTag, Wide(name).c_str());
        f_.Expect(0, put, step + ": name");
        f_.Expect(0, KivtTagPutValue(KivtTagSetFind(tags, TAG_OPEN_FLAGS), flags), step + ": open flags");
        return instance;
    }

    uint32_t PageTag(JBIGPage* page, uint32_t number, const std::string& step) {
        uint32_t value = 0;
        f_.Expect(0, KivtTagGetValue(KivtTagSetFind(page->tags, number), &value), step + ": page tag");
        return value;
    }

    // Opens the document, checks its page's size and reads it whole in
    // pieces of `piece` bytes.
    void ReadBack(const std::string& name, bool narrow, const Document& expected, uint32_t piece,
                  const std::string& step) {
        JBIGInstance* instance = NewInstance(name, narrow, READ_ONLY, step);
        if (instance == nullptr) return;
        JBIGPage* page = nullptr;
        if (f_.Expect(0, d_.DocOpen(instance), step + ": open") &&
            f_.Expect(1, d_.DocPageCount(instance), step + ": page count") &&
            f_.Expect(0, d_.PageOpen(instance, &page, 0, EXISTING_PAGE), step + ": page open")) {
            f_.Check(PageTag(page, IMAGE_WIDTH, step) == expected.width, step + ": ImageWidth");
            f_.Check(PageTag(page, IMAGE_LENGTH, step) == expected.length, step + ": ImageLength");
            std::vector<uint8_t> got, buffer(piece);
            for (;;) {
                int32_t n = d_.PageRead(page, buffer.data(), piece);
                if (n <= 0) {
                    f_.Expect(-1, n, step + ": read at the end");
                    f_.Expect(ERR_END_OF_DATA, d_.Error(instance), step + ": last error at the end");
                    break;
                }
                if (!f_.Check(static_cast<uint32_t>(n) <= piece && got.size() + n <= expected.bytes.size(),
                              step + ": a read within what was asked and what the document holds")) {
                    break;
                }
                got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            }
            f_.Check(got == expected.bytes, step + ": the bytes read are the document's");
            tally_.bytesChecked += static_cast<long long>(got.size());
            ++tally_.documentsRead;
            f_.Expect(0, d_.PageClose(page), step + ": page close");
            f_.Expect(0, d_.DocClose(instance), step + ": close");
        }
        f_.Expect(0, d_.Free(instance), step + ": free");
    }

    // Creates the document anew and writes it as an encoder hands it over:
    // its size left out of the header, in pieces that grow; page close
    // patches the size in from the page tags.
    void Write(const std::string& name, bool narrow, const Document& document, uint32_t seed,
               const std::string& step) {
        JBIGInstance* instance = NewInstance(name, narrow, CREATE_ANEW, step);
        if (instance == nullptr) return;
        JBIGPage* page = nullptr;
        if (f_.Expect(0, d_.DocOpen(instance), step + ": create") &&
            f_.Expect(0, d_.DocPageCount(instance), step + ": page count") &&
            f_.Expect(0, d_.PageOpen(instance, &page, 0, NEW_PAGE), step + ": new page")) {
            std::vector<uint8_t> data = document.bytes;
            std::fill(data.begin() + 4, data.begin() + 12, 0);
            size_t offset = 0;
            uint32_t piece = 1 + seed % 97;
            while (offset < data.size()) {
                int32_t n = static_cast<int32_t>(std::min<size_t>(piece, data.size() - offset));
                f_.Expect(n, d_.PageWrite(page, data.data() + offset, n), step + ": write");
                offset += static_cast<size_t>(n);
                piece = std::min(piece * 2 + 1, LARGEST_PIECE);
            }
            f_.Expect(0, KivtTagPutValue(page->imageWidthTag, document.width), step + ": ImageWidth");
            f_.Expect(0, KivtTagPutValue(page->imageLengthTag, document.length), step + ": ImageLength");
            f_.Expect(0, d_.PageClose(page), step + ": page close");
            f_.Expect(0, d_.DocClose(instance), step + ": close");
            ++tally_.documentsWritten;
        }
        f_.Expect(0, d_.Free(instance), step + ": free");
    }

    const DriverLibrary& d_;
    int thread_;
    Findings& f_;
    Tally& tally_;
};

TEST(Threads, SixteenHostThreadsMeetEveryFirstUseTogetherAndKeepEveryByte) {
    DriverLibrary driver;
    ASSERT_TRUE(driver.Loaded()) << driver.Failure();
    ASSERT_TRUE(SetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, nullptr));
    const Document shared(SHARED_WIDTH, SHARED_LENGTH, SHARED_SIZE, 0);
    ASSERT_TRUE(WriteLocalFile(SHARED_NAME, shared.bytes));
    const LiveCounts before = LiveNow();
    const int rounds = Rounds();
    // The host's own mode, which the libraries' loads on every thread must
    // leave as it is.
    const UINT hostMode = SEM_FAILCRITICALERRORS;
    const UINT modeBefore = SetErrorMode(hostMode);

    StartLine line(THREADS);
    std::vector<Findings> findings;
    for (int t = 0; t < THREADS; ++t) findings.emplace_back(t);
    std::vector<Tally> tallies(THREADS);
    const auto started = std::chrono::steady_clock::now();
    RunThreads([&](int t) {
        Worker worker(driver, t, findings[t], tallies[t]);
        worker.RaceFirstUses(line, shared);
        for (int r = 0; r < rounds; ++r) worker.Round(r, shared);
    });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(hostMode, GetErrorMode());
    SetErrorMode(modeBefore);

    Tally total;
    int wrong = 0;
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(0, findings[t].Count()) << findings[t].Report();
        wrong += findings[t].Count();
        total.documentsRead += tallies[t].documentsRead;
        total.documentsWritten += tallies[t].documentsWritten;
        total.bytesChecked += tallies[t].bytesChecked;
    }
    // Every thread that came before the flag was set tried the library
    // once from the system folder, and failed: harmless, for each one only
    // sets the flag. None of them took the library planted beside the
    // program, which counts every load of itself.
    const long attempts = InternetLoadAttempts();
    EXPECT_EQ(attempts, 0);

    // One thread alone afterwards: the same steps, the same results, and no
    // later name tries the Internet library again.
    Findings alone(THREADS);
    Tally aloneTally;
    Worker worker(driver, THREADS, alone, aloneTally);
    worker.Round(0, shared);
    worker.Round(1, shared);
    EXPECT_EQ(0, alone.Count()) << alone.Report();
    EXPECT_EQ(attempts, InternetLoadAttempts());

    EXPECT_EQ(before, LiveNow());
    // A stream left open would hold its file: the driver shares neither
    // file for deletion.
    for (int t = 0; t <= THREADS; ++t) EXPECT_TRUE(DeleteFileA(LocalName(t).c_str())) << LocalName(t);
    EXPECT_TRUE(DeleteFileA(SHARED_NAME));

    std::printf("threads: %d threads, %d rounds each after the first uses, in %lld ms: %ld documents read whole, "
                "%ld written, %lld bytes compared, %d results wrong; Internet library beside the program loaded %ld times\n",
                THREADS, rounds, static_cast<long long>(took.count()), total.documentsRead, total.documentsWritten,
                total.bytesChecked, wrong, attempts);
}

}  // namespace
