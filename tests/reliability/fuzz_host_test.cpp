// Random host programs. ZORAZUZ.dll is loaded as a host loads it
// (LoadLibrary, then KivIFSetupEx) and reached through its entry table
// only. Each sequence, from a seed of its own, drives it as an imperfect
// host does: instances made and freed, names, flags and tags set to any
// value, documents opened, refused, created and opened again on the same
// instance, page calls after a failed open or a close, several pages at
// once, reads and writes of every size, stream tables fetched and installed
// again, catalogue calls. Its streams come from a table that fails, comes
// short or returns odd values at random calls (fuzz_streams.h), on files
// held in memory, or on "mem:" names and local files through the built-in
// functions. Every step is checked against a small model: a defined result,
// a count within what was asked, the document's own bytes at the page's
// position, a written document equal to what was written with its header
// patched, every stream closed, and the live tag sets and tags back where
// they were (none) once the instances are freed.
//
// The sequences' seeds are consecutive numbers from DEFAULT_START, the same
// on every run. KIV_FUZZ_SEQUENCES sets how many sequences run,
// KIV_FUZZ_START the seed of the first; KIV_FUZZ_SEED runs that one sequence
// alone and prints each step and stream call. A failure, a crash or a hang
// prints the seed of the sequence, the step and the command that replays it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../../hosting/result_codes.h"
#include "../../hosting/driver_library.h"
#include "../support/live_counts.h"
#include "fuzz_model.h"
#include "fuzz_streams.h"

namespace {

using namespace fuzz;

constexpr uint64_t DEFAULT_START = 1;
constexpr uint64_t DEFAULT_SEQUENCES = 6000;  // about 20 seconds here
// Run counts live instances against this limit; a NEW_INSTANCE drawn when three are alive frees
// one instead, so the number moves up and down through a sequence.
constexpr size_t MAX_INSTANCES = 3;
constexpr size_t MAX_PAGES = 4;       // open at once on one instance
constexpr LONG HANG_SECONDS = 30;     // a step that takes longer hangs
constexpr size_t GUARD = 16;          // bytes after a buffer that no call may touch
constexpr uint8_t GUARD_BYTE = 0xA5;
constexpr size_t FAILURES_KEPT = 8;   // per sequence
// Sequences that fail beyond the tenth are still counted in the total at the end of the test; just
// their text is dropped.
constexpr size_t SEQUENCES_SHOWN = 10;

// The command that runs one sequence alone, from the source folder.
#define REPLAY_COMMAND "KIV_FUZZ_SEED=%llu ctest --test-dir build -R '^reliability_random_hosts_test$' -V"

// The seed has at most 20 digits, which brings the command to just under 100 characters, so the
// 160 bytes hold it uncut.
std::string ReplayCommand(uint64_t seed) {
    char command[160];
    std::snprintf(command, sizeof command, REPLAY_COMMAND, static_cast<unsigned long long>(seed));
    return command;
}

// ---- What runs now, for the crash and hang reports ----

struct Where {
    // The seed and step are set to the sequence's start by the test, not by Sequence, so a crash
    // in the constructor is already reported under the right seed.
    uint64_t seed = 0;
    uint64_t step = 0;
    // A fixed array, so that the crash filter and the watchdog thread can print it without
    // touching a string that the main thread may be changing. Begin cuts longer text to 159
    // characters.
    char action[160] = "";
};
// Global because ReportCrash and Watchdog are called by Windows and get no pointer to the running
// sequence.
Where where;
// Raised by Begin once a step. The watchdog looks for a change and not for an amount, so a wrap of
// the counter does no harm.
volatile LONG progress = 0;
// The watchdog's loop runs while this is not 0. The test sets it before it creates the thread and
// clears it before it waits for the thread to end.
volatile LONG running = 0;

// Installed as the process's unhandled exception filter. It reports from where, which Begin filled
// before the driver was called, so the step named is the one that crashed. The flush comes first
// because the returned value lets Windows end the process.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "\nfuzz: sequence %llu crashed at step %llu (%s): exception %#lx at %p\n"
                         "fuzz: run it alone: " REPLAY_COMMAND "\n",
                 static_cast<unsigned long long>(where.seed), static_cast<unsigned long long>(where.step), where.action,
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress,
                 static_cast<unsigned long long>(where.seed));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Polls progress once a second and counts the polls in a row that saw no change. One new step sets
// the count back to 0; the thirtieth unchanged poll reports the step and ends the process, since a
// call that is stuck on the main thread cannot be made to return from here. The time the model's
// own checks take counts towards the step as well.
DWORD WINAPI Watchdog(void*) {
    LONG seen = progress;
    LONG still = 0;
    while (running) {
        Sleep(1000);
        LONG now = progress;
        still = now == seen ? still + 1 : 0;
        seen = now;
        if (still >= HANG_SECONDS) {
            std::fprintf(stderr,
                         "\nfuzz: sequence %llu hangs at step %llu (%s)\nfuzz: run it alone: " REPLAY_COMMAND "\n",
                         static_cast<unsigned long long>(where.seed), static_cast<unsigned long long>(where.step),
                         where.action, static_cast<unsigned long long>(where.seed));
            std::fflush(stderr);
            ExitProcess(3);
        }
    }
    return 0;
}

// ---- The entry table, as a host holds it ----

// The loaded driver's entry table, and the built-in tables that a new
// instance hands out.
struct Entries : ZorAZUZEntryTable {
    explicit Entries(const DriverLibrary& driver) : ZorAZUZEntryTable(driver) {}

    // The test fills both tables from its first instance before a sequence runs. NewInstance
    // compares what later instances hand out with them, and BuiltInStreams is built on them.
    IOFuncs builtInWide{};    // a new instance's table, from ZorAZUZGetIOFnsW
    IOFuncs builtInNarrow{};  // and from ZorAZUZGetIOFns
};

// Tags and the format name calls take addresses as 32-bit words. The cast keeps the low 32 bits,
// so the word stands for the whole address only in a process whose pointers are 32 bits wide.
uint32_t Word(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// The first call measures, with the NUL because the length is given as -1; the second converts.
// For "a.jbg" that is 6 bytes, and the resize to the first NUL leaves 5. If the measuring fails,
// one NUL byte is held and the result is an empty string. A character that the ANSI code page
// lacks comes out as a replacement, so the way back may give another name.
std::string Narrow(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// Keeps step names and reports short and plain ASCII. A name of "mem:" and 1100 more units prints
// as its first 40 units and "...(1104 units)", which fits into where.action; a unit outside the
// printable ASCII range prints as a question mark.
std::string Printable(const std::wstring& text) {
    std::string out;
    for (wchar_t unit : text.substr(0, 40)) out += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
    if (text.size() > 40) out += "...(" + std::to_string(text.size()) + " units)";
    return out;
}

// The name in quotes, for a report.
std::string Quoted(const std::wstring& text) {
    std::string quoted(1, '"');
    quoted += Printable(text);
    quoted += '"';
    return quoted;
}

// The low three bits decide and the rest are ignored: 9 and 0x80000001 count as 1, 10 counts as 2,
// while 0 and 3 do not ask for a new page. PageOpen uses this to know when the driver must start
// from the default header.
bool IsNewPageMode(uint32_t mode) {
    return (mode & 7) == 1 || (mode & 7) == 2;
}

// The find result goes on unchecked, so a missing tag, a freed set and a tag without a readable
// value all end as false. The value is set to 0 first, so a caller that ignores the result does
// not read an uninitialised number.
bool TagValue(KivtSet set, uint32_t number, uint32_t* value) {
    *value = 0;
    return KivtTagGetValue(KivtTagSetFind(set, number), value) == 0;
}

// The names a sequence opens: the first three exist when it starts.
constexpr size_t STARTING_DOCUMENTS = 3;

// The folder of the local files that the built-in functions serve, one for
// each process: two runs in one prefix must not change each other's files.
const std::wstring& LocalFolder() {
    // Built once, on first use. If the temporary path cannot be had or does not fit, the prefix is
    // empty and the folder lands under the current directory. The result of creating it is not
    // looked at, because a folder that exists already serves as well. The closing backslash
    // matters: Names appends file names directly.
    static const std::wstring folder = [] {
        wchar_t temp[MAX_PATH];
        DWORD units = GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp, units > 0 && units < MAX_PATH ? units : 0) + L"kiv-fuzz-" +
                            std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

// The order is part of the meaning. Entries 0 to 2 exist at the start, 3 and 4 are the new
// documents that SetName draws on purpose, and the rest are odd names reached by its draw over the
// whole list. The empty name is skipped when the constructor sets up the files.
std::vector<std::wstring> Names(bool builtIn) {
    if (builtIn) {
        // Local files in a folder of the test's own and in one that does not
        // exist; names too long for a local file and for the provider.
        const std::wstring& local = LocalFolder();
        return {L"mem:fuzz-a.jbg", local + L"fuzz-b.jbg", local + L"fuzz-c.jbg", L"mem:fuzz-new1.jbg",
                local + L"fuzz-new2.jbg", L"mem:\u00fcber.jbg", local + L"\u540d.jbg", L"",
                L"C:\\kiv-fuzz-missing\\none.jbg", L"mem:" + std::wstring(1100, L'm'), std::wstring(1100, L'l')};
    }
    return {L"a.jbg", L"b.jbg", L"c.jbg", L"new1.jbg", L"new2.jbg", L"\u00fcber.jbg", L"\u540d.jbg", L"",
            std::wstring(300, L'x') + L".jbg"};
}

// A base location a host may name; only the faulting table's own files
// receive it, and they do not read it.
const wchar_t kBaseLocation[] = L"C:\\fuzz-base\\";

// The buffer of writes too large for any disk here: a driver may read at
// most DISK_BYTES of it before the disk is full.
const uint8_t* HugeBuffer() {
    // Filled once and kept, as it is larger than the disk. PageWrite also hands it over for
    // lengths of 0 and below, so the driver gets a real address in those cases too.
    static const std::vector<uint8_t> bytes(static_cast<size_t>(DISK_BYTES) + 1, 0x5A);
    return bytes.data();
}

// What the sequences did, for the summary.
struct Activity {
    uint64_t opened = 0;     // documents opened and accepted
    uint64_t created = 0;    // documents created
    uint64_t delivered = 0;  // page reads that delivered bytes
    uint64_t written = 0;    // page writes that wrote bytes
    uint64_t patched = 0;    // header patch writes
};
// Added up over the whole run and printed at its end. It shows whether the random choices still
// reach the real work: a run that passes with hardly a document accepted or a byte delivered has
// checked little.
Activity activity;

// ---- The model ----

struct NameTag {
    // Stays false until SetName has put a name that the tag library took. Until then DocOpen does
    // not compare the file name that reaches the stream table.
    bool known = false;    // the tag holds a name the model follows
    std::wstring meaning;  // the name as the driver reads it from the tag
};

// What the driver should be holding for one instance. Checks compare the step's stream calls with
// this state before they change it, so the order of check and update matters in each action. A
// freed instance keeps its place in instances_ with a null handle, because pages refer to their
// instance by index.
struct InstanceModel {
    JBIGInstance* handle = nullptr;  // null once freed
    KivtSet ownSet = 0;              // the set the driver made (ZorAZUZNew)
    KivtSet hostSet = 0;             // the host's set (ZorAZUZNew2), the host's to free
    bool wideTable = true;           // which form of the faulting table is installed
    NameTag name;
    bool streamOpen = false;         // the driver holds a stream of the table
    int32_t stream = 0;              // its handle
    std::wstring file;               // its file
    // Set by a Create and cleared by a later open of an existing document, or by the first page
    // open after a page was closed. While it is set, closing a page patches the header and
    // CheckPatch accepts writes.
    bool creating = false;
    // Set when a page of the instance closes, whether or not bytes were written to it. Together
    // with creating it turns the page count from 0 to 1 and makes the next page open read the
    // header back from the file.
    bool pageWritten = false;
    // Cleared when the seek that measures an opened document failed, was tampered with or did not
    // come. The exact checks on read counts are skipped then, because the driver may believe
    // another size than the file has.
    bool sizeKnown = true;           // the driver's document size is followed
    int32_t fileSize = 0;            // the driver's document size
    // Page tags are checked against this copy and not against the file, as the driver fills them
    // from what it last read. Its known flag is cleared when a fault may have changed the bytes
    // that the driver saw.
    HeaderFields header;             // the driver's copy of the header
};

// The position moves by what a read delivered or a write wrote in full, and goes to 0 on a reset.
// A failed call leaves it alone, so the next one must start at the same offset.
struct PageModel {
    JBIGPage* page = nullptr;
    size_t instance = 0;
    int32_t position = 0;
};

// A closing page's size tags, as the header patch reads them.
struct PatchValues {
    bool widthKnown = false;
    uint32_t width = 0;
    bool lengthKnown = false;
    uint32_t length = 0;
};

// One page's patch: width and length in one write, or the one field whose
// tag has a value.
struct PatchWrite {
    // 4 when the width is written, 8 when the length is written alone. The count is 8 for both
    // fields and 4 for one.
    int32_t at;
    int32_t count;
    uint8_t bytes[8];
};

// The order is used in two places: the weights in Run are listed in it, and Run treats the values
// from PAGE_READ to PAGE_GET_DATA as the actions that need an open page. A new action needs a
// weight at its own position and must stay outside that range unless it works on a page.
enum Action {
    NEW_INSTANCE, FREE_INSTANCE, SET_NAME, SET_FLAGS, SET_OTHER_TAG, DOC_OPEN, DOC_CLOSE, PAGE_COUNT, PAGE_OPEN,
    PAGE_READ, PAGE_WRITE, PAGE_RESET, PAGE_CLOSE, PAGE_TAGS, PAGE_GET_DATA, ROUND_TRIP, CATALOGUE, LAST_ERROR,
    ACTIONS
};

// One random host and the model it is checked against. Actions follow one pattern: read from the
// driver or its tags what the call is about to destroy, Begin the step, make the call, judge the
// result and the step's stream calls, then bring the model up to date. Run picks the actions and
// Finish frees what is left. The fault table is a single shared object, so sequences must run one
// after another.
class Sequence {
public:
    Sequence(const Entries& entries, MemoryDisk* disk, BuiltInStreams* builtIn, uint64_t seed, bool trace);
    void Run();

    std::vector<std::string> failures;
    // Counts on its own beside where.step, so that the test can add up the steps after the
    // sequence has ended.
    uint64_t steps = 0;

private:
    FaultingTable& Table() { return FaultingTable::Get(); }
    StreamBackend* Backend() { return Table().Backend(); }

    void Begin(const char* format, ...);
    void Fail(const std::string& what);
    void CollectBreaches();
    int32_t Traced(int32_t result);
    // True for a value that the stream table itself returned during this step. The driver may pass
    // such a value on, however odd it is, so it is no failure of the driver.
    bool StreamCode(int32_t code) const { return FaultingTable::Get().ReturnedInStep(code); }
    bool Defined(int32_t code) const { return IsDriverCode(code) || IsTagCode(code) || StreamCode(code); }

    size_t AnyInstance();
    size_t LiveInstances() const;
    std::vector<size_t> PagesOf(size_t instance) const;
    // The bytes of the instance's document now; nothing while it has none,
    // or while they cannot be had.
    std::optional<std::vector<uint8_t>> ContentOf(const InstanceModel& inst);
    bool AtEnd(size_t p);

    // The second argument is the handle that an open in this step returned, which the model does
    // not hold yet. Other actions pass nothing.
    void CheckHandles(const InstanceModel& inst, std::optional<int32_t> opened);
    void CheckOnlyCalls(std::initializer_list<Call> allowed);
    void CheckHeaderReads();
    void CheckPatch(InstanceModel& inst, const std::vector<PatchValues>& closing);
    void CheckPageTags(JBIGPage* page, const HeaderFields& header);
    void CheckTables(JBIGInstance* handle, const IOFuncs& expected);
    PatchValues PatchValuesOf(const PageModel& page);
    std::vector<PatchValues> ClosingValues(size_t instance);
    void ClosePages(size_t instance, const std::vector<PatchValues>& closing);
    // What closing the instance's document did: only the page patches and
    // the stream's one close, and each page's header values in place.
    void CheckDocumentClosed(size_t instance, const std::vector<PatchValues>& closing);

    void NewInstance();
    void FreeInstance(size_t i);
    void SetName(size_t i);
    void SetFlags(size_t i);
    void SetOtherTag(size_t i);
    void DocOpen(size_t i);
    void DocClose(size_t i);
    void PageCount(size_t i);
    void PageOpen(size_t i);
    void PageRead(size_t p);
    void PageWrite(size_t p);
    void PageReset(size_t p);
    void PageClose(size_t p);
    void ChangePageTags(size_t p);
    void PageGetData(size_t p);
    void RoundTrip(size_t i);
    void Catalogue();
    void LastError(size_t i);
    void Finish();

    const Entries& entries_;
    // Source of the sequence's choices, document contents included. One draw more or less shifts
    // the draws after it, so a change to the actions makes a seed noted earlier replay as a
    // different sequence.
    Random random_;
    bool builtIn_;
    bool trace_;
    std::vector<std::wstring> names_;
    // Grows by push_back in NewInstance, which may move the elements. A reference to an element
    // must not be kept over a call that can create an instance.
    std::vector<InstanceModel> instances_;
    std::vector<PageModel> pages_;  // in the order they were opened
    uint32_t chunk_ = 0;            // the size of most page reads and writes
    // The bytes that each file should hold, kept up from the starting documents, the creates, the
    // writes and the header patches. Finish compares it with the real files once the instances are
    // freed.
    ExpectedFiles expected_;
    // Taken before the first instance exists and compared in Finish, so a set or tag left over
    // from elsewhere does not count against this sequence.
    LiveCounts live_;
};

Sequence::Sequence(const Entries& entries, MemoryDisk* disk, BuiltInStreams* builtIn, uint64_t seed, bool trace)
    : entries_(entries), random_(seed), trace_(trace) {
    // Decides which backend the whole sequence uses. It is drawn first because the name list, the
    // file setup and the base locations that may be set depend on it.
    builtIn_ = random_.OneIn(5);
    StreamBackend* backend = builtIn_ ? static_cast<StreamBackend*>(builtIn) : disk;
    disk->Clear();
    names_ = Names(builtIn_);
    // A rate of 0 is among the choices because the strictest checks, an exact result and a
    // complete header patch, apply only in steps where no stream call failed.
    const uint32_t percent = random_.Pick<uint32_t>({0, 1, 3, 10, 25});
    chunk_ = random_.Pick<uint32_t>({1, 10, 20, 30, 512, 4096, 1 + random_.Below(3000)});
    // The table gets a number derived from the seed, so the injected faults replay with the
    // sequence while the table does not simply repeat this object's own draws.
    Table().Begin(backend, seed ^ 0x5DEECE66Dull, percent);
    Table().trace = trace;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].empty()) continue;
        // Local files could remain from a run that was cut short, so each name is removed first.
        // Otherwise an open of a name that should be new could find a document the model knows
        // nothing about.
        backend->Remove(names_[i]);
        if (i < STARTING_DOCUMENTS) {
            std::vector<uint8_t> document = StartingDocument(random_);
            // The same bytes go to the backend and to expected_. From here on the two are changed
            // by separate paths, the driver on one side and the model on the other.
            backend->Put(names_[i], document);
            expected_.Put(names_[i], document);
        }
    }
    live_ = LiveNow();
    if (trace_) {
        std::printf("sequence %llu: %s, faults at %u%% of the stream calls\n", static_cast<unsigned long long>(seed),
                    builtIn_ ? "built-in functions (mem: names, local files)" : "files in memory", percent);
    }
}

// Opens a step and must come before the driver call it names. The log, the faults and the returned
// codes that later checks ask for are those since StartStep, so a stream call made before this
// would be judged with the step before. The text is stored before the call so that a crash or a
// hang inside it is reported by name.
void Sequence::Begin(const char* format, ...) {
    ++steps;
    ++where.step;
    InterlockedIncrement(&progress);
    va_list args;
    va_start(args, format);
    std::vsnprintf(where.action, sizeof where.action, format, args);
    va_end(args);
    if (trace_) std::printf("  step %llu: %s\n", static_cast<unsigned long long>(where.step), where.action);
    Table().StartStep();
}

// Notes a failure and lets the sequence go on. The first eight are kept in full, the ninth adds
// "and more", and with nine entries in the list neither branch is taken again. Text built here
// names the current step, so a check must run before the next Begin.
void Sequence::Fail(const std::string& what) {
    if (failures.size() < FAILURES_KEPT) {
        failures.push_back("step " + std::to_string(where.step) + " (" + where.action + "): " + what);
    } else if (failures.size() == FAILURES_KEPT) {
        failures.push_back("and more");
    }
    if (trace_) std::printf("    FAULT: %s\n", what.c_str());
}

// The stream table notes rule breaks while the driver is calling it, where no step text is at
// hand. Run and Finish gather them after each action, so they are reported under the last step
// begun, and the list is emptied to keep them from being reported twice.
void Sequence::CollectBreaches() {
    for (const std::string& breach : Table().breaches) Fail(breach);
    Table().breaches.clear();
}

// Hands the result through unchanged, so it can wrap the driver call itself; the trace then shows
// the result straight after the stream calls that led to it.
int32_t Sequence::Traced(int32_t result) {
    if (trace_) std::printf("    -> %d\n", result);
    return result;
}

size_t Sequence::LiveInstances() const {
    return static_cast<size_t>(std::count_if(instances_.begin(), instances_.end(),
                                             [](const InstanceModel& m) { return m.handle != nullptr; }));
}

// Needs at least one live instance, as the draw is over the number found. Run creates one first
// when there is none, and Finish asks only while some are left.
size_t Sequence::AnyInstance() {
    std::vector<size_t> live;
    for (size_t i = 0; i < instances_.size(); ++i) {
        if (instances_[i].handle != nullptr) live.push_back(i);
    }
    return live[random_.Below(static_cast<uint32_t>(live.size()))];
}

// Gives positions in pages_, in the order the pages were opened. They hold until a page is erased,
// since the ones behind it move down.
std::vector<size_t> Sequence::PagesOf(size_t instance) const {
    std::vector<size_t> pages;
    for (size_t p = 0; p < pages_.size(); ++p) {
        if (pages_[p].instance == instance) pages.push_back(p);
    }
    return pages;
}

// An empty result means that nothing can be compared, not that the document is empty; an empty
// document gives a vector of size 0. Callers skip their byte checks in the first case and keep
// them in the second.
std::optional<std::vector<uint8_t>> Sequence::ContentOf(const InstanceModel& inst) {
    std::vector<uint8_t> content;
    if (!inst.streamOpen || !Backend()->Content(inst.file, &content)) return std::nullopt;
    return content;
}

// Also true when the content cannot be had. That merely makes Run choose a reset more often and
// has no part in a check.
bool Sequence::AtEnd(size_t p) {
    std::optional<std::vector<uint8_t>> content = ContentOf(instances_[pages_[p].instance]);
    return !content || static_cast<size_t>(pages_[p].position) >= content->size();
}

// Every call that names a stream names the instance's own, or the one this
// step opened for it; a value that names none comes only while it has none.
void Sequence::CheckHandles(const InstanceModel& inst, std::optional<int32_t> opened) {
    for (const CallRecord& r : Table().StepLog()) {
        if (r.call == Call::Create || r.call == Call::Open) continue;
        bool own = (inst.streamOpen && r.handle == inst.stream) || (opened && r.handle == *opened);
        if (r.known && !own) {
            Fail(std::string(CallName(r.call)) + " on handle " + std::to_string(r.handle) +
                 ", a stream of another document");
        }
        if (!r.known && (inst.streamOpen || opened)) {
            Fail(std::string(CallName(r.call)) + " on handle " + std::to_string(r.handle) +
                 " while the document's stream is " + std::to_string(opened ? *opened : inst.stream));
        }
    }
}

// Looks at the kind of call, not at its arguments or result. An empty list states that the
// operation must not touch a stream at all.
void Sequence::CheckOnlyCalls(std::initializer_list<Call> allowed) {
    for (const CallRecord& r : Table().StepLog()) {
        if (std::find(allowed.begin(), allowed.end(), r.call) == allowed.end()) {
            Fail(std::string("a ") + CallName(r.call) + " call, which this operation never makes");
        }
    }
}

// A header is read from offset 0: never after the stream said it stands
// anywhere else. (A stream whose position is lost, a seek that failed, may
// still stand at 0, as a stream that cannot seek does.)
void Sequence::CheckHeaderReads() {
    const CallRecord* lastSeek = nullptr;
    for (const CallRecord& r : Table().StepLog()) {
        if (r.call == Call::Seek) lastSeek = &r;
        // Only the latest seek counts. A seek to the end that gives 500 followed by one that gives
        // 0 may be read after; without the second seek the read is a failure. A negative result is
        // a failed seek and is let through.
        if (r.call == Call::Read && lastSeek != nullptr && lastSeek->result > 0) {
            Fail("read the header after the stream said it stands at " + std::to_string(lastSeek->result));
        }
    }
}

// Must run before the page is closed, because the page's tag set is asked and goes with the page.
// A tag that the host turned into something unreadable, or a set it freed, comes out as not known
// and is then left out of the expected patch.
PatchValues Sequence::PatchValuesOf(const PageModel& page) {
    PatchValues values;
    KivtSet set = entries_.PageTags(page.page);
    values.widthKnown = TagValue(set, 256, &values.width);
    values.lengthKnown = TagValue(set, 257, &values.length);
    return values;
}

// The writes of the header patch that closing pages may make, in the order
// they close: each must be one of them, in order, and in a step where no
// call failed, all of them must come.
void Sequence::CheckPatch(InstanceModel& inst, const std::vector<PatchValues>& closing) {
    std::vector<PatchWrite> plan;
    // For a document that was opened rather than created the plan stays empty, so a write during
    // the close is reported whatever it holds.
    if (inst.creating) {
        for (const PatchValues& v : closing) {
            PatchWrite w{};
            // With width 1728 and length 2200 the plan is 8 bytes at offset 4: 00 00 06 C0 00 00
            // 08 98. With the length alone it is the last four of them at offset 8. With neither
            // there is no write to expect.
            w.at = v.widthKnown ? 4 : 8;
            if (v.widthKnown) PutBigEndian(w.bytes, v.width);
            if (v.lengthKnown) PutBigEndian(w.bytes + (v.widthKnown ? 4 : 0), v.length);
            w.count = (v.widthKnown ? 4 : 0) + (v.lengthKnown ? 4 : 0);
            if (w.count > 0) plan.push_back(w);
        }
    }
    size_t next = 0;
    size_t writes = 0;
    for (const CallRecord& r : Table().StepLog()) {
        if (r.call != Call::Write) continue;
        ++writes;
        // Searches forward from the last match, because a patch may be missing when its seek or
        // write failed. If the plan is A, B, C and the step shows only C, that is accepted, and a
        // later A is not, since pages close in a fixed order.
        size_t k = next;
        while (k < plan.size() &&
               !(r.at == plan[k].at && r.count == plan[k].count &&
                 std::memcmp(r.head, plan[k].bytes, static_cast<size_t>(plan[k].count)) == 0)) {
            ++k;
        }
        if (k == plan.size()) {
            Fail("wrote " + std::to_string(r.count) + " bytes at " + std::to_string(r.at) +
                 " while closing a page: not the header patch");
            continue;
        }
        next = k + 1;
        ++activity.patched;
        // A faulty write may have moved fewer bytes than asked, so the expected file takes the
        // bytes that really moved. The size below follows the driver's view instead and grows by
        // the full count when the stream reported no error.
        expected_.Overlay(r.file, r.at, r.head, static_cast<size_t>(std::min(r.moved, r.count)));
        if (r.result >= 0 && inst.sizeKnown) inst.fileSize = std::max(inst.fileSize, r.at + r.count);
    }
    // Held back to steps without a fault: after a failed call a patch may rightly be missing.
    // Without an open stream there is nowhere to write it, so the count is not judged either.
    if (Table().StepClean() && inst.streamOpen && writes != plan.size()) {
        Fail("the header patch made " + std::to_string(writes) + " of its " + std::to_string(plan.size()) + " writes");
    }
}

// Each tag listed must have a value, even when the header is not known. The value itself is
// compared where applies is set: for 277, 274 and 259 in every case, for the others only while the
// model knows the header that the driver used.
void Sequence::CheckPageTags(JBIGPage* page, const HeaderFields& header) {
    KivtSet set = entries_.PageTags(page);
    struct Expect {
        uint32_t tag;
        bool applies;
        uint32_t value;
    };
    const Expect expects[] = {
        {256, header.known, header.xd},       {257, header.known, header.yd},
        {258, header.known, header.p},        {262, header.known, header.p == 1 ? 0u : 1u},
        {277, true, 1},                       {274, true, 1},
        {259, true, 34661},
    };
    for (const Expect& e : expects) {
        uint32_t value = 0;
        if (!TagValue(set, e.tag, &value)) {
            Fail("page tag " + std::to_string(e.tag) + " has no value");
        } else if (e.applies && value != e.value) {
            Fail("page tag " + std::to_string(e.tag) + " is " + std::to_string(value) + ", the header says " +
                 std::to_string(e.value));
        }
    }
}

// Both getters hand out what an instance holds.
void Sequence::CheckTables(JBIGInstance* handle, const IOFuncs& expected) {
    IOFuncs wide{}, narrow{};
    if (entries_.GetIOFnsW(handle, &wide) != 0 || entries_.GetIOFns(handle, &narrow) != 0) {
        Fail("a stream table getter did not return 0");
    }
    if (std::memcmp(&wide, &expected, sizeof wide) != 0 || std::memcmp(&narrow, &expected, sizeof narrow) != 0) {
        Fail("the stream table handed back is not the one installed");
    }
}

// What the pages of an instance patch when a document close or a free
// closes them, most recently opened first; read before they are gone.
std::vector<PatchValues> Sequence::ClosingValues(size_t instance) {
    std::vector<size_t> pages = PagesOf(instance);
    std::vector<PatchValues> closing;
    for (auto p = pages.rbegin(); p != pages.rend(); ++p) closing.push_back(PatchValuesOf(pages_[*p]));
    return closing;
}

// The model's side of pages that the driver closed: the patch, and the
// pages gone.
void Sequence::ClosePages(size_t instance, const std::vector<PatchValues>& closing) {
    InstanceModel& inst = instances_[instance];
    CheckPatch(inst, closing);
    if (!closing.empty()) inst.pageWritten = true;
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(),
                                [instance](const PageModel& m) { return m.instance == instance; }),
                 pages_.end());
}

// ---- Actions ----

void Sequence::NewInstance() {
    const bool second = random_.OneIn(3);
    KivtSet hostSet = 0;
    bool staleSet = false;
    if (second) {
        // A host's own set, now and then without one of the document tags.
        (void)KivtTagSetNew(&hostSet);
        const uint32_t tags[][2] = {{TAG_FILE_NAME, KIVT_ASCII}, {TAG_FORMAT_ID, KIVT_LONG},
                                    {TAG_FILE_TYPE, KIVT_LONG}, {TAG_BASE_LOCATION, KIVT_LONG},
                                    {TAG_OPEN_FLAGS, KIVT_LONG}};
        for (const auto& tag : tags) {
            // One tag in sixteen is left out, to see that the driver copes with a set that lacks
            // it. The puts further down then find no tag, and their results are ignored on
            // purpose.
            if (!random_.OneIn(16)) (void)KivtTagSetAdd(hostSet, KivtTagNew(tag[0], tag[1], 0));
        }
        const uint32_t formatId = random_.OneIn(8) ? random_.Next() : JBIG_FORMAT_ID;
        const uint32_t flags = random_.Pick<uint32_t>({0, 2, 0x10002, 0x30002});
        (void)KivtTagPutValue(KivtTagSetFind(hostSet, TAG_FORMAT_ID), formatId);
        (void)KivtTagPutValue(KivtTagSetFind(hostSet, TAG_FILE_TYPE), FILE_TYPE_KIVV);
        (void)KivtTagPutValue(KivtTagSetFind(hostSet, TAG_BASE_LOCATION), 0);
        (void)KivtTagPutValue(KivtTagSetFind(hostSet, TAG_OPEN_FLAGS), flags);
        // Now and then no set, or one already freed.
        if (random_.OneIn(16)) {
            (void)KivtTagSetFree(hostSet);
            if (random_.OneIn(2)) hostSet = 0;
            staleSet = true;
        }
    }
    Begin(second ? "ZorAZUZNew2" : "ZorAZUZNew");
    JBIGInstance* handle = nullptr;
    int32_t r = Traced(second ? entries_.New2(&handle, hostSet) : entries_.New(&handle));
    if (r != 0 || handle == nullptr) {
        Fail("a new instance failed with " + std::to_string(r));
        // The instance that failed will not be freed later, so the host's set has to go here;
        // otherwise the count of live sets at the end would blame the sequence's cleanup.
        if (hostSet != 0 && !staleSet) (void)KivtTagSetFree(hostSet);
        return;
    }
    InstanceModel inst;
    inst.handle = handle;
    inst.hostSet = staleSet ? 0 : hostSet;
    // A new instance starts from an all-zero header that the model does know, so a page opened
    // before a document has its tags checked against zeros.
    inst.header.known = true;  // all zero
    KivtSet set = entries_.DocTags(handle);
    uint32_t count = 0;
    // The driver has to hand back the very number it was given, even if the set behind it was
    // freed or the number is 0.
    if (second && set != hostSet) Fail("ZorAZUZDocTags is not the host's set");
    if (!second) {
        inst.ownSet = set;
        if (KivtTagSetCount(set, &count) != 0 || count != 5) {
            Fail("a new instance's set holds " + std::to_string(count) + " tags");
        }
    }
    if (entries_.Error(handle) != 0) Fail("a new instance's last error is not 0");
    if (entries_.DocPageCount(handle) != 1) Fail("a new instance counts no page");

    // What a host learns from a new instance: the built-in functions.
    CheckOnlyCalls({});
    IOFuncs narrow{}, wide{};
    (void)entries_.GetIOFns(handle, &narrow);
    (void)entries_.GetIOFnsW(handle, &wide);
    // The built-in tables must be the same on each instance. The check comes before SetIOFns
    // replaces them, and after CheckOnlyCalls so that the creation is known to have made no stream
    // call.
    if (std::memcmp(&narrow, &entries_.builtInNarrow, sizeof narrow) != 0 ||
        std::memcmp(&wide, &entries_.builtInWide, sizeof wide) != 0) {
        Fail("a new instance's stream tables differ from the first instance's");
    }
    uint32_t reserved[5] = {};
    if (random_.OneIn(4)) {
        for (uint32_t& word : reserved) word = random_.Next();
    }
    // The form of the table and the installer are drawn apart, so either installer also meets a
    // table of the other form. The table's own version tells the driver how names are to be
    // passed.
    inst.wideTable = !random_.OneIn(3);
    IOFuncs table = Table().Table(inst.wideTable, reserved);
    if (random_.OneIn(4)) table.unused = static_cast<uint16_t>(random_.Next());
    (void)(random_.OneIn(2) ? entries_.SetIOFns(handle, &table) : entries_.SetIOFnsW(handle, &table));
    CheckTables(handle, table);
    instances_.push_back(inst);
    // One instance in eight keeps no name, so an open without one is tried as well. SetName begins
    // a step of its own, which is why the checks of the new instance are finished by now.
    if (!random_.OneIn(8)) SetName(instances_.size() - 1);
}

void Sequence::CheckDocumentClosed(size_t i, const std::vector<PatchValues>& closing) {
    const InstanceModel& inst = instances_[i];
    CheckOnlyCalls({Call::Seek, Call::Write, Call::Close});
    CheckHandles(inst, std::nullopt);
    size_t closes = 0;
    for (const CallRecord& rec : Table().StepLog()) closes += rec.call == Call::Close;
    // An open document means exactly one Close, and none otherwise. The calls are counted whatever
    // they returned, so a close that the table made fail must not be tried a second time.
    if (closes != (inst.streamOpen ? 1u : 0u)) Fail("closed " + std::to_string(closes) + " streams");
    ClosePages(i, closing);
}

// Frees an instance that may still have pages and a document open, which the driver must then
// close itself. The patch values are read first, as the page tag sets are gone after the call.
void Sequence::FreeInstance(size_t i) {
    InstanceModel& inst = instances_[i];
    const std::vector<PatchValues> closing = ClosingValues(i);
    Begin("ZorAZUZFree(instance %zu)", i);
    int32_t r = Traced(entries_.Free(inst.handle));
    if (r != 0) Fail("ZorAZUZFree gave " + std::to_string(r));
    CheckDocumentClosed(i, closing);
    uint32_t count = 0;
    // Asking for the count of a freed set must give KIVT_ERR_HANDLE. This also holds when the host
    // freed the driver's set earlier in the sequence, so that case needs no exception.
    if (inst.ownSet != 0 && KivtTagSetCount(inst.ownSet, &count) != KIVT_ERR_HANDLE) {
        Fail("the instance's own tag set outlived it");
    }
    if (inst.hostSet != 0) {
        // A set given to ZorAZUZNew2 stays the host's: it must still answer after the instance is
        // gone, and is freed here so that the live counts return to where they began. SetOtherTag
        // clears hostSet when it frees the set early.
        if (KivtTagSetCount(inst.hostSet, &count) != 0) Fail("the host's tag set did not outlive the instance");
        (void)KivtTagSetFree(inst.hostSet);
    }
    // Clears the handle and the rest but keeps the element, so the indexes held by other pages and
    // actions stay right.
    inst = InstanceModel{};
}

// Three draws in five take one of the starting documents, one takes a new name and one takes the
// whole list. The name goes in as UTF-16 in half the cases, as narrow text in a third, and as bare
// bytes in a sixth.
void Sequence::SetName(size_t i) {
    InstanceModel& inst = instances_[i];
    // Mostly a document that exists, then a new one, then any name.
    const uint32_t pick = random_.Below(5);
    const size_t which = pick < 3 ? random_.Below(STARTING_DOCUMENTS)
                         : pick < 4 ? STARTING_DOCUMENTS + random_.Below(2)
                                    : random_.Below(static_cast<uint32_t>(names_.size()));
    const std::wstring& name = names_[which];
    KivtTag tag = KivtTagSetFind(entries_.DocTags(inst.handle), TAG_FILE_NAME);
    uint32_t form = random_.Below(6);
    Begin("name \"%s\" %s", Printable(name).c_str(), form < 3 ? "UTF-16" : form < 5 ? "narrow" : "as bytes");
    int32_t r = 0;
    NameTag named;
    named.known = true;
    if (form < 3) {
        r = KivtTagPutTextW(tag, name.c_str());
        named.meaning = name;
    } else {
        std::string narrow = Narrow(name);
        // The narrow bytes are turned back the way the stream table reads them, so a character
        // lost in the code page is lost in the model too and the later comparison in DocOpen stays
        // fair.
        named.meaning = FileKey(narrow.c_str(), false);
        r = KivtTagPutText(tag, narrow.c_str());
        // Without a NUL: the driver takes the bytes the tag holds. The data
        // is emptied to one NUL first, which the bytes then cover.
        if (r == 0 && form == 5 && !narrow.empty()) {
            r = KivtTagPutText(tag, "");
            if (r == 0) r = KivtTagPutData(tag, 0, KIVT_ASCII, static_cast<uint32_t>(narrow.size()), narrow.data());
        }
    }
    if (r == 0) inst.name = named;
}

// The model keeps no copy of the flags. DocOpen reads the tag just before its call and judges the
// open by what the tag then says, which also covers the text case and the random values with
// undefined bits.
void Sequence::SetFlags(size_t i) {
    InstanceModel& inst = instances_[i];
    uint32_t flags = random_.Pick<uint32_t>({0, 1, 2, 3, 0x10000, 0x10001, 0x10002, 0x10003, 0x20000, 0x30000,
                                             0x30002, 0x10002 | 0x10, 0x10002 | 0x30, 0x100F2, 0x80010002u,
                                             random_.Next()});
    KivtTag tag = KivtTagSetFind(entries_.DocTags(inst.handle), TAG_OPEN_FLAGS);
    if (random_.OneIn(16)) {
        Begin("open flags as text");
        (void)KivtTagPutText(tag, "rw");
        return;
    }
    Begin("open flags %#x", flags);
    (void)KivtTagPutValue(tag, flags);
}

void Sequence::SetOtherTag(size_t i) {
    InstanceModel& inst = instances_[i];
    KivtSet set = entries_.DocTags(inst.handle);
    if (random_.OneIn(60)) {
        // Behind the driver's back: every later read of the tags fails.
        Begin("document tag set of instance %zu freed by the host", i);
        (void)KivtTagSetFree(set);
        // The set is gone, so FreeInstance must neither check nor free it again. The own set's
        // number stays in the model, because its check expects a dead handle anyway.
        inst.hostSet = 0;
        return;
    }
    switch (random_.Below(4)) {
        case 0: {
            uint32_t id = random_.OneIn(2) ? JBIG_FORMAT_ID : random_.Pick<uint32_t>({0, 0x110000, random_.Next()});
            Begin("format id %#x", id);
            (void)KivtTagPutValue(KivtTagSetFind(set, TAG_FORMAT_ID), id);
            break;
        }
        case 1: {
            uint32_t type = random_.OneIn(2) ? FILE_TYPE_KIVV : random_.Next();
            Begin("file type %#x", type);
            (void)KivtTagPutValue(KivtTagSetFind(set, TAG_FILE_TYPE), type);
            break;
        }
        case 2: {
            // The built-in functions read a base location as a URL's; only
            // the memory files get one.
            uint32_t base = !builtIn_ && random_.OneIn(2) ? Word(kBaseLocation) : 0;
            Begin("base location %#x", base);
            (void)KivtTagPutValue(KivtTagSetFind(set, TAG_BASE_LOCATION), base);
            break;
        }
        default: {
            uint32_t veto = random_.OneIn(3) ? random_.Pick<uint32_t>({1, 0xFFFFFFFF, random_.Next()}) : 0;
            Begin("open veto %#x", veto);
            KivtTag tag = KivtTagSetFind(set, TAG_OPEN_VETO);
            // The sets that the sequence starts with do not hold this tag, so it is made and added
            // on first use. Two draws in three put 0, which counts as no veto, so that opens are
            // not blocked for the rest of the sequence.
            if (tag == 0) {
                tag = KivtTagNew(TAG_OPEN_VETO, KIVT_LONG, 0);
                (void)KivtTagSetAdd(set, tag);
            }
            (void)KivtTagPutValue(tag, veto);
            break;
        }
    }
}

// Checks an open in three layers: which Open and Create calls came, with which name and flags;
// which stream the instance holds afterwards; and whether the result fits the header rules. The
// tags are read before Begin, as the driver must act on exactly those values.
void Sequence::DocOpen(size_t i) {
    InstanceModel& inst = instances_[i];
    KivtSet set = entries_.DocTags(inst.handle);
    uint32_t flags = 0, formatId = 0, veto = 0;
    const bool flagsKnown = TagValue(set, TAG_OPEN_FLAGS, &flags);
    const bool formatKnown = TagValue(set, TAG_FORMAT_ID, &formatId);
    const bool vetoed = TagValue(set, TAG_OPEN_VETO, &veto) && veto != 0;
    Begin("ZorAZUZDocOpen(instance %zu)", i);
    // A vetoed open must leave no trace, so the last error from before the call has to be there
    // afterwards.
    const int32_t errorBefore = entries_.Error(inst.handle);
    int32_t r = Traced(entries_.DocOpen(inst.handle));
    const std::vector<CallRecord>& log = Table().StepLog();
    if (vetoed) {
        if (r != ERR_UNSUPPORTED_DOCUMENT || !log.empty() || entries_.Error(inst.handle) != errorBefore) {
            Fail("a vetoed open gave " + std::to_string(r) + " or did work");
        }
        return;
    }
    if (r != 0 && !Defined(r)) Fail("result " + std::to_string(r) + " is no defined code");
    CheckOnlyCalls({Call::Open, Call::Create, Call::Seek, Call::Read});
    CheckHeaderReads();

    const CallRecord* opened = nullptr;
    int opens = 0, creates = 0;
    // Through a narrow table the driver has to convert the name first. The model does the same
    // conversion and turns it back, so a name outside the code page is expected in its altered
    // form and not as the host wrote it.
    std::wstring expectedName = inst.wideTable ? inst.name.meaning : FileKey(Narrow(inst.name.meaning).c_str(), false);
    for (const CallRecord& rec : log) {
        if (rec.call != Call::Open && rec.call != Call::Create) continue;
        if (inst.name.known && rec.file != expectedName) {
            Fail(std::string(CallName(rec.call)) + " of " + Quoted(rec.file) + " for the name " + Quoted(expectedName));
        }
        if (rec.call == Call::Open) {
            ++opens;
            // The two flags that steer the driver's own choice, whether to create and whether to
            // skip existing files, are removed before the rest reaches Open. A tag of OPEN_CREATE
            // plus 2 must arrive as 2.
            if (flagsKnown && rec.flags != static_cast<int32_t>(flags & ~(OPEN_CREATE | OPEN_NO_EXISTING))) {
                Fail("Open flags " + std::to_string(rec.flags) + " for the tag's " + std::to_string(flags));
            }
            if (formatKnown && rec.formatId != static_cast<int32_t>(formatId)) Fail("Open of another format id");
            if (flagsKnown && (flags & OPEN_NO_EXISTING)) Fail("opened although the flags forbid it");
            // An existing document is tried first and Create is the fallback. The check at Create
            // is the other half: once an open has worked, creating would wipe the document just
            // found.
            if (creates != 0) Fail("opened after creating");
        } else {
            ++creates;
            if (rec.flags != 0 || rec.formatId != static_cast<int32_t>(JBIG_FORMAT_ID)) {
                Fail("Create with flags or another format id");
            }
            if (flagsKnown && !(flags & OPEN_CREATE)) Fail("created although the flags forbid it");
            if (formatKnown && formatId != JBIG_FORMAT_ID) Fail("created under another format id");
            if (opened != nullptr) Fail("created after an open that worked");
            // A Create that worked empties the file, even one that held a document, so the
            // expected content is dropped here and not when the first page is written.
            if (rec.result >= 0) expected_.Empty(rec.file);
        }
        // Points into the step's log, so it is valid until the next Begin starts a new one.
        if (rec.result >= 0) opened = &rec;
    }
    if (opens > 1 || creates > 1) Fail("opened or created more than once");
    CheckHandles(inst, opened ? std::optional<int32_t>(opened->result) : std::nullopt);
    if (opened == nullptr) {
        if (r == 0) Fail("an open without a stream succeeded");
        return;
    }
    // Set whatever the result was. A document that the header check refuses leaves its stream with
    // the instance until a close, and the model has to expect that one Close later.
    inst.streamOpen = true;
    inst.stream = opened->result;
    inst.file = opened->file;
    if (opened->call == Call::Create) {
        inst.creating = true;
        inst.pageWritten = false;
        inst.sizeKnown = true;
        inst.fileSize = 0;
        if (r != 0) Fail("a created document gave " + std::to_string(r));
        ++activity.created;
        return;
    }
    inst.creating = false;
    const std::optional<std::vector<uint8_t>> content = ContentOf(inst);
    const bool clean = Table().StepClean();
    const CallRecord* end = nullptr;
    bool headerRead = false;
    for (const CallRecord& rec : log) {
        if (rec.call == Call::Seek && rec.method == SEEK_FROM_END && end == nullptr) end = &rec;
        headerRead = headerRead || rec.call == Call::Read;
    }
    // The first seek from the end is where the driver learns the size. If the table altered its
    // result, the driver goes on with a number that the model does not follow.
    inst.sizeKnown = end != nullptr && end->fault == Fault::None && end->result >= 0;
    if (inst.sizeKnown) inst.fileSize = end->result;
    // The driver's copy changes only if it read something. After a fault the bytes it received may
    // differ from the file's, so the copy counts as unknown and not as the file's header.
    if (headerRead) inst.header = clean && content ? FieldsOf(*content) : HeaderFields{};
    if (r == 0) ++activity.opened;
    if (!content) return;
    // This holds in steps with faults too: a fault may cause a good document to be refused, but it
    // must not get a bad one accepted. The exact result in both directions is demanded only in a
    // clean step.
    if (r == 0 && !HeaderPasses(*content)) Fail("accepted a document whose own header breaks the rules");
    if (clean) {
        int32_t want = HeaderPasses(*content) ? 0 : ERR_UNSUPPORTED_DOCUMENT;
        if (r != want) Fail("gave " + std::to_string(r) + " where the header rules give " + std::to_string(want));
    }
}

void Sequence::DocClose(size_t i) {
    InstanceModel& inst = instances_[i];
    const std::vector<PatchValues> closing = ClosingValues(i);
    Begin("ZorAZUZDocClose(instance %zu)", i);
    int32_t r = Traced(entries_.DocClose(inst.handle));
    if (r != 0) Fail("ZorAZUZDocClose gave " + std::to_string(r));
    CheckDocumentClosed(i, closing);
    // Cleared after CheckDocumentClosed, which needs it to expect the one Close. The name and tags
    // stay, so the same instance can open again, and creating stays as well, so the page count
    // does not change with the close.
    inst.streamOpen = false;
}

// The count is 0 only for a created document of which no page has been closed yet. The page check
// must return the same count and store 1 in its output whatever index it is given; moving and
// deleting must report 0. The repeated call passes null to show that the output is optional.
void Sequence::PageCount(size_t i) {
    InstanceModel& inst = instances_[i];
    Begin("page count (instance %zu)", i);
    const int32_t want = inst.creating && !inst.pageWritten ? 0 : 1;
    int32_t out = 0;
    if (entries_.DocPageCount(inst.handle) != want) Fail("ZorAZUZDocPageCount is not " + std::to_string(want));
    if (entries_.DocPageCheck(inst.handle, static_cast<int32_t>(random_.Next()), &out) != want || out != 1) {
        Fail("ZorAZUZDocPageCheck");
    }
    if (entries_.DocPageCheck(inst.handle, 0, nullptr) != want) Fail("ZorAZUZDocPageCheck without an output");
    if (entries_.DocPageMove(inst.handle, static_cast<int32_t>(random_.Next()), 1, 2) != 0 ||
        entries_.DocPageDelete(inst.handle, static_cast<int32_t>(random_.Next()), 0) != 0) {
        Fail("moving or deleting the page did not give 0");
    }
    CheckOnlyCalls({});
}

void Sequence::PageOpen(size_t i) {
    InstanceModel& inst = instances_[i];
    // Indexes of 1 and below, negative ones included, are expected to open the page; those above 1
    // are refused without a stream call, a stored page or a new last error.
    const int32_t index = random_.Pick<int32_t>({0, 0, 0, 1, -1, 2, INT32_MIN, INT32_MAX});
    const uint32_t mode = random_.Pick<uint32_t>({0, 1, 2, 3, 9, 10, 0x80000001u, random_.Next()});
    Begin("ZorAZUZPageOpen(instance %zu, index %d, mode %#x)", i, index, mode);
    const int32_t errorBefore = entries_.Error(inst.handle);
    // A marker that is never followed. If it is still there after the call, the driver stored
    // nothing, which a null start value could not tell apart from a stored null.
    JBIGPage* const untouched = reinterpret_cast<JBIGPage*>(uintptr_t{0x5EED0});
    JBIGPage* out = untouched;
    int32_t r = Traced(entries_.PageOpen(inst.handle, &out, index, mode));
    if (index > 1) {
        if (r != ERR_NO_SUCH_PAGE || out != untouched || !Table().StepLog().empty() ||
            entries_.Error(inst.handle) != errorBefore) {
            Fail("a page index above 1 gave " + std::to_string(r) + " or did work");
        }
        return;
    }
    // After a page of a created document was closed, the next page open reads the header back from
    // the file, and the document counts as an existing one from then on. That holds even if the
    // read fails, so creating is cleared before the result is looked at, and later closes are
    // expected to patch nothing.
    const bool reRead = inst.creating && inst.pageWritten;
    if (reRead) inst.creating = false;
    CheckOnlyCalls({Call::Seek, Call::Read});
    CheckHeaderReads();
    CheckHandles(inst, std::nullopt);
    for (const CallRecord& rec : Table().StepLog()) {
        // Apart from that one header read a page open must not read at all, so a plain open of an
        // existing document uses the copy from DocOpen.
        if (rec.call == Call::Read && !(reRead && rec.count == static_cast<int32_t>(HEADER_BYTES))) {
            Fail("read " + std::to_string(rec.count) + " bytes at page open");
        }
    }
    const bool clean = Table().StepClean();
    if (reRead) {
        std::optional<std::vector<uint8_t>> content = ContentOf(inst);
        inst.header = clean && content ? FieldsOf(*content) : HeaderFields{};
    }
    if (r != 0) {
        if (out != untouched) Fail("a failed page open stored a page");
        if (!Defined(r)) Fail("result " + std::to_string(r) + " is no defined code");
        if (clean) Fail("failed with " + std::to_string(r) + " though every call worked");
        return;
    }
    if (out == untouched || out == nullptr) {
        Fail("a page open gave 0 without a page");
        return;
    }
    // A new page starts from the default header, whatever the document's header was. This comes
    // after the header read back from the file, because it replaces that one as well, and before
    // the tags are compared.
    if (IsNewPageMode(mode)) inst.header = DefaultPageHeader();
    pages_.push_back(PageModel{out, i, 0});
    if (entries_.PageTags(out) == entries_.DocTags(inst.handle)) Fail("the page shares the document's tag set");
    CheckPageTags(out, inst.header);
}

// Picks a length, gives the driver a buffer with marked bytes behind it, and checks the stream
// calls, the memory, the bytes and the count, each as far as the step's faults allow.
void Sequence::PageRead(size_t p) {
    PageModel& page = pages_[p];
    InstanceModel& inst = instances_[page.instance];
    // Mostly the sequence's own piece size, as a host reads.
    const uint32_t length =
        random_.OneIn(2) ? chunk_
                         : random_.Pick<uint32_t>({0, 1, 2, 3, 19, 20, 21, random_.Below(5000) | 1, 4096, 65536,
                                                   random_.Below(70000), 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu});
    const std::optional<std::vector<uint8_t>> content = ContentOf(inst);
    // When the content cannot be had, the document is taken to be as large as the disk, so that
    // the buffer is big enough for whatever the stream may deliver.
    const size_t held = content ? content->size() : static_cast<size_t>(DISK_BYTES);
    const size_t available = held > static_cast<size_t>(page.position) ? held - page.position : 0;
    // Room for all the document holds from here, not for a length no host
    // could give memory for: no stream delivers more than the file holds.
    const size_t room = std::min<size_t>(length, available + 64);
    std::vector<uint8_t> buffer(room + GUARD, GUARD_BYTE);
    Begin("ZorAZUZPageRead(page %zu at %d, %u)", p, page.position, length);
    int32_t r = Traced(entries_.PageRead(page.page, buffer.data(), length));
    CheckOnlyCalls({Call::Seek, Call::Read});
    CheckHandles(inst, std::nullopt);
    for (const CallRecord& rec : Table().StepLog()) {
        if (rec.call != Call::Read) continue;
        if (static_cast<uint32_t>(rec.count) > length) {
            Fail("asked the stream for " + std::to_string(rec.count) + " bytes of a read of " + std::to_string(length));
        }
        // The driver reads straight into the host's buffer, possibly in pieces. The piece that
        // goes to buffer offset 100 must come from 100 bytes after the page's position, which
        // catches both a wrong seek and a wrong buffer advance.
        const ptrdiff_t offset = static_cast<const uint8_t*>(rec.buffer) - buffer.data();
        if (offset < 0 || static_cast<size_t>(offset) > room) {
            Fail("read into memory outside the host's buffer");
        } else if (rec.known && rec.at >= 0 && rec.at != page.position + offset) {
            Fail("read at offset " + std::to_string(rec.at) + " for the page's " +
                 std::to_string(page.position + offset));
        }
    }
    for (size_t g = room; g < buffer.size(); ++g) {
        if (buffer[g] != GUARD_BYTE) {
            Fail("wrote past the host's buffer");
            break;
        }
    }
    if (r >= 0) {
        if (static_cast<uint32_t>(r) > length) Fail("delivered " + std::to_string(r) + " of " + std::to_string(length));
        if (r > 0) {
            if (!inst.streamOpen) {
                Fail("delivered bytes without a stream");
            } else if (!content) {
                // A file held unshared by the driver is compared at its end.
            } else if (static_cast<size_t>(page.position) + r > content->size()) {
                Fail("delivered bytes past the document's end");
            } else if (std::memcmp(buffer.data(), content->data() + page.position, static_cast<size_t>(r)) != 0) {
                Fail("delivered bytes that are not the document's at " + std::to_string(page.position));
            }
        }
    } else if (r == -1) {
        const int32_t error = entries_.Error(inst.handle);
        // A result of -1 needs its reason in the last error: the end of the data or a failed seek.
        // If the stream itself returned -1 in this step, the driver may be passing that on, and
        // the last error is left alone.
        if (!StreamCode(-1) && error != ERR_END_OF_DATA && error != ERR_SEEK_FAILED) {
            Fail("-1 with last error " + std::to_string(error));
        }
    } else if (r != ERR_SHORT_READ && !StreamCode(r)) {
        Fail("result " + std::to_string(r) + " is no count, no -1, no short read and no stream's code");
    }
    // The count can be foretold only when no call failed, the driver's size is known, and the file
    // is at least that long. Another instance may have created the same file anew and made it
    // shorter, in which case the driver's size is out of date.
    if (Table().StepClean() && content && inst.sizeKnown && inst.fileSize >= 0 &&
        content->size() >= static_cast<size_t>(inst.fileSize)) {
        // With a size of 500, a read of 30 at 480 must give 20 and a read at 500 must give -1. The
        // minimum is taken on unsigned numbers, so a length of 0xFFFFFFFF counts as very large and
        // not as -1.
        const int32_t want = page.position >= inst.fileSize
                                 ? -1
                                 : static_cast<int32_t>(std::min<uint32_t>(length, inst.fileSize - page.position));
        if (r != want) Fail("gave " + std::to_string(r) + " where " + std::to_string(want) + " bytes remain to read");
        if (want == -1 && entries_.Error(inst.handle) != ERR_END_OF_DATA) Fail("at the end without ERR_END_OF_DATA");
    }
    if (r > 0) {
        page.position += r;
        ++activity.delivered;
    }
}

// The driver has two answers here: the full length, or -1 with a reason in the last error. A count
// in between is a failure even if the stream took only part of the bytes.
void Sequence::PageWrite(size_t p) {
    PageModel& page = pages_[p];
    InstanceModel& inst = instances_[page.instance];
    const int32_t length =
        random_.OneIn(2) ? static_cast<int32_t>(chunk_)
                         : random_.Pick<int32_t>({0, 1, 3, 19, 20, 21, static_cast<int32_t>(random_.Below(5000)), 32768,
                                                  150000, DISK_BYTES + 1, INT32_MAX, -1, INT32_MIN});
    std::vector<uint8_t> bytes;
    const uint8_t* data = HugeBuffer();
    if (length > 0 && length <= DISK_BYTES) {
        bytes = PageBytes(random_, page.position, static_cast<size_t>(length));
        data = bytes.data();
    }
    Begin("ZorAZUZPageWrite(page %zu at %d, %d)", p, page.position, length);
    int32_t r = Traced(entries_.PageWrite(page.page, data, length));
    CheckOnlyCalls({Call::Seek, Call::Write});
    CheckHandles(inst, std::nullopt);
    for (const CallRecord& rec : Table().StepLog()) {
        if (rec.call != Call::Write) continue;
        const ptrdiff_t offset = static_cast<const uint8_t*>(rec.buffer) - data;
        // The sum is made in 64 bits because the count may be close to INT32_MAX, where a 32-bit
        // sum would overflow.
        if (length < 0 || offset < 0 || offset + int64_t{rec.count} > length) {
            Fail("wrote " + std::to_string(rec.count) + " bytes from outside the host's buffer");
        } else if (rec.known && rec.at >= 0) {
            if (rec.at != page.position + offset) {
                Fail("wrote the host's bytes at " + std::to_string(rec.at) + " for the page's " +
                     std::to_string(page.position + offset));
            }
            // Follows the bytes that really moved in each call, so a write that fails halfway
            // still leaves the expected file equal to the real one.
            expected_.Overlay(rec.file, rec.at, data + offset, static_cast<size_t>(rec.moved));
        }
    }
    if (r == length && length >= 0) {
        if (length > 0 && !inst.streamOpen) {
            Fail("wrote without a stream");
        } else if (length > 0) {
            // The driver's success is a promise that the whole range is in the file. Entering it
            // in full here makes Finish find a piece that was reported as written but did not
            // arrive.
            expected_.Overlay(inst.file, page.position, data, static_cast<size_t>(length));
            ++activity.written;
            if (inst.sizeKnown) inst.fileSize = std::max(inst.fileSize, page.position + length);
        }
        page.position += length;
    } else if (r == -1) {
        const int32_t error = entries_.Error(inst.handle);
        // A negative length must be turned away as an invalid parameter. For other lengths the
        // reason is a failed seek, a failed write, or a code that the stream gave in this step.
        if (length < 0 ? error != ERR_INVALID_PARAMETER
                       : error != ERR_SEEK_FAILED && error != ERR_WRITE_FAILED && !StreamCode(error)) {
            Fail("-1 with last error " + std::to_string(error));
        }
    } else {
        Fail("gave " + std::to_string(r) + " for a write of " + std::to_string(length));
    }
    if (Table().StepClean() && length >= 0 && r != length) Fail("failed though every call worked");
}

// Must return 0 and put the page at the start even if its seek fails, so the position is set
// without a look at the log. The next read or write then has to begin at offset 0.
void Sequence::PageReset(size_t p) {
    PageModel& page = pages_[p];
    Begin("ZorAZUZPageReset(page %zu)", p);
    if (Traced(entries_.PageReset(page.page)) != 0) Fail("ZorAZUZPageReset did not give 0");
    CheckOnlyCalls({Call::Seek});
    CheckHandles(instances_[page.instance], std::nullopt);
    page.position = 0;
}

void Sequence::PageClose(size_t p) {
    // A copy and not a reference, as the element is erased at the end of this method.
    const PageModel page = pages_[p];
    InstanceModel& inst = instances_[page.instance];
    const PatchValues values = PatchValuesOf(page);
    Begin("ZorAZUZPageClose(page %zu)", p);
    const int32_t result = Traced(entries_.PageClose(page.page));
    // A patch that the stream could not be brought to, or did not take, is
    // the close's failure; nothing else is.
    if (result != 0 && (Table().StepClean() || (result != ERR_SEEK_FAILED && !StreamCode(result)))) {
        Fail("ZorAZUZPageClose gave " + std::to_string(result));
    }
    CheckOnlyCalls({Call::Seek, Call::Write});
    CheckHandles(inst, std::nullopt);
    CheckPatch(inst, {values});
    // Set even if nothing was written and even if the patch failed, since the driver counts a
    // closed page either way. It comes after CheckPatch and before the next page open, which
    // depends on it.
    inst.pageWritten = true;
    pages_.erase(pages_.begin() + static_cast<ptrdiff_t>(p));
}

void Sequence::ChangePageTags(size_t p) {
    KivtSet set = entries_.PageTags(pages_[p].page);
    // Width and length are listed twice, so half of the changes hit the two tags that the header
    // patch is made from. No note of the change is kept: PatchValuesOf reads the tags again just
    // before a close.
    const uint32_t number = random_.Pick<uint32_t>({256, 257, 256, 257, 258, 262, 274, 259});
    KivtTag tag = KivtTagSetFind(set, number);
    if (random_.OneIn(40)) {
        // Behind the driver's back: the page's close then finds it gone.
        Begin("page %zu tag set freed by the host", p);
        (void)KivtTagSetFree(set);
        return;
    }
    switch (random_.Below(4)) {
        case 0:
            Begin("page %zu tag %u as text", p, number);
            (void)KivtTagPutText(tag, "wide");
            break;
        case 1:
            Begin("page %zu tag %u hidden", p, number);
            (void)KivtTagSetInfo(tag, KIVT_INFO_HIDDEN, random_.Below(2));
            break;
        default: {
            uint32_t value = random_.Pick<uint32_t>({0, 1, 16, 1728, 2200, 0xFFFFFFFF, random_.Next()});
            Begin("page %zu tag %u = %u", p, number, value);
            (void)KivtTagPutValue(tag, value);
            break;
        }
    }
}

// The tag library is the reference. It is asked directly with the same arguments, and the driver
// must give the same result and leave the same 64 bytes, untouched ones included. The driver's one
// addition is that a hidden tag is refused, and then it must store nothing.
void Sequence::PageGetData(size_t p) {
    KivtSet set = entries_.PageTags(pages_[p].page);
    // One draw in eight is a random number instead of a tag, and the position may lie behind the
    // set's last tag, so handles that name nothing are tried as well.
    const KivtTag tag = random_.OneIn(8) ? random_.Next() : KivtTagSetItem(set, random_.Below(12));
    const uint32_t index = random_.Below(3), type = random_.Pick<uint32_t>({1, 2, 3, 4, 5, 7, 9, 12, 0, 99});
    const uint32_t count = random_.Below(4);
    uint8_t got[64], direct[64];
    std::memset(got, GUARD_BYTE, sizeof got);
    std::memset(direct, GUARD_BYTE, sizeof direct);
    // Stays 0 if the tag cannot be asked, so such a tag is not taken for hidden and the library's
    // own error is what the driver must return.
    uint32_t info = 0;
    (void)KivtTagGetInfo(tag, &info);
    const int32_t want =
        (info & KIVT_INFO_HIDDEN) ? ERR_TAG_DATA_UNAVAILABLE : KivtTagGetData(tag, index, type, count, direct);
    Begin("ZorAZUZPageGetData(page %zu, tag %#x, %u, type %u, %u)", p, tag, index, type, count);
    int32_t r = Traced(entries_.PageGetData(pages_[p].page, tag, index, type, count, got));
    if (r != want || std::memcmp(got, direct, sizeof got) != 0) {
        Fail("gave " + std::to_string(r) + " where the tag library gives " + std::to_string(want));
    }
    CheckOnlyCalls({});
}

// May run while a document is open. The open stream goes on working because each of the three
// tables leads to the same faulting functions; only the form in which names are passed can change.
void Sequence::RoundTrip(size_t i) {
    InstanceModel& inst = instances_[i];
    IOFuncs table{};
    switch (random_.Below(3)) {
        case 0:
            Begin("stream table of instance %zu fetched and installed again", i);
            (void)(random_.OneIn(2) ? entries_.GetIOFnsW(inst.handle, &table) : entries_.GetIOFns(inst.handle, &table));
            break;
        case 1: {
            // The same streams under names of the other form.
            Begin("stream table of instance %zu turned %s", i, inst.wideTable ? "narrow" : "UTF-16");
            uint32_t reserved[5];
            for (uint32_t& word : reserved) word = random_.OneIn(2) ? 0 : random_.Next();
            table = Table().Table(!inst.wideTable, reserved);
            break;
        }
        default: {
            size_t other = AnyInstance();
            Begin("stream table of instance %zu taken from instance %zu", i, other);
            (void)entries_.GetIOFnsW(instances_[other].handle, &table);
            break;
        }
    }
    // NewInstance replaced the built-in table on each instance that the model holds, so a foreign
    // table here is a failure. Returning also keeps it from being installed, where it would take
    // later stream calls out of the log.
    if (!Table().IsOurs(table)) {
        Fail("an instance handed out a stream table that was never installed");
        return;
    }
    // DocOpen uses this to decide whether the name should arrive through the narrow conversion.
    inst.wideTable = table.version == IO_VERSION_WIDE;
    int32_t r = random_.OneIn(2) ? entries_.SetIOFns(inst.handle, &table) : entries_.SetIOFnsW(inst.handle, &table);
    if (r != 0) Fail("installing a table gave " + std::to_string(r));
    CheckTables(inst.handle, table);
    CheckOnlyCalls({});
}

void Sequence::Catalogue() {
    // Both numbers are drawn before the branch, needed or not, so the branches that ignore them
    // still use up draws. The values reach past the valid range on purpose.
    const uint32_t sub = random_.Pick<uint32_t>({0, 1, 3, 4, 15, 16, KIVT_SELECT_NONE, random_.Next()});
    const uint32_t compression = random_.Pick<uint32_t>({0, 1, 2, KIVT_SELECT_NONE, random_.Next()});
    switch (random_.Below(4)) {
        case 0: {
            Begin("ZorAZUZGetName");
            char name[600];
            std::memset(name, GUARD_BYTE, sizeof name);
            if (entries_.GetName(name) != 0) Fail("ZorAZUZGetName did not give 0");
            // The room is far more than a name should need, so it is enough that the last byte is
            // untouched and the first is no NUL.
            if (static_cast<uint8_t>(name[sizeof name - 1]) != GUARD_BYTE || name[0] == '\0') Fail("the driver name");
            break;
        }
        case 1: {
            const uint32_t what = random_.Pick<uint32_t>({KIVT_COUNT_SUBFORMATS, KIVT_COUNT_COMPRESSIONS, 2});
            const bool withCount = random_.OneIn(2);
            Begin("ZorAZUZGetFormatCount(%u, %u, %s)", what, sub, withCount ? "count" : "null");
            // A start value that is no valid count, so an output the driver forgot to store shows.
            // On success it must equal the result, on failure it must be 0.
            uint16_t count = 0xBEEF;
            int32_t r = Traced(entries_.GetFormatCount(what, sub, withCount ? &count : nullptr));
            // Four subformats, and two compressions for each subformat from 0 to 3. A subformat of
            // 4 or more is out of range, and asking for something other than the two kinds is an
            // argument error.
            const int32_t want = what == KIVT_COUNT_SUBFORMATS ? 4
                                 : what == KIVT_COUNT_COMPRESSIONS ? (sub < 4 ? 2 : KIVT_ERR_RANGE)
                                                                   : KIVT_ERR_ARGUMENT;
            if (r != want) Fail("gave " + std::to_string(r) + " for " + std::to_string(want));
            if (withCount && count != (r >= 0 ? r : 0)) Fail("stored the count " + std::to_string(count));
            break;
        }
        default: {
            const bool wide = random_.OneIn(2);
            const uint32_t size = random_.Pick<uint32_t>({0, 1, 5, 64});
            const bool withDescription = random_.OneIn(2);
            Begin("ZorAZUZGetFormatName%s(%u, %u, %u)", wide ? "W" : "", sub, compression, size);
            wchar_t name[64 + GUARD];
            // The second element is a guard behind the first, which is the only one handed to the
            // driver.
            KivtFormatDescription description[2];
            std::memset(name, GUARD_BYTE, sizeof name);
            std::memset(description, GUARD_BYTE, sizeof description);
            // A null name is passed only with a size of 0, and then in half the cases, so a call
            // that asks for the description alone is covered too.
            const uint32_t nameWord = size == 0 && random_.OneIn(2) ? 0 : Word(name);
            const uint32_t descriptionWord = withDescription ? Word(description) : 0;
            int32_t r = Traced(wide ? entries_.GetFormatNameW(sub, compression, nameWord, size, descriptionWord)
                                    : entries_.GetFormatName(sub, compression, nameWord, size, descriptionWord));
            if (r < 0 && !IsTagCode(r) && !IsDriverCode(r)) Fail("result " + std::to_string(r) + " is no defined code");
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(name);
            // Size counts characters, so a wide call of size 5 may change 10 bytes and a narrow
            // one 5. The rest of the array must still hold the guard value.
            const size_t used = size * (wide ? sizeof(wchar_t) : 1);
            for (size_t b = used; b < sizeof name; ++b) {
                if (raw[b] != GUARD_BYTE) {
                    Fail("wrote past the name's room");
                    break;
                }
            }
            const uint8_t* after = reinterpret_cast<const uint8_t*>(&description[1]);
            for (size_t b = 0; b < sizeof description[1]; ++b) {
                if (after[b] != GUARD_BYTE) {
                    Fail("wrote past the description");
                    break;
                }
            }
            break;
        }
    }
    CheckOnlyCalls({});
}

void Sequence::LastError(size_t i) {
    Begin("ZorAZUZError(instance %zu)", i);
    const int32_t error = Traced(entries_.Error(instances_[i].handle));
    // The last error may stem from an earlier step, so the codes that the table returned in the
    // whole sequence are accepted here, not just those of this step.
    if (error != 0 && !IsDriverCode(error) && !IsTagCode(error) && !Table().ReturnedInSequence(error)) {
        Fail("last error " + std::to_string(error) + " is no defined code");
    }
}

// Frees the instances in random order, with their pages and documents still open, and then looks
// for what stayed behind. The live counts and the files can be compared only now, since until the
// last free the driver may still hold tags and patch headers.
void Sequence::Finish() {
    while (LiveInstances() > 0) {
        FreeInstance(AnyInstance());
        CollectBreaches();
    }
    Begin("end of sequence");
    if (size_t left = Table().CloseLeftovers(); left != 0) Fail(std::to_string(left) + " streams left open");
    LiveCounts now = LiveNow();
    if (!(now == live_)) {
        Fail("live tag sets " + std::to_string(live_.sets) + " -> " + std::to_string(now.sets) + ", tags " +
             std::to_string(live_.tags) + " -> " + std::to_string(now.tags));
    }
    for (const auto& [file, want] : expected_.Files()) {
        std::vector<uint8_t> got;
        if (!Backend()->Content(file, &got)) {
            Fail(Quoted(file) + " is gone");
            continue;
        }
        if (got == want) continue;
        // Finds the first byte that differs. If one file is merely longer, the position reported
        // is the length of the shorter one.
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        Fail(Quoted(file) + " holds " + std::to_string(got.size()) + " bytes where " +
             std::to_string(want.size()) + " were written; first difference at " + std::to_string(at));
    }
    CollectBreaches();
    // Nothing of this sequence stays for the next.
    for (const auto& [file, bytes] : expected_.Files()) Backend()->Remove(file);
}

// Draws weighted actions, then bends a draw that would mostly do nothing towards one that gets
// further, while leaving some pointless calls in, as a careless host makes them.
void Sequence::Run() {
    // How often each action comes, in the order of Action.
    static const uint32_t kWeights[ACTIONS] = {
        2, 1, 3, 2, 2, 8, 3, 1, 6, 25, 15, 3, 4, 2, 1, 2, 1, 1,
    };
    uint32_t total = 0;
    for (uint32_t w : kWeights) total += w;
    // Gives 20 to 149 turns. A turn may take more than one step, as a new instance is named in a
    // step of its own, so the step numbers in a report can run higher.
    const uint32_t stepsWanted = 20 + random_.Below(130);
    for (uint32_t s = 0; s < stepsWanted; ++s) {
        if (LiveInstances() == 0) {
            NewInstance();
            CollectBreaches();
            continue;
        }
        // The weights add up to 82 and are taken off the roll until it falls inside one. A roll of
        // 9 passes 2, 1, 3 and 2, leaving 1, which is below the next weight of 2 and gives
        // SET_OTHER_TAG.
        uint32_t roll = random_.Below(total);
        int action = 0;
        while (roll >= kWeights[action]) roll -= kWeights[action++];
        std::vector<size_t> withDocument, without;
        for (size_t n = 0; n < instances_.size(); ++n) {
            if (instances_[n].handle != nullptr) (instances_[n].streamOpen ? withDocument : without).push_back(n);
        }
        // Mostly an instance with a document for page work, one without for
        // an open; now and then any.
        size_t i = AnyInstance();
        if (action == DOC_OPEN) {
            // When each live instance holds a document, an open gives way to a close in one case
            // of three and to a page open in the others, so documents change over the sequence but
            // are also used.
            if (without.empty()) {
                action = random_.OneIn(3) ? DOC_CLOSE : PAGE_OPEN;
            } else {
                i = without[random_.Below(static_cast<uint32_t>(without.size()))];
            }
        }
        // Comes after the lines for DOC_OPEN, so that a page open which replaced an open is also
        // moved to an instance with a document. One in four keeps the random instance and may meet
        // one without.
        if (action == PAGE_OPEN && !withDocument.empty() && !random_.OneIn(4)) {
            i = withDocument[random_.Below(static_cast<uint32_t>(withDocument.size()))];
        }
        const bool pageAction = action >= PAGE_READ && action <= PAGE_GET_DATA;
        // Without a page there is nothing to act on. This also makes the draw of p below valid for
        // the page actions, as an empty list can no longer reach them.
        if (pageAction && pages_.empty()) action = PAGE_OPEN;
        const size_t p = pages_.empty() ? 0 : random_.Below(static_cast<uint32_t>(pages_.size()));
        // A host that has read a page to its end mostly starts it over.
        if (action == PAGE_READ && AtEnd(p) && random_.OneIn(2)) action = PAGE_RESET;
        switch (action) {
            case NEW_INSTANCE: LiveInstances() < MAX_INSTANCES ? NewInstance() : FreeInstance(i); break;
            case FREE_INSTANCE: FreeInstance(i); break;
            case SET_NAME: SetName(i); break;
            case SET_FLAGS: SetFlags(i); break;
            case SET_OTHER_TAG: SetOtherTag(i); break;
            case DOC_OPEN: DocOpen(i); break;
            case DOC_CLOSE: DocClose(i); break;
            case PAGE_COUNT: PageCount(i); break;
            // At the limit the oldest page of the instance is closed instead, which also brings
            // closes that are not in the reverse order of opening.
            case PAGE_OPEN: PagesOf(i).size() < MAX_PAGES ? PageOpen(i) : PageClose(PagesOf(i).front()); break;
            case PAGE_READ: PageRead(p); break;
            case PAGE_WRITE: PageWrite(p); break;
            case PAGE_RESET: PageReset(p); break;
            case PAGE_CLOSE: PageClose(p); break;
            case PAGE_TAGS: ChangePageTags(p); break;
            case PAGE_GET_DATA: PageGetData(p); break;
            case ROUND_TRIP: RoundTrip(i); break;
            case CATALOGUE: Catalogue(); break;
            default: LastError(i); break;
        }
        CollectBreaches();
    }
    Finish();
}

// An unset or empty variable gives the fallback. Text that is no decimal number gives 0, as
// strtoull does.
uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(RandomHosts, EverySequenceKeepsToTheModel) {
    DriverLibrary driver;
    ASSERT_TRUE(driver.Loaded());
    Entries entries(driver);
    // This instance exists only to show the built-in tables and is freed before the sequences
    // begin. The tables are needed first, because the built-in backend is made from them.
    JBIGInstance* first = nullptr;
    ASSERT_EQ(0, entries.New(&first));
    ASSERT_EQ(0, entries.GetIOFnsW(first, &entries.builtInWide));
    ASSERT_EQ(0, entries.GetIOFns(first, &entries.builtInNarrow));
    ASSERT_EQ(0, entries.Free(first));
    ASSERT_EQ(IO_VERSION_WIDE, entries.builtInWide.version);
    ASSERT_EQ(IO_VERSION_NARROW, entries.builtInNarrow.version);

    const char* one = std::getenv("KIV_FUZZ_SEED");
    const bool alone = one != nullptr && *one != '\0';
    const uint64_t start = alone ? std::strtoull(one, nullptr, 10)
                                 : EnvironmentNumber("KIV_FUZZ_START", DEFAULT_START);
    const uint64_t count = alone ? 1 : EnvironmentNumber("KIV_FUZZ_SEQUENCES", DEFAULT_SEQUENCES);

    // Both backends outlive the sequences, as the shared stream table keeps a pointer to the one
    // in use.
    MemoryDisk disk;
    BuiltInStreams builtIn(entries.builtInWide, entries.builtInNarrow);
    SetUnhandledExceptionFilter(&ReportCrash);
    // Must come before the thread starts, or the watchdog could find 0 and leave at once.
    running = 1;
    HANDLE watchdog = CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr);

    // The table's counters run on for the life of the process, so the summary prints the
    // difference from here.
    const uint64_t callsBefore = FaultingTable::Get().calls, faultsBefore = FaultingTable::Get().faults;
    const DWORD began = GetTickCount();
    uint64_t steps = 0;
    std::vector<std::string> shown;
    uint64_t failed = 0;
    for (uint64_t n = 0; n < count; ++n) {
        where.seed = start + n;
        where.step = 0;
        // Built after where is set and gone before the next round, so its files and instances do
        // not overlap with the next sequence's. A sequence run alone is also traced.
        Sequence sequence(entries, &disk, &builtIn, start + n, alone);
        sequence.Run();
        steps += sequence.steps;
        if (sequence.failures.empty()) continue;
        ++failed;
        if (shown.size() >= SEQUENCES_SHOWN) continue;
        std::string text = "sequence " + std::to_string(start + n) + " (run it alone: " + ReplayCommand(start + n) + "):";
        for (const std::string& f : sequence.failures) text += "\n    " + f;
        shown.push_back(text);
    }
    // The lower bound keeps the rate in the summary from dividing by 0 when a single sequence ends
    // within one clock tick.
    const double seconds = std::max(0.001, (GetTickCount() - began) / 1000.0);
    // Every sequence removed its files.
    (void)RemoveDirectoryW(LocalFolder().c_str());
    // The watchdog notices this after its current sleep, so the wait below takes up to about a
    // second. If the thread could not be created, the run merely had no hang report.
    running = 0;
    if (watchdog != nullptr) {
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
    }
    std::printf("random hosts: %llu sequences from seed %llu (KIV_FUZZ_START), %llu steps, %llu stream calls, "
                "%llu faults injected, %.1f s, %.0f sequences/s; %llu failed\n"
                "random hosts: %llu documents accepted, %llu created, %llu page reads delivered bytes, "
                "%llu page writes wrote bytes, %llu header patch writes\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(start),
                static_cast<unsigned long long>(steps),
                static_cast<unsigned long long>(FaultingTable::Get().calls - callsBefore),
                static_cast<unsigned long long>(FaultingTable::Get().faults - faultsBefore), seconds, count / seconds,
                static_cast<unsigned long long>(failed), static_cast<unsigned long long>(activity.opened),
                static_cast<unsigned long long>(activity.created), static_cast<unsigned long long>(activity.delivered),
                static_cast<unsigned long long>(activity.written), static_cast<unsigned long long>(activity.patched));
    // ADD_FAILURE does not stop the test, so the kept reports are all printed. The check on the
    // count then states the full number of failed sequences.
    for (const std::string& text : shown) ADD_FAILURE() << text;
    EXPECT_EQ(0u, failed);
}

}  // namespace
