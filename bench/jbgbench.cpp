// jbgbench: what the driver costs a host, measured side by side with the
// least the host could do without it, and the stream calls that it makes.
//
//   jbgbench <folder>       makes its documents in <folder> (under 200 MiB of
//                           disk while it runs; the 1 GiB document is sparse),
//                           prints one table and deletes them again
//   jbgbench --calls        prints only the stream calls of reading and
//                           writing beside the least, and the system calls
//                           of a local document (a 1 MiB file in the temporary
//                           folder; no timing)
//   jbgbench --peak <file>  reads <file> through the driver and prints the
//                           process's peak working set and peak private bytes
//
// Exit status 1 means that something did not work (wrong bytes, a failed
// call, stream calls beyond the least); timings never decide it.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../hosting/import_slot.h"
#include "../hosting/recording_io.h"
#include "../hosting/result_codes.h"
#include "../include/kivramn.h"
#include "../include/zorazuz.h"
#include "driver_host.h"
#include "memory_document.h"
#include "null_stream.h"
#include "side_by_side.h"

namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;

constexpr uint32_t kDocumentSize = 64 * MiB;   // the document of the throughput rows
constexpr uint32_t kSmallSize = 4 * KiB;       // the small document of the open rows
constexpr uint32_t kLargeSize = 1024 * MiB;    // the document of the peak-memory row
constexpr uint32_t kPeakBuffer = 64 * KiB;     // buffer of the peak-memory reads
constexpr uint32_t kBuffers[] = {4 * KiB, 64 * KiB, MiB};
constexpr int kRounds = 31;                    // odd: the median is one round's figure
constexpr int kWriteRounds = 61;               // writes to new files wander more than reads;
                                               // used where a write has a goal
constexpr int kOpensPerRound = 200;

// The tags a host reads from a page after opening it.
constexpr uint32_t kPageTags[] = {PAGE_TAG_PHOTOMETRIC, PAGE_TAG_BITS_PER_SAMPLE, PAGE_TAG_X_RESOLUTION,
                                   PAGE_TAG_Y_RESOLUTION, PAGE_TAG_SAMPLES_PER_PIXEL, PAGE_TAG_IMAGE_WIDTH,
                                   PAGE_TAG_IMAGE_LENGTH, PAGE_TAG_ORIENTATION, PAGE_TAG_COMPRESSION};

// Header of every document made here: 1728 by 2200, the header a new page
// gets, so that a document written through the driver and closed (header
// patch included) holds exactly the bytes that were written.
constexpr uint8_t kHeader[20] = {0, 0, 1, 0, 0x00, 0x00, 0x06, 0xC0, 0x00, 0x00, 0x08, 0x98,
                                 0x00, 0x00, 0x00, 0x80, 8, 0, 0, 0};

struct Goal {
    bool atLeast;  // throughput: the ratio must reach the bound; cost: stay under it
    double bound;  // 0: no goal, the ratio is reported only
};

class Bench {
public:
    DriverLibrary driver;
    std::wstring folder;
    std::vector<uint8_t> content;  // the bytes of the 64 MiB document
    std::vector<uint8_t> buffer;   // the transfer buffer, as large as the largest
    std::vector<std::string> problems;
    // Reference times per call, for the rows of the driver's own time.
    double readFileCall = 0;   // ReadFile of 4 KiB
    double writeFileCall = 0;  // WriteFile of 4 KiB
    double handOpen = 0;       // the hand-made open to close of the small document

    std::wstring Path(const wchar_t* file) const { return folder + L"\\" + file; }

    // A problem met in every round is reported once.
    void Problem(const char* format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (std::find(problems.begin(), problems.end(), text) == problems.end()) problems.emplace_back(text);
    }
};

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= MiB * 1024ull) snprintf(text, sizeof text, "%llu GiB", static_cast<unsigned long long>(bytes / (MiB * 1024ull)));
    else if (bytes >= MiB) snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes / MiB));
    else snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes / KiB));
    return text;
}

uint32_t Pieces(uint32_t size, uint32_t bufferSize) { return (size + bufferSize - 1) / bufferSize; }

const char* Verdict(double ratio, Goal goal) {
    if (goal.bound == 0) return "";
    bool met = goal.atLeast ? ratio >= goal.bound : ratio <= goal.bound;
    return met ? "met" : "MISSED";
}

// ---- Documents -----------------------------------------------------------

void MakeContent(Bench& b) {
    b.content.resize(kDocumentSize);
    std::memcpy(b.content.data(), kHeader, sizeof kHeader);
    // The driver never looks past the header, so any bytes serve as page data.
    uint32_t state = 2463534242u;
    for (size_t i = sizeof kHeader; i < b.content.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b.content[i] = static_cast<uint8_t>(state);
    }
    b.buffer.resize(MiB);
    std::memset(b.buffer.data(), 0, b.buffer.size());
}

// Writes the first `size` bytes of `data` and flushes them, so that no
// write-back of the disk runs under the measurements; with `sparseSize`
// above `size` the file is then extended to it without data.
bool MakeFile(Bench& b, const std::wstring& name, const uint8_t* data, uint32_t size, uint32_t sparseSize = 0) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        b.Problem("%s cannot be created (error %lu)", Narrow(name).c_str(), GetLastError());
        return false;
    }
    bool ok = true;
    for (uint32_t offset = 0; ok && offset < size; offset += MiB) {
        DWORD piece = size - offset < MiB ? size - offset : MiB, written = 0;
        ok = WriteFile(file, data + offset, piece, &written, nullptr) && written == piece;
    }
    if (ok && sparseSize > size) {
        LARGE_INTEGER end;
        end.QuadPart = sparseSize;
        ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }
    ok = ok && FlushFileBuffers(file);
    if (!ok) b.Problem("%s cannot be written (error %lu)", Narrow(name).c_str(), GetLastError());
    CloseHandle(file);
    return ok;
}

// Reads a whole document through the driver and compares it with `expected`.
void CheckDriverRead(Bench& b, const std::wstring& name, const std::vector<uint8_t>& expected) {
    OpenPage open;
    int32_t result = OpenDocumentPage(b.driver, name, PAGE_MODE_EXISTING, nullptr, &open);
    if (result != 0) {
        b.Problem("%s does not open through the driver (%d)", Narrow(name).c_str(), result);
        return;
    }
    size_t offset = 0;
    int32_t got;
    while ((got = b.driver.PageRead(open.page, b.buffer.data(), 64 * KiB)) > 0) {
        if (offset + got > expected.size() || std::memcmp(b.buffer.data(), expected.data() + offset, got) != 0) break;
        offset += got;
    }
    if (got >= 0 || offset != expected.size() || b.driver.Error(open.instance) != ERR_END_OF_DATA) {
        b.Problem("%s read through the driver differs from its bytes after offset %u (last result %d)",
                  Narrow(name).c_str(), static_cast<unsigned>(offset), got);
    }
    CloseDocumentPage(b.driver, &open);
}

void CheckFile(Bench& b, const std::wstring& name, const std::vector<uint8_t>& expected) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<uint8_t> held(expected.size() + 1);
    DWORD got = 0;
    bool same = file != INVALID_HANDLE_VALUE && ReadFile(file, held.data(), static_cast<DWORD>(held.size()), &got, nullptr) &&
                got == expected.size() && std::memcmp(held.data(), expected.data(), got) == 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!same) b.Problem("%s does not hold the bytes written (%lu bytes)", Narrow(name).c_str(), got);
}

// ---- The two sides of each row -------------------------------------------

double DriverRead(Bench& b, const std::wstring& name, uint32_t bufferSize, uint32_t expected,
                  const IOFuncs* io = nullptr) {
    OpenPage open;
    int32_t result = OpenDocumentPage(b.driver, name, PAGE_MODE_EXISTING, io, &open);
    if (result != 0) {
        b.Problem("%s does not open through the driver (%d)", Narrow(name).c_str(), result);
        return 0;
    }
    uint32_t total = 0;
    int32_t got;
    Stopwatch watch;
    while ((got = b.driver.PageRead(open.page, b.buffer.data(), bufferSize)) > 0) total += got;
    double seconds = watch.Seconds();
    if (total != expected || got != -1 || b.driver.Error(open.instance) != ERR_END_OF_DATA) {
        b.Problem("reading %s through the driver gave %u bytes, last result %d", Narrow(name).c_str(), total, got);
    }
    CloseDocumentPage(b.driver, &open);
    return seconds;
}

double ReadFileLoop(Bench& b, const std::wstring& name, uint32_t bufferSize, uint32_t expected) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        b.Problem("%s cannot be opened (error %lu)", Narrow(name).c_str(), GetLastError());
        return 0;
    }
    uint32_t total = 0;
    DWORD got = 0;
    Stopwatch watch;
    while (ReadFile(file, b.buffer.data(), bufferSize, &got, nullptr) && got > 0) total += got;
    double seconds = watch.Seconds();
    CloseHandle(file);
    if (total != expected) b.Problem("ReadFile gave %u bytes of %s", total, Narrow(name).c_str());
    return seconds;
}

// A new document written and closed, creation and header patch included.
double DriverWrite(Bench& b, const std::wstring& name, uint32_t bufferSize, const IOFuncs* io = nullptr) {
    Stopwatch watch;
    OpenPage open;
    int32_t result = OpenDocumentPage(b.driver, name, PAGE_MODE_NEW, io, &open);
    if (result != 0) {
        b.Problem("%s is not created through the driver (%d)", Narrow(name).c_str(), result);
        return 0;
    }
    for (uint32_t offset = 0; offset < b.content.size(); offset += bufferSize) {
        int32_t piece = static_cast<int32_t>(std::min<size_t>(bufferSize, b.content.size() - offset));
        int32_t put = b.driver.PageWrite(open.page, b.content.data() + offset, piece);
        if (put != piece) {
            b.Problem("writing %s through the driver: %d of %d bytes at %u (error %d)", Narrow(name).c_str(), put,
                      piece, offset, b.driver.Error(open.instance));
            break;
        }
    }
    CloseDocumentPage(b.driver, &open);
    return watch.Seconds();
}

double WriteFileLoop(Bench& b, const std::wstring& name, uint32_t bufferSize) {
    Stopwatch watch;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        b.Problem("%s cannot be created (error %lu)", Narrow(name).c_str(), GetLastError());
        return 0;
    }
    for (uint32_t offset = 0; offset < b.content.size(); offset += bufferSize) {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(bufferSize, b.content.size() - offset)), written = 0;
        if (!WriteFile(file, b.content.data() + offset, piece, &written, nullptr) || written != piece) {
            b.Problem("WriteFile to %s failed at %u (error %lu)", Narrow(name).c_str(), offset, GetLastError());
            break;
        }
    }
    CloseHandle(file);
    return watch.Seconds();
}

double DriverOpenCycle(Bench& b, const std::wstring& name, const IOFuncs* io = nullptr) {
    Stopwatch watch;
    for (int i = 0; i < kOpensPerRound; ++i) {
        OpenPage open;
        int32_t result = OpenDocumentPage(b.driver, name, PAGE_MODE_EXISTING, io, &open);
        if (result != 0) {
            b.Problem("%s does not open through the driver (%d)", Narrow(name).c_str(), result);
            return 0;
        }
        KivtSet tags = b.driver.PageTags(open.page);
        for (uint32_t number : kPageTags) {
            uint32_t value = 0;
            if (KivtTagGetValue(KivtTagSetFind(tags, number), &value) != 0) {
                b.Problem("the page of %s has no value in tag %u", Narrow(name).c_str(), number);
            }
        }
        CloseDocumentPage(b.driver, &open);
    }
    return watch.Seconds() / kOpensPerRound;
}

// The least a host could do by hand to learn a document's page: open the
// file, learn its size, read the header, close it.
double HandOpenCycle(Bench& b, const std::wstring& name) {
    Stopwatch watch;
    for (int i = 0; i < kOpensPerRound; ++i) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size;
        uint8_t header[20];
        DWORD got = 0;
        if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) ||
            !ReadFile(file, header, sizeof header, &got, nullptr) || got != sizeof header) {
            b.Problem("%s cannot be opened and read by hand (error %lu)", Narrow(name).c_str(), GetLastError());
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return watch.Seconds() / kOpensPerRound;
}

double MemcpyLoop(Bench& b, uint32_t bufferSize) {
    // Called through a volatile pointer, so that no copy is dropped although
    // the buffer is overwritten before it is looked at.
    static void* (*volatile copy)(void*, const void*, size_t) = std::memcpy;
    Stopwatch watch;
    for (size_t offset = 0; offset < b.content.size(); offset += bufferSize) {
        copy(b.buffer.data(), b.content.data() + offset, std::min<size_t>(bufferSize, b.content.size() - offset));
    }
    return watch.Seconds();
}

// The memory file read through the library's own stream table: the same
// bytes in the same memory as the driver's side, without the driver.
double LibraryReadLoop(Bench& b, const std::wstring& name, uint32_t bufferSize, uint32_t expected) {
    const KivrIOFuncs* table = RIOGetIOFuncsW();
    int32_t handle = table->Open(name.c_str(), 0, 0, nullptr, KIVR_OPEN_READ);
    if (handle <= 0) {
        b.Problem("kivramn does not open %s (%d)", Narrow(name).c_str(), handle);
        return 0;
    }
    uint32_t total = 0;
    int32_t got;
    Stopwatch watch;
    while ((got = table->Read(handle, b.buffer.data(), static_cast<int32_t>(bufferSize))) > 0) total += got;
    double seconds = watch.Seconds();
    (void)table->Close(handle);
    if (total != expected) b.Problem("kivramn gave %u bytes of %s", total, Narrow(name).c_str());
    return seconds;
}

// ---- Rows ----------------------------------------------------------------

void PrintThroughputHead(const char* reference) {
    printf("\n%-22s %-9s %-7s %13s %16s %7s  %s\n", "Throughput", "document", "buffer", "driver MiB/s",
           reference, "ratio", "goal");
}

void PrintThroughput(const char* job, uint32_t bufferSize, const SideBySide& m, Goal goal) {
    double ratio = 1 / m.cost;
    char goalText[24] = "-";
    if (goal.bound != 0) snprintf(goalText, sizeof goalText, ">= %.2f %s", goal.bound, Verdict(ratio, goal));
    printf("%-22s %-9s %-7s %13.0f %16.0f %7.3f  %s\n", job, SizeText(kDocumentSize).c_str(),
           SizeText(bufferSize).c_str(), kDocumentSize / MiB / m.driver, kDocumentSize / MiB / m.reference, ratio,
           goalText);
}

void ReadRows(Bench& b) {
    const std::wstring name = b.Path(L"read-64m.jbg");
    if (!MakeFile(b, name, b.content.data(), kDocumentSize)) return;
    CheckDriverRead(b, name, b.content);
    PrintThroughputHead("ReadFile MiB/s");
    for (uint32_t size : kBuffers) {
        SideBySide m = Alternate(kRounds, [&] { return DriverRead(b, name, size, kDocumentSize); },
                                 [&] { return ReadFileLoop(b, name, size, kDocumentSize); });
        PrintThroughput("read vs ReadFile", size, m, {true, size == 4 * KiB ? 0.95 : 0.98});
        if (size == 4 * KiB) b.readFileCall = m.reference / Pieces(kDocumentSize, size);
    }
    // The same loop on both sides: how far the ratios above wander by chance.
    SideBySide noise = Alternate(kRounds, [&] { return ReadFileLoop(b, name, 64 * KiB, kDocumentSize); },
                                 [&] { return ReadFileLoop(b, name, 64 * KiB, kDocumentSize); });
    PrintThroughput("ReadFile vs itself", 64 * KiB, noise, {true, 0});
    DeleteFileW(name.c_str());
}

void WriteRows(Bench& b) {
    const std::wstring driverName = b.Path(L"write-driver.jbg"), referenceName = b.Path(L"write-plain.jbg");
    DriverWrite(b, driverName, 64 * KiB);
    WriteFileLoop(b, referenceName, 64 * KiB);
    CheckFile(b, driverName, b.content);
    CheckFile(b, referenceName, b.content);
    // Each side deletes its file before it starts the clock: every round
    // creates a new file, and the deletion is not timed.
    auto driverSide = [&](uint32_t size) {
        DeleteFileW(driverName.c_str());
        return DriverWrite(b, driverName, size);
    };
    auto referenceSide = [&](const std::wstring& name, uint32_t size) {
        DeleteFileW(name.c_str());
        return WriteFileLoop(b, name, size);
    };
    PrintThroughputHead("WriteFile MiB/s");
    for (uint32_t size : kBuffers) {
        const bool hasGoal = size != 4 * KiB;
        SideBySide m = Alternate(hasGoal ? kWriteRounds : kRounds, [&] { return driverSide(size); },
                                 [&] { return referenceSide(referenceName, size); });
        PrintThroughput("write vs WriteFile", size, m, {true, hasGoal ? 0.98 : 0});
        if (size == 4 * KiB) b.writeFileCall = m.reference / Pieces(kDocumentSize, size);
    }
    SideBySide noise = Alternate(kWriteRounds, [&] { return referenceSide(driverName, 64 * KiB); },
                                 [&] { return referenceSide(referenceName, 64 * KiB); });
    PrintThroughput("WriteFile vs itself", 64 * KiB, noise, {true, 0});
    DeleteFileW(driverName.c_str());
    DeleteFileW(referenceName.c_str());
}

void MemoryRows(Bench& b) {
    const std::wstring name = L"mem:jbgbench-64m.jbg";
    std::string why;
    if (!PutMemoryDocument(name, b.content, &why)) {
        b.Problem("the memory document cannot be made: %s", why.c_str());
        return;
    }
    CheckDriverRead(b, name, b.content);
    // memcpy copies from the benchmark's own block of the same bytes, which
    // lies elsewhere in memory than the library's; reading the library's
    // block through its own table shows the driver's part alone.
    PrintThroughputHead("memcpy MiB/s");
    for (uint32_t size : kBuffers) {
        SideBySide m = Alternate(kRounds, [&] { return DriverRead(b, name, size, kDocumentSize); },
                                 [&] { return MemcpyLoop(b, size); });
        PrintThroughput("mem: read vs memcpy", size, m, {true, 0});
    }
    PrintThroughputHead("kivramn MiB/s");
    for (uint32_t size : kBuffers) {
        SideBySide m = Alternate(kRounds, [&] { return DriverRead(b, name, size, kDocumentSize); },
                                 [&] { return LibraryReadLoop(b, name, size, kDocumentSize); });
        PrintThroughput("mem: read vs kivramn", size, m, {true, 0});
    }
    DropMemoryDocument(name);
}

void OpenRows(Bench& b) {
    const std::wstring smallName = b.Path(L"open-4k.jbg"), largeName = b.Path(L"open-64m.jbg");
    if (!MakeFile(b, smallName, b.content.data(), kSmallSize) ||
        !MakeFile(b, largeName, b.content.data(), kDocumentSize)) {
        return;
    }
    printf("\n%-22s %-9s %13s %16s %7s  %s\n", "Open to close", "document", "driver us", "by hand us", "cost",
           "goal");
    const Goal goal{false, 1.3};
    for (const std::wstring* name : {&smallName, &largeName}) {
        SideBySide m = Alternate(kRounds, [&] { return DriverOpenCycle(b, *name); },
                                 [&] { return HandOpenCycle(b, *name); });
        printf("%-22s %-9s %13.1f %16.1f %7.3f  <= %.2f %s\n", "open vs hand-made",
               SizeText(name == &smallName ? kSmallSize : kDocumentSize).c_str(), m.driver * 1e6,
               m.reference * 1e6, m.cost, goal.bound, Verdict(m.cost, goal));
        if (name == &smallName) b.handOpen = m.reference;
    }
    DeleteFileW(smallName.c_str());
    DeleteFileW(largeName.c_str());
}

// ---- Stream calls ----------------------------------------------------------

struct LeastCalls {
    int counts[7];         // by recio::Call
    std::string sequence;  // the calls in order, as RecordingIO::Sequence gives them
};

std::string Repeat(const char* call, uint32_t times) {
    std::string out;
    for (uint32_t i = 0; i < times; ++i) out += std::string(" ") + call;
    return out;
}

// Open; the end found, back to the start, the header read, back to the start;
// one read for each buffer; close.
LeastCalls LeastForRead(uint32_t size, uint32_t bufferSize) {
    uint32_t reads = Pieces(size, bufferSize);
    return {{0, 0, 1, 1, 0, static_cast<int>(reads + 1), 3},
            "Open Seek Seek Read Seek" + Repeat("Read", reads) + " Close"};
}

// The open attempt fails, so the document is created; one write for each
// buffer; at close the patch of width and length, one write at offset 4.
LeastCalls LeastForWrite(uint32_t size, uint32_t bufferSize) {
    uint32_t writes = Pieces(size, bufferSize);
    return {{1, 0, 1, 1, static_cast<int>(writes + 1), 0, 1},
            "Open Create" + Repeat("Write", writes) + " Seek Write Close"};
}

void PrintCalls(Bench& b, const char* job, uint32_t bufferSize, const LeastCalls& least) {
    const recio::RecordingIO& rec = recio::RecordingIO::Get();
    static const recio::Call shown[] = {recio::Call::Create, recio::Call::Open, recio::Call::Seek, recio::Call::Read,
                                        recio::Call::Write, recio::Call::Close, recio::Call::Delete};
    printf("%-6s %-7s", job, SizeText(bufferSize).c_str());
    bool asLeast = rec.Sequence() == least.sequence;
    for (recio::Call call : shown) {
        int count = rec.Count(call), want = least.counts[static_cast<int>(call)];
        char cell[32];
        snprintf(cell, sizeof cell, "%d/%d", count, want);
        printf(" %-12s", cell);
        if (count != want) asLeast = false;
    }
    printf(" %s\n", asLeast ? "least" : "NOT LEAST");
    if (!asLeast) b.Problem("stream calls for %s with %s buffers are not the least", job, SizeText(bufferSize).c_str());
}

void CallRows(Bench& b) {
    recio::RecordingIO& rec = recio::RecordingIO::Get();
    const IOFuncs table = rec.Table();
    printf("\nStream calls, %s document, counted/least:\n%-6s %-7s %-12s %-12s %-12s %-12s %-12s %-12s %-12s\n",
           SizeText(kDocumentSize).c_str(), "job", "buffer", "Create", "Open", "Seek", "Read", "Write", "Close",
           "Delete");
    for (uint32_t size : kBuffers) {
        rec.Reset();
        rec.file = b.content;
        rec.exists = true;
        OpenPage open;
        int32_t result = OpenDocumentPage(b.driver, L"calls.jbg", PAGE_MODE_EXISTING, &table, &open);
        if (result != 0) {
            b.Problem("the recording table's document does not open (%d)", result);
            return;
        }
        while (b.driver.PageRead(open.page, b.buffer.data(), size) > 0) {}
        CloseDocumentPage(b.driver, &open);
        PrintCalls(b, "read", size, LeastForRead(kDocumentSize, size));
    }
    for (uint32_t size : kBuffers) {
        rec.Reset();
        rec.file.clear();
        rec.exists = false;
        OpenPage open;
        int32_t result = OpenDocumentPage(b.driver, L"calls.jbg", PAGE_MODE_NEW, &table, &open);
        if (result != 0) {
            b.Problem("the recording table's document is not created (%d)", result);
            return;
        }
        for (uint32_t offset = 0; offset < b.content.size(); offset += size) {
            (void)b.driver.PageWrite(open.page, b.content.data() + offset,
                                     static_cast<int32_t>(std::min<size_t>(size, b.content.size() - offset)));
        }
        CloseDocumentPage(b.driver, &open);
        PrintCalls(b, "write", size, LeastForWrite(kDocumentSize, size));
        if (rec.file != b.content) b.Problem("the recording table does not hold the bytes written");
    }
    rec.file.clear();
    rec.file.shrink_to_fit();
}

// ---- System calls of a local document --------------------------------------

// The file calls that the loaded driver makes, counted through its own
// imports while a LocalFileCalls lives.
enum LocalCall { SET_FILE_POINTER, READ_FILE, WRITE_FILE, LOCAL_CALLS };
const char* const kLocalCallNames[LOCAL_CALLS] = {"SetFilePointer", "ReadFile", "WriteFile"};
int localCallCounts[LOCAL_CALLS];

decltype(&SetFilePointer) originalSetFilePointer;
decltype(&ReadFile) originalReadFile;
decltype(&WriteFile) originalWriteFile;

DWORD WINAPI CountedSetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
    ++localCallCounts[SET_FILE_POINTER];
    return originalSetFilePointer(file, distance, high, method);
}

BOOL WINAPI CountedReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
    ++localCallCounts[READ_FILE];
    return originalReadFile(file, buffer, count, got, overlapped);
}

BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD put, LPOVERLAPPED overlapped) {
    ++localCallCounts[WRITE_FILE];
    return originalWriteFile(file, buffer, count, put, overlapped);
}

class LocalFileCalls {
public:
    explicit LocalFileCalls(HMODULE driver) {
        Hook(driver, "SetFilePointer", &originalSetFilePointer, &CountedSetFilePointer);
        Hook(driver, "ReadFile", &originalReadFile, &CountedReadFile);
        Hook(driver, "WriteFile", &originalWriteFile, &CountedWriteFile);
    }
    ~LocalFileCalls() {
        for (const Taken& taken : taken_) (void)ReplaceImport(taken.slot, taken.original);
    }
    LocalFileCalls(const LocalFileCalls&) = delete;
    LocalFileCalls& operator=(const LocalFileCalls&) = delete;

    // Every call hooked: the driver imports each by name.
    bool Complete() const { return taken_.size() == LOCAL_CALLS; }
    void Reset() { std::memset(localCallCounts, 0, sizeof localCallCounts); }

private:
    struct Taken {
        void** slot;
        void* original;
    };

    template <typename Fn>
    void Hook(HMODULE driver, const char* name, Fn* original, Fn counted) {
        void** slot = ImportSlot(driver, "kernel32.dll", name, 0);
        if (slot == nullptr) return;
        *original = reinterpret_cast<Fn>(ReplaceImport(slot, reinterpret_cast<void*>(counted)));
        taken_.push_back({slot, reinterpret_cast<void*>(*original)});
    }

    std::vector<Taken> taken_;
};

// The same jobs as the stream-call rows on a local file through the
// built-in stream functions: the least is one system call for each stream
// call, SetFilePointer for each Seek.
void PrintLocalCalls(Bench& b, const char* job, uint32_t bufferSize, const LeastCalls& least) {
    const int want[LOCAL_CALLS] = {least.counts[static_cast<int>(recio::Call::Seek)],
                                   least.counts[static_cast<int>(recio::Call::Read)],
                                   least.counts[static_cast<int>(recio::Call::Write)]};
    printf("%-6s %-7s", job, SizeText(bufferSize).c_str());
    bool asLeast = true;
    for (int call = 0; call < LOCAL_CALLS; ++call) {
        char cell[32];
        snprintf(cell, sizeof cell, "%d/%d", localCallCounts[call], want[call]);
        printf(" %-15s", cell);
        if (localCallCounts[call] != want[call]) asLeast = false;
    }
    printf(" %-14.2f %s\n", static_cast<double>(localCallCounts[SET_FILE_POINTER]) / want[SET_FILE_POINTER],
           asLeast ? "least" : "NOT LEAST");
    if (!asLeast) {
        b.Problem("system calls of a local document for %s with %s buffers are not the least", job,
                  SizeText(bufferSize).c_str());
    }
}

void LocalCallRows(Bench& b) {
    constexpr uint32_t size = MiB, bufferSize = 64 * KiB;
    std::wstring folder = b.folder;
    if (folder.empty()) {
        wchar_t temp[MAX_PATH];
        DWORD length = GetTempPathW(MAX_PATH, temp);
        folder.assign(temp, length > 0 && temp[length - 1] == L'\\' ? length - 1 : length);
    }
    const std::wstring name = folder + L"\\jbgbench-calls.jbg";
    LocalFileCalls calls(b.driver.Module());
    if (!calls.Complete()) {
        b.Problem("the driver's file calls cannot be counted: it does not import them all by name");
        return;
    }
    printf("\nSystem calls, local %s document, counted/least:\n%-6s %-7s", SizeText(size).c_str(), "job",
           "buffer");
    for (const char* call : kLocalCallNames) printf(" %-15s", call);
    printf(" %-14s\n", "per Seek");

    // Counts the calls of one job from the document's open to its close;
    // false when it does not open.
    auto job = [&](uint32_t mode, const auto& transfer) {
        calls.Reset();
        OpenPage open;
        int32_t result = OpenDocumentPage(b.driver, name, mode, nullptr, &open);
        if (result != 0) {
            b.Problem("the local document does not open in mode %u (%d)", mode, result);
            return false;
        }
        transfer(open.page);
        CloseDocumentPage(b.driver, &open);
        return true;
    };
    if (MakeFile(b, name, b.content.data(), size) && job(PAGE_MODE_EXISTING, [&](JBIGPage* page) {
            while (b.driver.PageRead(page, b.buffer.data(), bufferSize) > 0) {}
        })) {
        PrintLocalCalls(b, "read", bufferSize, LeastForRead(size, bufferSize));
    }
    DeleteFileW(name.c_str());
    if (job(PAGE_MODE_NEW, [&](JBIGPage* page) {
            for (uint32_t offset = 0; offset < size; offset += bufferSize) {
                (void)b.driver.PageWrite(page, b.content.data() + offset, static_cast<int32_t>(bufferSize));
            }
        })) {
        PrintLocalCalls(b, "write", bufferSize, LeastForWrite(size, bufferSize));
        CheckFile(b, name, std::vector<uint8_t>(b.content.begin(), b.content.begin() + size));
    }
    DeleteFileW(name.c_str());
}

// ---- The driver's own time ---------------------------------------------------

// The same jobs through a stream that moves no bytes: what is left is the
// driver's own code (and for the open, the tag library's), beside what the
// system takes for the same call.
void OwnTimeRows(Bench& b) {
    const IOFuncs table = nullio::Table();
    const uint32_t calls = Pieces(kDocumentSize, 4 * KiB);
    double read = MedianSeconds(kRounds, [&] {
        nullio::Serve(kHeader, kDocumentSize, true);
        return DriverRead(b, L"own.jbg", 4 * KiB, kDocumentSize, &table);
    });
    double write = MedianSeconds(kRounds, [&] {
        nullio::Serve(kHeader, 0, false);
        return DriverWrite(b, L"own.jbg", 4 * KiB, &table);
    });
    double open = MedianSeconds(kRounds, [&] {
        nullio::Serve(kHeader, kSmallSize, true);
        return DriverOpenCycle(b, L"own.jbg", &table);
    });
    printf("\n%-34s %13s %16s %7s\n", "Driver's own time, stream idle", "driver", "system's call", "share");
    printf("%-34s %10.0f ns %13.0f ns %6.1f%%\n", "PageRead of 4 KiB vs ReadFile", read / calls * 1e9,
           b.readFileCall * 1e9, 100 * read / calls / b.readFileCall);
    printf("%-34s %10.0f ns %13.0f ns %6.1f%%\n", "PageWrite of 4 KiB vs WriteFile", write / calls * 1e9,
           b.writeFileCall * 1e9, 100 * write / calls / b.writeFileCall);
    printf("%-34s %10.1f us %13.1f us %6.1f%%\n", "open to close vs by hand", open * 1e6, b.handOpen * 1e6,
           100 * open / b.handOpen);
}

// ---- Peak memory -----------------------------------------------------------

// Runs this program with --peak on a document; gives the two figures it prints.
bool PeakOfChild(Bench& b, const std::wstring& name, unsigned long long* workingSet, unsigned long long* privateBytes) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --peak \"" + name + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        b.Problem("no pipe for the peak-memory run (error %lu)", GetLastError());
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child{};
    BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    DWORD startError = started ? 0 : GetLastError();
    CloseHandle(writeEnd);
    std::string output;
    char piece[256];
    DWORD got = 0;
    while (started && ReadFile(readEnd, piece, sizeof piece, &got, nullptr) && got > 0) output.append(piece, got);
    CloseHandle(readEnd);
    if (!started) {
        b.Problem("the peak-memory run cannot be started (error %lu)", startError);
        return false;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    if (sscanf(output.c_str(), "%llu %llu", workingSet, privateBytes) != 2) {
        b.Problem("the peak-memory run on %s gave \"%s\"", Narrow(name).c_str(), output.c_str());
        return false;
    }
    return true;
}

void PeakRows(Bench& b) {
    struct Document {
        const wchar_t* file;
        uint32_t size;
    };
    const Document documents[] = {{L"peak-4k.jbg", kSmallSize}, {L"peak-64m.jbg", kDocumentSize},
                                  {L"peak-1g.jbg", kLargeSize}};
    printf("\n%-22s %-9s %13s %16s %7s  %s\n", "Peak memory reading", "document", "working KiB", "private KiB",
           "growth", "goal");
    // Growth: beyond the peak working set of reading the smallest document.
    // A few pages come and go between runs; what grows with the document
    // would show in MiB.
    const unsigned long long growthBound = 1024;  // KiB
    unsigned long long firstWorking = 0;
    for (const Document& d : documents) {
        const std::wstring name = b.Path(d.file);
        // Only the header holds data; the rest of the large document is a hole.
        if (!MakeFile(b, name, b.content.data(), std::min(d.size, kSmallSize), d.size)) return;
        unsigned long long working = 0, privateBytes = 0;
        bool ran = PeakOfChild(b, name, &working, &privateBytes);
        DeleteFileW(name.c_str());
        if (!ran) return;
        if (firstWorking == 0) firstWorking = working;
        long long growth = (static_cast<long long>(working) - static_cast<long long>(firstWorking)) / KiB;
        printf("%-22s %-9s %13llu %16llu %7lld  < %llu KiB %s\n", "64 KiB buffer", SizeText(d.size).c_str(),
               working / KiB, privateBytes / KiB, growth, growthBound,
               growth < static_cast<long long>(growthBound) ? "met" : "MISSED");
    }
}

int PeakChild(const wchar_t* file) {
    DriverLibrary driver;
    if (!driver.Loaded()) {
        printf("%s\n", driver.Failure().c_str());
        return 1;
    }
    OpenPage open;
    int32_t result = OpenDocumentPage(driver, file, PAGE_MODE_EXISTING, nullptr, &open);
    if (result != 0) {
        printf("open failed %d\n", result);
        return 1;
    }
    std::vector<uint8_t> buffer(kPeakBuffer);
    while (driver.PageRead(open.page, buffer.data(), kPeakBuffer) > 0) {}
    int32_t error = driver.Error(open.instance);
    CloseDocumentPage(driver, &open);
    if (error != ERR_END_OF_DATA) {
        printf("read failed %d\n", error);
        return 1;
    }
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        printf("no memory counters (error %lu)\n", GetLastError());
        return 1;
    }
    printf("%llu %llu\n", static_cast<unsigned long long>(counters.PeakWorkingSetSize),
           static_cast<unsigned long long>(counters.PeakPagefileUsage));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--peak") return PeakChild(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: jbgbench <folder for documents> | --calls | --peak <document>\n");
        return 2;
    }
    const bool callsOnly = std::wstring(argv[1]) == L"--calls";
    Bench b;
    if (!b.driver.Loaded()) {
        fprintf(stderr, "jbgbench: %s\n", b.driver.Failure().c_str());
        return 1;
    }
    MakeContent(b);

    if (callsOnly) {
        CallRows(b);
        LocalCallRows(b);
    } else {
        b.folder = argv[1];
        CreateDirectoryW(b.folder.c_str(), nullptr);
        Stopwatch total;
        printf("jbgbench: the driver beside the least a host could do without it\n"
               "%d rounds (%d for the writes with a goal), the two sides alternating; times are\n"
               "medians; ratio: the median of the rounds' ratios of throughput, driver / reference\n"
               "(open: of time, driver / by hand)\n",
               kRounds, kWriteRounds);
        ReadRows(b);
        WriteRows(b);
        MemoryRows(b);
        OpenRows(b);
        CallRows(b);
        LocalCallRows(b);
        OwnTimeRows(b);
        PeakRows(b);
        printf("\n%.0f s in all\n", total.Seconds());
    }

    for (const std::string& problem : b.problems) fprintf(stderr, "jbgbench: %s\n", problem.c_str());
    return b.problems.empty() ? 0 : 1;
}
