// Every call that can fail, failed in turn. Each host scenario runs once to
// count the calls it makes to the stream table, to the tag library and to
// the system, then once for each of those calls with that call failing
// (and each read and write coming short, each write also finding the disk
// full): the steps must give the results the driver's rules give for that
// failure, every stream must be closed, every file handle and memory block
// given back and every tag set freed once the instance is, a created
// document's header fields must hold the host's bytes or the patch, and a
// document that is only read must not change. The document scenarios run
// twice: through the recording table, and through the built-in stream
// functions on a file in a scratch folder, where the system's file calls
// are reached. Runs beside the fault-injecting build of the tag library.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../catalogue/version_gate.h"
#include "../../toolkit/kivtiffn/kivtiffn_faults.h"
#include "../driver/document_fixture.h"
#include "../stream/stream_fixture.h"
#include "../support/import_hook.h"
#include "../support/system_calls.h"

namespace {

using recio::Call;
using recio::RecordingIO;

// What an injected failure returns: a stream code the driver has no name
// for, so that passing it on unchanged shows; the tag library's own.
constexpr int32_t STREAM_FAULT = -7777;
constexpr int32_t TAG_FAULT = KIVT_ERR_FAULT;

const char* const kTagOperations[] = {
    "KivtTagNew",     "KivtTagGetNumber", "KivtTagGetType", "KivtTagSetCount",  "KivtTagSetItem",
    "KivtTagPutText", "KivtTagPutTextW",  "KivtTagSetInfo", "KivtTagGetInfo",   "KivtTagGetCount",
    "KivtTagGetData", "KivtTagGetValue",  "KivtTagPutData", "KivtTagPutValue",  "KivtTagSetNew",
    "KivtTagSetFree", "KivtTagSetFind",   "KivtTagSetAdd",  "KivtTagUnicodeGetCount",
};
constexpr size_t TAG_OPERATIONS = sizeof kTagOperations / sizeof kTagOperations[0];

// ---- The tag library's catalogue operations, counted and failed here ----

// The catalogue's code is linked into this program and reaches the tag
// library through its imports (and GetProcAddress for the wide names), so
// the hooks below stand between them.
enum CatalogueOp { COUNT_PROC, NAME_PROC, NAME_PROC_W, CATALOGUE_OPS };
const char* const kCatalogueOps[] = {"GetFormatCountProc", "GetFormatNameProc", "GetFormatNameProcExW"};

struct CatalogueCalls {
    int calls[CATALOGUE_OPS] = {};
    int failOp = -1;  // the operation whose call failNth fails, or -1
    int failNth = 0;
    decltype(&GetFormatCountProc) countProc = nullptr;
    decltype(&GetFormatNameProc) nameProc = nullptr;
    decltype(&GetFormatNameProcExW) nameProcW = nullptr;
    FARPROC(WINAPI* getProcAddress)(HMODULE, LPCSTR) = nullptr;

    bool Fails(CatalogueOp op) { return ++calls[op] == failNth && failOp == op; }
};
CatalogueCalls catalogueCalls;

int32_t KIVAPI CountedCountProc(uint32_t what, uint32_t subFormat, uint16_t* count, uint32_t revision,
                                const KivtCatalogue* catalogue) {
    if (catalogueCalls.Fails(COUNT_PROC)) return TAG_FAULT;
    return catalogueCalls.countProc(what, subFormat, count, revision, catalogue);
}

int32_t KIVAPI CountedNameProc(uint32_t subFormat, uint32_t compression, char* name, uint32_t nameSize,
                               KivtFormatDescription* description, uint32_t revision,
                               const KivtCatalogue* catalogue, KivtDescribeProc describe) {
    if (catalogueCalls.Fails(NAME_PROC)) return TAG_FAULT;
    return catalogueCalls.nameProc(subFormat, compression, name, nameSize, description, revision, catalogue,
                                   describe);
}

int32_t KIVAPI CountedNameProcW(uint32_t subFormat, uint32_t compression, wchar_t* name, uint32_t nameSize,
                                KivtFormatDescription* description, uint32_t revision,
                                const KivtCatalogue* catalogue, KivtDescribeProc describe, uint32_t textForm) {
    if (catalogueCalls.Fails(NAME_PROC_W)) return TAG_FAULT;
    return catalogueCalls.nameProcW(subFormat, compression, name, nameSize, description, revision, catalogue,
                                    describe, textForm);
}

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC found = catalogueCalls.getProcAddress(module, name);
    if (found == nullptr || HIWORD(reinterpret_cast<uintptr_t>(name)) == 0 ||
        std::strcmp(name, "GetFormatNameProcExW") != 0) {
        return found;
    }
    catalogueCalls.nameProcW = reinterpret_cast<decltype(&GetFormatNameProcExW)>(reinterpret_cast<void*>(found));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&CountedNameProcW));
}

// ---- One injected fault, and where the counting run met its call -------

enum class Source { STREAM, TAG, CATALOGUE, SYSTEM };

// How the call is failed: it fails, it moves only half of what was asked
// (a stream Read, ReadFile, WriteFile), or a WriteFile finds the disk full.
enum How { FAILS, SHORT, DISK_FULL };

struct Fault {
    Source source = Source::STREAM;
    std::string op;        // the call's kind: "Read", "KivtTagSetAdd", "GetFormatNameProc", "WriteFile"
    int nth = 0;           // STREAM: its index in the whole log; else its number among calls of op
    How how = FAILS;
    std::string step;      // the step of the scenario during which it was made
    int nthInStep = 0;     // its number among the calls of op within that step
    int32_t count = 0;     // STREAM: the count it asked for
    SysCall sysCall = SysCall::CreateFileW;  // SYSTEM: the call
    DWORD error = 0;       // SYSTEM: the last error it fails with

    std::string Id() const {
        std::string id = step + ":" + op + "#" + std::to_string(nthInStep);
        if (how == SHORT) id += "(short)";
        if (how == DISK_FULL) id += "(disk full)";
        return id;
    }
};

// Where each step's calls begin and end in the counting run.
struct StepSpan {
    std::string name;
    size_t streamBegin = 0, streamEnd = 0;
    int tagBegin[TAG_OPERATIONS] = {}, tagEnd[TAG_OPERATIONS] = {};
    int catalogueBegin[CATALOGUE_OPS] = {}, catalogueEnd[CATALOGUE_OPS] = {};
    int sysBegin[SYS_CALLS] = {}, sysEnd[SYS_CALLS] = {};
};

// Where a document scenario's file lives: served by the recording table, or
// a file in a scratch folder that the built-in stream functions reach.
class Medium {
public:
    explicit Medium(const std::wstring& path) : path_(path) {}
    Medium() = default;

    bool Local() const { return !path_.empty(); }

    // The file as a run starts: this document, or none.
    void Prepare(const std::vector<uint8_t>* document) const {
        if (!Local()) {
            RecordingIO& io = RecordingIO::Get();
            io.file = document != nullptr ? *document : std::vector<uint8_t>();
            io.exists = document != nullptr;
            return;
        }
        if (document != nullptr) {
            EXPECT_TRUE(streamtest::WriteWholeFile(path_, *document));
        } else if (streamtest::FileExists(path_)) {
            EXPECT_TRUE(DeleteFileW(path_.c_str()));
        }
    }

    void Install(JBIGInstance* instance) const {
        if (Local()) {
            doctest::PutFileName(instance, std::string(path_.begin(), path_.end()).c_str());
            return;
        }
        doctest::PutFileName(instance, "doc.jbg");
        IOFuncs table = RecordingIO::Get().Table();
        ZorAZUZSetIOFns(instance, &table);
    }

    std::vector<uint8_t> Contents() const {
        return Local() ? streamtest::ReadWholeFile(path_) : RecordingIO::Get().file;
    }

private:
    std::wstring path_;  // the scratch file; empty: the recording table
};

// The scenario's side of a run: steps are the driver's entry points, each
// noted in the trace as "Step=result" (with "/lastError" after a failure).
// The system calls are taken only while a step runs: what the host does
// between steps is its own.
class Host {
public:
    Host(KivtFaults& faults, SystemCalls& sys, const Medium& medium, bool counting)
        : medium(medium), sys(sys), faults_(faults), counting_(counting) {}

    int32_t Step(const std::string& name, const std::function<int32_t()>& body) {
        StepSpan span;
        span.name = name;
        if (counting_) Snapshot(span.streamBegin, span.tagBegin, span.catalogueBegin, span.sysBegin);
        sys.Arm(true);
        int32_t result = body();
        sys.Arm(false);
        if (counting_) {
            Snapshot(span.streamEnd, span.tagEnd, span.catalogueEnd, span.sysEnd);
            spans.push_back(span);
        }
        return result;
    }

    void Note(const std::string& name, int32_t result, const JBIGInstance* instance = nullptr) {
        if (!trace.empty()) trace += ' ';
        trace += name + "=" + std::to_string(result);
        if (result < 0 && instance != nullptr) trace += "/" + std::to_string(instance->lastError);
    }

    const Medium& medium;
    SystemCalls& sys;
    std::string trace;
    std::vector<StepSpan> spans;
    std::vector<uint8_t> delivered[2];  // bytes the host read, per page
    std::vector<uint8_t> written;       // bytes the host wrote successfully
    std::vector<uint8_t> refused;       // the bytes of the write that failed

private:
    void Snapshot(size_t& stream, int (&tags)[TAG_OPERATIONS], int (&catalogue)[CATALOGUE_OPS],
                  int (&system)[SYS_CALLS]) {
        stream = RecordingIO::Get().log.size();
        for (size_t i = 0; i < TAG_OPERATIONS; ++i) tags[i] = faults_.calls(kTagOperations[i]);
        for (int i = 0; i < CATALOGUE_OPS; ++i) catalogue[i] = catalogueCalls.calls[i];
        for (int i = 0; i < SYS_CALLS; ++i) system[i] = sys.Calls(static_cast<SysCall>(i));
    }

    KivtFaults& faults_;
    bool counting_;
};

// ---- Scenarios ----------------------------------------------------------

// A 120-byte document: its header and 100 bytes of page data.
std::vector<uint8_t> ExistingDocument() {
    doctest::HeaderFields fields;
    fields.xd = 640, fields.yd = 480, fields.l0 = 16;
    return doctest::Document(fields, 100);
}

// The host's own stream for a new page, with its header's size fields left
// at values the patch must replace.
std::vector<uint8_t> HostStream() {
    doctest::HeaderFields fields;
    fields.xd = 0xFFFFFFFF, fields.yd = 0xEEEEEEEE;
    return doctest::Document(fields, 100);
}

constexpr uint32_t PATCH_WIDTH = 640;
constexpr uint32_t PATCH_LENGTH = 480;

// Reads one page in pieces until the end of the data; false when a read
// fails otherwise.
bool ReadPiece(Host& host, JBIGInstance* instance, JBIGPage* page, const std::string& name, int which) {
    uint8_t buffer[50];
    int32_t got = host.Step(name, [&] { return ZorAZUZPageRead(page, buffer, which == 0 ? 50 : 30); });
    host.Note(name, got, instance);
    if (got > 0) host.delivered[which].insert(host.delivered[which].end(), buffer, buffer + got);
    return got >= 0;
}

void ScenarioReadWhole(Host& host) {
    const std::vector<uint8_t> document = ExistingDocument();
    host.medium.Prepare(&document);
    JBIGInstance* instance = nullptr;
    int32_t result = host.Step("New", [&] { return ZorAZUZNew(&instance); });
    host.Note("New", result);
    if (result != 0) return;
    host.medium.Install(instance);
    doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, 0);  // read only, never create

    bool going = true;
    auto step = [&](const std::string& name, const std::function<int32_t()>& body) {
        if (!going) return;
        int32_t r = host.Step(name, body);
        host.Note(name, r, instance);
        going = r >= 0;
    };
    JBIGPage* page = nullptr;
    step("DocOpen", [&] { return ZorAZUZDocOpen(instance); });
    step("PageOpen", [&] { return ZorAZUZPageOpen(instance, &page, 0, 0); });
    for (int piece = 1; going; ++piece) {
        going = ReadPiece(host, instance, page, "Read" + std::to_string(piece), 0);
        if (!going && instance->lastError == ERR_END_OF_DATA && host.delivered[0].size() == document.size()) {
            going = true;
            break;
        }
    }
    step("PageClose", [&] { return ZorAZUZPageClose(page); });
    step("DocClose", [&] { return ZorAZUZDocClose(instance); });
    host.Note("Free", host.Step("Free", [&] { return ZorAZUZFree(instance); }));
}

void ScenarioCreate(Host& host) {
    host.medium.Prepare(nullptr);
    JBIGInstance* instance = nullptr;
    int32_t result = host.Step("New", [&] { return ZorAZUZNew(&instance); });
    host.Note("New", result);
    if (result != 0) return;
    host.medium.Install(instance);

    bool going = true;
    auto step = [&](const std::string& name, const std::function<int32_t()>& body) {
        if (!going) return;
        int32_t r = host.Step(name, body);
        host.Note(name, r, instance);
        going = r >= 0;
    };
    JBIGPage* page = nullptr;
    step("DocOpen", [&] { return ZorAZUZDocOpen(instance); });
    step("PageOpen", [&] { return ZorAZUZPageOpen(instance, &page, 0, 1); });
    if (going) {
        // The host describes its page; a tag the open could not add is not there.
        KivtSet tags = doctest::PageTags(page);
        (void)KivtTagPutValue(KivtTagSetFind(tags, 256), PATCH_WIDTH);
        (void)KivtTagPutValue(KivtTagSetFind(tags, 257), PATCH_LENGTH);
    }
    const std::vector<uint8_t> data = HostStream();
    const int32_t pieces[] = {50, 50, 20};
    int32_t offset = 0;
    for (int i = 0; i < 3 && going; ++i) {
        step("Write" + std::to_string(i + 1),
             [&] { return ZorAZUZPageWrite(page, data.data() + offset, pieces[i]); });
        std::vector<uint8_t>& kept = going ? host.written : host.refused;
        kept.insert(kept.end(), data.begin() + offset, data.begin() + offset + pieces[i]);
        if (going) offset += pieces[i];
    }
    step("PageClose", [&] { return ZorAZUZPageClose(page); });
    step("DocClose", [&] { return ZorAZUZDocClose(instance); });
    host.Note("Free", host.Step("Free", [&] { return ZorAZUZFree(instance); }));
}

void ScenarioPageTwice(Host& host) {
    const std::vector<uint8_t> document = ExistingDocument();
    host.medium.Prepare(&document);
    JBIGInstance* instance = nullptr;
    int32_t result = host.Step("New", [&] { return ZorAZUZNew(&instance); });
    host.Note("New", result);
    if (result != 0) return;
    host.medium.Install(instance);
    doctest::PutDocumentValue(instance, TAG_OPEN_FLAGS, 0);

    bool going = true;
    auto step = [&](const std::string& name, const std::function<int32_t()>& body) {
        if (!going) return;
        int32_t r = host.Step(name, body);
        host.Note(name, r, instance);
        going = r >= 0;
    };
    JBIGPage* pages[2] = {nullptr, nullptr};
    step("DocOpen", [&] { return ZorAZUZDocOpen(instance); });
    step("PageOpenA", [&] { return ZorAZUZPageOpen(instance, &pages[0], 0, 0); });
    step("PageOpenB", [&] { return ZorAZUZPageOpen(instance, &pages[1], 1, 0); });
    // 30 bytes from A, then 30 from B, each read moving the shared stream.
    const int rounds = static_cast<int>(document.size()) / 30 + 1;
    for (int round = 1; round <= rounds && going; ++round) {
        for (int which = 0; which < 2 && going; ++which) {
            std::string name = std::string(which == 0 ? "A" : "B") + std::to_string(round);
            uint8_t buffer[30];
            int32_t got = host.Step(name, [&] { return ZorAZUZPageRead(pages[which], buffer, 30); });
            host.Note(name, got, instance);
            if (got > 0) host.delivered[which].insert(host.delivered[which].end(), buffer, buffer + got);
            bool atEnd = round == rounds && got == -1 && instance->lastError == ERR_END_OF_DATA;
            going = got >= 0 || atEnd;
        }
    }
    step("PageCloseB", [&] { return ZorAZUZPageClose(pages[1]); });
    step("PageCloseA", [&] { return ZorAZUZPageClose(pages[0]); });
    step("DocClose", [&] { return ZorAZUZDocClose(instance); });
    host.Note("Free", host.Step("Free", [&] { return ZorAZUZFree(instance); }));
}

// The catalogue queries are independent of one another: the host asks each.
// Each run starts as a process's first catalogue call does, reading the tag
// library's version; the warning boxes shown are noted at the end.
void ScenarioCatalogue(Host& host) {
    cachedHostVersion.store(HostVersion{-1, -1});
    char name[64] = {};
    host.Note("GetName", host.Step("GetName", [&] { return ZorAZUZGetName(name); }));
    uint16_t count = 0;
    auto counted = [&](const char* step, uint32_t what) {
        count = 0xFFFF;
        int32_t r = host.Step(step, [&] { return ZorAZUZGetFormatCount(what, 0, &count); });
        host.Note(step, r);
        host.Note(std::string(step) + ".count", count);
    };
    counted("SubFormats", KIVT_COUNT_SUBFORMATS);
    counted("Compressions", KIVT_COUNT_COMPRESSIONS);
    char text[64];
    KivtFormatDescription description;
    auto address = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    host.Note("Name", host.Step("Name", [&] {
        return ZorAZUZGetFormatName(3, 1, address(text), sizeof text, address(&description));
    }));
    wchar_t wide[64];
    host.Note("NameW", host.Step("NameW", [&] {
        return ZorAZUZGetFormatNameW(3, 1, address(wide), 64, address(&description));
    }));
    host.Note("Boxes", host.sys.Boxes());
}

// ---- What the driver's rules give for each failure -----------------------

// The first row whose step (a trailing '*' matches any ending), call, range
// of numbers within the step and way of failing take the fault decides. The
// outcome is "ok" (every step as in the run without a fault) or
// "Step=result[/last error]": the steps before it as without a fault, that
// one so, then only the instance's release, except in the catalogue, whose
// other queries stand. "$" stands for the step's name. For a created
// document, `patch` names the header fields the patch must hold ("W" width,
// "L" length); the others must hold the host's own bytes. Rows for
// the recording table name its calls (Open, Seek); rows for a local file
// name the system's (CreateFileW, SetFilePointer).
struct Expectation {
    const char* step;
    const char* op;
    int from, to;
    How how;
    const char* outcome;
    const char* patch;
};

bool StepMatches(const std::string& pattern, const std::string& step) {
    if (!pattern.empty() && pattern.back() == '*') return step.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == step;
}

// Stream calls of the opening of an existing document: Open, Seek to the
// end, Seek to the start, Read of the header, Seek back to the start; and
// the system calls they come to on a local file.
const Expectation kExistingOpen[] = {
    {"DocOpen", "Open", 1, 1, FAILS, "DocOpen=-7777/-7777", ""},
    // The size is unknown, which lets the header decide; the page's data then
    // ends before it begins.
    {"DocOpen", "Seek", 1, 1, FAILS, "#first-read=-1/-4522", ""},
    // The stream stays at the end: the header read gets nothing.
    {"DocOpen", "Seek", 2, 2, FAILS, "DocOpen=-4415/-4415", ""},
    {"DocOpen", "Read", 1, 1, FAILS, "DocOpen=-7777/-7777", ""},
    {"DocOpen", "Read", 1, 1, SHORT, "DocOpen=-4415/-4415", ""},
    // The final rewind is not checked; the page open rewinds again.
    {"DocOpen", "Seek", 3, 3, FAILS, "ok", ""},
    {"DocClose", "Close", 1, 1, FAILS, "ok", ""},
    // The same on a local file: the stream object (the mapping lists the
    // system's ERROR_NOT_ENOUGH_MEMORY), the file, the seeks (one system
    // call each) and the header read, whose unlisted error gives the read's
    // own code.
    {"DocOpen", "LocalAlloc", 1, 1, FAILS, "DocOpen=-4523/-4523", ""},
    {"DocOpen", "CreateFileW", 1, 1, FAILS, "DocOpen=-4515/-4515", ""},
    {"DocOpen", "SetFilePointer", 1, 1, FAILS, "#first-read=-1/-4522", ""},
    {"DocOpen", "SetFilePointer", 2, 2, FAILS, "DocOpen=-4415/-4415", ""},
    {"DocOpen", "ReadFile", 1, 1, FAILS, "DocOpen=-4546/-4546", ""},
    {"DocOpen", "ReadFile", 1, 1, SHORT, "DocOpen=-4415/-4415", ""},
    {"DocOpen", "SetFilePointer", 3, 3, FAILS, "ok", ""},
    // The stream of a file that will not close keeps its object: the rules
    // ignore the close.
    {"DocClose", "CloseHandle", 1, 1, FAILS, "ok", ""},
};

// The narrow file name made UTF-16 when the parameters are read: its size
// asked, a block taken and locked, the text converted into it.
const Expectation kNameConversion[] = {
    {"DocOpen", "MultiByteToWideChar", 1, 2, FAILS, "DocOpen=-4500/-4500", ""},
    {"DocOpen", "GlobalAlloc", 1, 1, FAILS, "DocOpen=-4500/-4500", ""},
    {"DocOpen", "GlobalLock", 1, 1, FAILS, "DocOpen=-4500/-4500", ""},
};

// Reading page data: a failing Read is returned as it came (on a local file,
// the read's own code for an unlisted error), a short one is -4415, neither
// recorded; a stream that cannot be brought to the page's offset is -1 with
// -4517.
const Expectation kPageReads[] = {
    {"*", "Read", 1, 1, FAILS, "$=-7777/0", ""},
    {"*", "Read", 1, 1, SHORT, "$=-4415/0", ""},
    {"*", "Seek", 1, 1, FAILS, "$=-1/-4517", ""},
    {"*", "ReadFile", 1, 1, FAILS, "$=-4546/0", ""},
    {"*", "ReadFile", 1, 1, SHORT, "$=-4415/0", ""},
    {"*", "SetFilePointer", 1, 1, FAILS, "$=-1/-4517", ""},
};

// The records of the instance and of a page, which no document can do
// without.
const Expectation kRecords[] = {
    {"New", "LocalAlloc", 1, 1, FAILS, "New=-4500", ""},
    {"PageOpen*", "LocalAlloc", 1, 1, FAILS, "$=-4500/-4500", ""},
};

// Tag library calls of ZorAZUZNew, for a host that sets the open flags
// itself (read scenarios) or keeps the defaults (the created document).
std::vector<Expectation> NewTagCalls(bool hostSetsFlags) {
    std::vector<Expectation> rows = {
        {"New", "KivtTagSetNew", 1, 1, FAILS, "New=-7099", ""},
        // A tag that was not made is no tag to the set.
        {"New", "KivtTagNew", 1, 5, FAILS, "New=-7001", ""},
        {"New", "KivtTagSetAdd", 1, 5, FAILS, "New=-7099", ""},
        // A default that was not given leaves its tag without a value, which
        // the open cannot read.
        {"New", "KivtTagSetFind", 1, 3, FAILS, "DocOpen=-7005/-7005", ""},
        {"New", "KivtTagPutValue", 1, 3, FAILS, "DocOpen=-7005/-7005", ""},
    };
    const char* flags = hostSetsFlags ? "ok" : "DocOpen=-7005/-7005";
    const char* patch = hostSetsFlags ? "WL" : "";
    rows.push_back({"New", "KivtTagSetFind", 4, 4, FAILS, flags, patch});
    rows.push_back({"New", "KivtTagPutValue", 4, 4, FAILS, flags, patch});
    return rows;
}

// Tag library calls of the opening of an existing document without
// OPEN_CREATE: the veto tag, the five parameters (the name's tag is found,
// its information, count and data read, then four tags found and read),
// then the format id set.
const Expectation kExistingOpenTags[] = {
    {"DocOpen", "KivtTagSetFind", 1, 1, FAILS, "ok", ""},
    {"DocOpen", "KivtTagGetValue", 1, 1, FAILS, "ok", ""},
    {"DocOpen", "KivtTagSetFind", 2, 6, FAILS, "DocOpen=-4502/-4502", ""},
    {"DocOpen", "KivtTagGetInfo", 1, 1, FAILS, "DocOpen=-7099/-7099", ""},
    {"DocOpen", "KivtTagGetCount", 1, 1, FAILS, "DocOpen=-7099/-7099", ""},
    {"DocOpen", "KivtTagGetData", 1, 1, FAILS, "DocOpen=-7099/-7099", ""},
    {"DocOpen", "KivtTagGetValue", 2, 5, FAILS, "DocOpen=-7099/-7099", ""},
    {"DocOpen", "KivtTagSetFind", 7, 7, FAILS, "ok", ""},
    {"DocOpen", "KivtTagPutValue", 1, 1, FAILS, "ok", ""},
};

// Tag library calls of a page open: the set, then per tag (in the order
// PhotometricInterpretation, BitsPerSample, XResolution, YResolution,
// SamplesPerPixel, ImageWidth, ImageLength, Orientation, Compression) the
// tag made and added, and its value set. A failed add of the first six ends
// their chain, one of ImageLength is ignored, one of the last two fails the
// open; a tag that was not made fails its add.
const Expectation kPageOpenTags[] = {
    {"PageOpen*", "KivtTagSetNew", 1, 1, FAILS, "$=-7099/-7099", ""},
    {"PageOpen*", "KivtTagNew", 1, 6, FAILS, "ok", "L"},
    {"PageOpen*", "KivtTagNew", 7, 7, FAILS, "ok", "W"},
    {"PageOpen*", "KivtTagNew", 8, 9, FAILS, "$=-7001/-7001", ""},
    {"PageOpen*", "KivtTagSetAdd", 1, 6, FAILS, "ok", "L"},
    {"PageOpen*", "KivtTagSetAdd", 7, 7, FAILS, "ok", "W"},
    {"PageOpen*", "KivtTagSetAdd", 8, 9, FAILS, "$=-7099/-7099", ""},
    {"PageOpen*", "KivtTagPutValue", 1, 7, FAILS, "ok", "WL"},
    {"PageOpen*", "KivtTagPutData", 1, 2, FAILS, "ok", "WL"},
};

// A tag set that cannot be freed stays; the rest of the release goes on.
const Expectation kReleaseTags[] = {
    {"PageClose*", "KivtTagSetFree", 1, 1, FAILS, "ok", "WL"},
    {"Free", "KivtTagSetFree", 1, 1, FAILS, "ok", "WL"},
};

std::vector<Expectation> ReadExpectations(const char* firstRead) {
    std::vector<Expectation> rows(std::begin(kExistingOpen), std::end(kExistingOpen));
    for (Expectation& row : rows) {
        if (std::strcmp(row.outcome, "#first-read=-1/-4522") == 0) row.outcome = firstRead;
    }
    rows.insert(rows.end(), std::begin(kNameConversion), std::end(kNameConversion));
    rows.insert(rows.end(), std::begin(kPageReads), std::end(kPageReads));
    rows.insert(rows.end(), std::begin(kRecords), std::end(kRecords));
    std::vector<Expectation> tags = NewTagCalls(true);
    rows.insert(rows.end(), tags.begin(), tags.end());
    rows.insert(rows.end(), std::begin(kExistingOpenTags), std::end(kExistingOpenTags));
    rows.insert(rows.end(), std::begin(kPageOpenTags), std::end(kPageOpenTags));
    rows.insert(rows.end(), std::begin(kReleaseTags), std::end(kReleaseTags));
    return rows;
}

std::vector<Expectation> CreateExpectations() {
    std::vector<Expectation> rows = {
        // The open fails anyway: with OPEN_CREATE any code leads to creation.
        {"DocOpen", "Open", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "Create", 1, 1, FAILS, "DocOpen=-7777/-7777", ""},
        // A failed write is -1 with the Write's code; the page closes with
        // the instance and patches the header all the same.
        {"Write*", "Write", 1, 1, FAILS, "$=-1/-7777", "WL"},
        // The patch: seek to 4, width and length in one write. A stream
        // that cannot be brought there or take the write fails the close,
        // and the header keeps the host's bytes; a tag without a value
        // leaves its field to the host, and the write covers the other.
        {"PageClose", "Seek", 1, 1, FAILS, "PageClose=-4517/-4517", ""},
        {"PageClose", "Write", 1, 1, FAILS, "PageClose=-7777/-7777", ""},
        {"PageClose", "KivtTagGetValue", 1, 1, FAILS, "ok", "L"},
        {"PageClose", "KivtTagGetValue", 2, 2, FAILS, "ok", "W"},
        {"DocClose", "Close", 1, 1, FAILS, "ok", "WL"},
        // Parameters are read twice: a first reading that fails counts as a
        // failed open, so the second decides.
        {"DocOpen", "KivtTagSetFind", 1, 6, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagGetValue", 1, 5, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagGetInfo", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagGetCount", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagGetData", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagSetFind", 7, 11, FAILS, "DocOpen=-4502/-4502", ""},
        {"DocOpen", "KivtTagGetInfo", 2, 2, FAILS, "DocOpen=-7099/-7099", ""},
        {"DocOpen", "KivtTagGetCount", 2, 2, FAILS, "DocOpen=-7099/-7099", ""},
        {"DocOpen", "KivtTagGetData", 2, 2, FAILS, "DocOpen=-7099/-7099", ""},
        {"DocOpen", "KivtTagGetValue", 6, 9, FAILS, "DocOpen=-7099/-7099", ""},
        {"DocOpen", "KivtTagSetFind", 12, 12, FAILS, "ok", "WL"},
        {"DocOpen", "KivtTagPutValue", 1, 1, FAILS, "ok", "WL"},
        // On a local file: the open's stream object and file (it fails
        // anyway), then the create's; the name converted at each reading.
        {"DocOpen", "LocalAlloc", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "CreateFileW", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "LocalAlloc", 2, 2, FAILS, "DocOpen=-4523/-4523", ""},
        {"DocOpen", "CreateFileW", 2, 2, FAILS, "DocOpen=-4508/-4508", ""},
        {"DocOpen", "MultiByteToWideChar", 1, 2, FAILS, "ok", "WL"},
        {"DocOpen", "GlobalAlloc", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "GlobalLock", 1, 1, FAILS, "ok", "WL"},
        {"DocOpen", "MultiByteToWideChar", 3, 4, FAILS, "DocOpen=-4500/-4500", ""},
        {"DocOpen", "GlobalAlloc", 2, 2, FAILS, "DocOpen=-4500/-4500", ""},
        {"DocOpen", "GlobalLock", 2, 2, FAILS, "DocOpen=-4500/-4500", ""},
        // A write whose position cannot be read, that fails, finds the disk
        // full or stops short is -1 with the stream's code; what a short
        // write wrote stays in the file.
        {"Write*", "SetFilePointer", 1, 1, FAILS, "$=-1/-4517", "WL"},
        {"Write*", "WriteFile", 1, 1, FAILS, "$=-1/-4505", "WL"},
        {"Write*", "WriteFile", 1, 1, DISK_FULL, "$=-1/-4509", "WL"},
        {"Write*", "WriteFile", 1, 1, SHORT, "$=-1/-4509", "WL"},
        // The patch on a local file, as on the table; a patch write cut
        // short leaves the half it wrote, the width, and fails the close:
        // the host learns that the header is incomplete.
        {"PageClose", "SetFilePointer", 1, 1, FAILS, "PageClose=-4517/-4517", ""},
        {"PageClose", "WriteFile", 1, 1, FAILS, "PageClose=-4505/-4505", ""},
        {"PageClose", "WriteFile", 1, 1, DISK_FULL, "PageClose=-4509/-4509", ""},
        {"PageClose", "WriteFile", 1, 1, SHORT, "PageClose=-4509/-4509", "W"},
        {"DocClose", "CloseHandle", 1, 1, FAILS, "ok", "WL"},
    };
    rows.insert(rows.end(), std::begin(kRecords), std::end(kRecords));
    std::vector<Expectation> tags = NewTagCalls(false);
    rows.insert(rows.end(), tags.begin(), tags.end());
    rows.insert(rows.end(), std::begin(kPageOpenTags), std::end(kPageOpenTags));
    rows.insert(rows.end(), std::begin(kReleaseTags), std::end(kReleaseTags));
    return rows;
}

const Expectation kCatalogueExpectations[] = {
    // The count is cleared before the tag library is asked.
    {"*", "GetFormatCountProc", 1, 1, FAILS, "$=-7099 $.count=0", ""},
    {"*", "GetFormatNameProc", 1, 1, FAILS, "$=-7099", ""},
    {"*", "GetFormatNameProcExW", 1, 1, FAILS, "$=-7099", ""},
    // The first gate reads the version: a version that cannot be read
    // passes without a word, a version block that cannot be fetched counts
    // as no version, and every gate of the run then refuses with its box.
    {"SubFormats", "GetModuleHandleA", 1, 1, FAILS, "ok", ""},
    {"SubFormats", "GetModuleFileNameA", 1, 1, FAILS, "ok", ""},
    {"SubFormats", "GetFileVersionInfoSizeA", 1, 1, FAILS, "ok", ""},
    {"SubFormats", "GlobalAlloc", 2, 2, FAILS, "ok", ""},
    {"SubFormats", "GetFileVersionInfoA", 1, 1, FAILS,
     "SubFormats=0 SubFormats.count=0 Compressions=0 Compressions.count=0 Name=-4594 NameW=-4594 Boxes=4", ""},
    {"SubFormats", "VerQueryValueA", 1, 2, FAILS, "ok", ""},
    // Without room for the localised driver name the built-in one stands in.
    {"*", "GlobalAlloc", 1, 1, FAILS, "ok", ""},
};

// ---- Running a scenario under every fault -------------------------------

struct Scenario {
    const char* id;
    void (*run)(Host&);
    std::vector<Expectation> expectations;
    bool creates;            // the header check of a created document
    bool stopsAtFailure;     // the host gives up at a failed step
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The trace a fault must give, from the trace without one.
std::string ExpectedTrace(const std::string& clean, const Expectation& row, const Fault& fault, bool stops) {
    std::string outcome = Replace(row.outcome, "$", fault.step);
    if (outcome == "ok") return clean;
    std::vector<std::string> entries;
    for (size_t begin = 0; begin < clean.size();) {
        size_t end = clean.find(' ', begin);
        if (end == std::string::npos) end = clean.size();
        entries.push_back(clean.substr(begin, end - begin));
        begin = end + 1;
    }
    std::vector<std::string> changes;
    for (size_t begin = 0; begin < outcome.size();) {
        size_t end = outcome.find(' ', begin);
        if (end == std::string::npos) end = outcome.size();
        changes.push_back(outcome.substr(begin, end - begin));
        begin = end + 1;
    }
    std::string out;
    bool done = false;
    for (const std::string& entry : entries) {
        std::string name = entry.substr(0, entry.find('='));
        std::string text = entry;
        bool changed = false;
        for (const std::string& change : changes) {
            if (change.substr(0, change.find('=')) == name) text = change, changed = true;
        }
        if (done && name != "Free") continue;
        if (!out.empty()) out += ' ';
        out += text;
        // Without an instance there is nothing to release.
        if (changed && name == "New") break;
        if (changed && stops && name != "Free") done = true;
    }
    return out;
}

const Expectation* FindExpectation(const Scenario& scenario, const Fault& fault) {
    for (const Expectation& row : scenario.expectations) {
        if (StepMatches(row.step, fault.step) && fault.op == row.op && fault.nthInStep >= row.from &&
            fault.nthInStep <= row.to && fault.how == row.how) {
            return &row;
        }
    }
    return nullptr;
}

// Each field of a created header: the patch where `patch` names it, the
// host's bytes elsewhere (nothing where the host wrote nothing); every other
// byte as the host wrote it.
std::string CheckCreatedHeader(const std::vector<uint8_t>& file, const std::vector<uint8_t>& written,
                               const std::string& patch) {
    struct Field {
        char letter;
        size_t offset;
        uint32_t value;
    };
    const Field fields[] = {{'W', 4, PATCH_WIDTH}, {'L', 8, PATCH_LENGTH}};
    std::vector<uint8_t> expected = written;
    for (const Field& field : fields) {
        if (patch.find(field.letter) == std::string::npos) continue;
        if (expected.size() < field.offset + 4) expected.resize(field.offset + 4, 0);
        uint8_t bytes[4];
        WriteBigEndian32(field.value, bytes);
        std::copy(bytes, bytes + 4, expected.begin() + static_cast<ptrdiff_t>(field.offset));
    }
    if (file == expected) return "";
    std::string text = "header holds";
    for (size_t i = 0; i < file.size() && i < 12; ++i) text += " " + std::to_string(file[i]);
    return text + " (" + std::to_string(file.size()) + " bytes)";
}

struct Figures {
    int runs = 0, stream = 0, shortReads = 0, tag = 0, catalogue = 0, system = 0, shortTransfers = 0;
};
Figures figures;

class FaultInjection : public ::testing::Test {
protected:
    KivtFaults faults = KivtFaults::Load();
    SystemCalls sys;
    streamtest::TempFolder folder;

    void SetUp() override { ASSERT_TRUE(faults.Present()) << "needs the fault-injecting tag library beside the program"; }

    // One run: the trace, and the checks of what the run must leave behind.
    std::string RunOnce(const Scenario& scenario, const Fault* fault, Host& host) {
        RecordingIO& io = RecordingIO::Get();
        io.Reset();
        io.openStreams = 0;
        io.position = 0;
        faults.reset();
        sys.Reset();
        for (int& calls : catalogueCalls.calls) calls = 0;
        catalogueCalls.failOp = -1;
        if (fault != nullptr) {
            if (fault->source == Source::STREAM) {
                recio::Fault injected{STREAM_FAULT};
                if (fault->how == SHORT) injected = {fault->count / 2, true};
                io.FailNth(fault->nth, injected);
            } else if (fault->source == Source::TAG) {
                EXPECT_EQ(0, faults.fail(fault->op.c_str(), static_cast<uint32_t>(fault->nth), TAG_FAULT));
            } else if (fault->source == Source::CATALOGUE) {
                for (int op = 0; op < CATALOGUE_OPS; ++op) {
                    if (fault->op == kCatalogueOps[op]) catalogueCalls.failOp = op;
                }
                catalogueCalls.failNth = fault->nth;
            } else {
                SysFault injected;
                injected.call = fault->sysCall;
                injected.nth = fault->nth;
                injected.shortTransfer = fault->how == SHORT;
                injected.error = fault->error;
                sys.Inject(injected);
            }
        }
        LiveCounts before = LiveNow();
        scenario.run(host);
        faults.reset();
        if (fault != nullptr && fault->source == Source::SYSTEM) {
            EXPECT_TRUE(sys.Met()) << "the system call meant to fail was not made";
        }

        // A tag set whose release was the failing call is the one that stays.
        LiveCounts after = LiveNow();
        bool setNotFreed = fault != nullptr && fault->op == "KivtTagSetFree";
        EXPECT_EQ(before.sets + (setNotFreed ? 1 : 0), after.sets);
        if (!setNotFreed) {
            EXPECT_EQ(before.tags, after.tags);
        }
        // A stream whose Close was the failing call stays open at the table;
        // a local file that would not close keeps its handle and its stream
        // object. Everything else is given back.
        bool closeFailed = fault != nullptr && fault->op == "Close";
        EXPECT_EQ(closeFailed ? 1 : 0, io.openStreams);
        bool fileNotClosed = fault != nullptr && fault->op == "CloseHandle";
        EXPECT_EQ(fileNotClosed ? 1u : 0u, sys.HeldFiles()) << "file handles";
        EXPECT_EQ(fileNotClosed ? 1u : 0u, sys.HeldLocalBlocks()) << "local blocks";
        EXPECT_EQ(0u, sys.HeldGlobalBlocks()) << "global blocks";
        sys.ReleaseHeld();
        return host.trace;
    }

    // Every call the counting run made, each way it can fail. On a local
    // file only the system's calls: the table's and the tag library's are
    // failed through the recording table.
    std::vector<Fault> FaultsOf(const Host& counted) {
        std::vector<Fault> out;
        const bool local = counted.medium.Local();
        const std::vector<recio::Record>& log = RecordingIO::Get().log;
        for (const StepSpan& span : counted.spans) {
            int perKind[7] = {};
            for (size_t i = span.streamBegin; i < span.streamEnd && !local; ++i) {
                Fault fault;
                fault.source = Source::STREAM;
                fault.op = recio::CallName(log[i].call);
                fault.nth = static_cast<int>(i) + 1;
                fault.step = span.name;
                fault.nthInStep = ++perKind[static_cast<int>(log[i].call)];
                fault.count = log[i].count;
                out.push_back(fault);
                if (log[i].call == Call::Read) {
                    fault.how = SHORT;
                    out.push_back(fault);
                }
            }
            for (size_t op = 0; op < TAG_OPERATIONS && !local; ++op) {
                for (int n = span.tagBegin[op] + 1; n <= span.tagEnd[op]; ++n) {
                    Fault fault;
                    fault.source = Source::TAG;
                    fault.op = kTagOperations[op];
                    fault.nth = n;
                    fault.step = span.name;
                    fault.nthInStep = n - span.tagBegin[op];
                    out.push_back(fault);
                }
            }
            for (int op = 0; op < CATALOGUE_OPS && !local; ++op) {
                for (int n = span.catalogueBegin[op] + 1; n <= span.catalogueEnd[op]; ++n) {
                    Fault fault;
                    fault.source = Source::CATALOGUE;
                    fault.op = kCatalogueOps[op];
                    fault.nth = n;
                    fault.step = span.name;
                    fault.nthInStep = n - span.catalogueBegin[op];
                    out.push_back(fault);
                }
            }
            for (int c = 0; c < SYS_CALLS; ++c) {
                SysCall call = static_cast<SysCall>(c);
                for (int n = span.sysBegin[c] + 1; n <= span.sysEnd[c]; ++n) {
                    Fault fault;
                    fault.source = Source::SYSTEM;
                    fault.op = SystemCalls::Name(call);
                    fault.sysCall = call;
                    fault.nth = n;
                    fault.step = span.name;
                    fault.nthInStep = n - span.sysBegin[c];
                    for (DWORD error : SystemCalls::FailureErrors(call)) {
                        fault.how = error == ERROR_DISK_FULL ? DISK_FULL : FAILS;
                        fault.error = error;
                        out.push_back(fault);
                    }
                    if (SystemCalls::Transfers(call)) {
                        fault.how = SHORT;
                        fault.error = 0;
                        out.push_back(fault);
                    }
                }
            }
        }
        return out;
    }

    void RunEveryFault(const Scenario& scenario, const std::string& cleanTrace, const Medium& medium) {
        const std::string where = std::string(scenario.id) + (medium.Local() ? " on a local file" : "");
        // A first run makes the process's first uses (the looked-up
        // functions of the tag library, the localisation library's
        // catalogue), so that the counted run and every later one find them
        // made.
        Host first(faults, sys, medium, false);
        EXPECT_EQ(cleanTrace, RunOnce(scenario, nullptr, first)) << where;
        Host counted(faults, sys, medium, true);
        EXPECT_EQ(cleanTrace, RunOnce(scenario, nullptr, counted)) << where;
        if (scenario.creates) {
            EXPECT_EQ("", CheckCreatedHeader(medium.Contents(), counted.written, "WL")) << where;
        }
        std::vector<Fault> all = FaultsOf(counted);
        ASSERT_FALSE(all.empty());
        ++figures.runs;
        for (const Fault& fault : all) {
            std::string id = where + " " + fault.Id();
            SCOPED_TRACE(id);
            const Expectation* row = FindExpectation(scenario, fault);
            if (row == nullptr) {
                ADD_FAILURE() << "no expectation for " << id;
                continue;
            }
            Host host(faults, sys, medium, false);
            std::string trace = RunOnce(scenario, &fault, host);
            EXPECT_EQ(ExpectedTrace(cleanTrace, *row, fault, scenario.stopsAtFailure), trace);
            const std::vector<uint8_t> file = medium.Contents();
            if (scenario.creates) {
                // What a write cut short wrote stays in the file.
                std::vector<uint8_t> written = host.written;
                if (fault.source == Source::SYSTEM && fault.how == SHORT) {
                    written.insert(written.end(), host.refused.begin(), host.refused.begin() + host.refused.size() / 2);
                }
                EXPECT_EQ("", CheckCreatedHeader(file, written, row->patch));
            } else if (scenario.run != &ScenarioCatalogue) {
                EXPECT_EQ(ExistingDocument(), file) << "a document that is only read changed";
                // Whatever a page delivered is the document's beginning.
                for (const std::vector<uint8_t>& got : host.delivered) {
                    EXPECT_TRUE(got.size() <= file.size() && std::equal(got.begin(), got.end(), file.begin()));
                }
                if (row->outcome == std::string("ok")) {
                    EXPECT_EQ(file, host.delivered[0]);
                    if (scenario.run == &ScenarioPageTwice) {
                        EXPECT_EQ(file, host.delivered[1]);
                    }
                }
            }
            switch (fault.source) {
                case Source::STREAM: ++(fault.how == SHORT ? figures.shortReads : figures.stream); break;
                case Source::TAG: ++figures.tag; break;
                case Source::CATALOGUE: ++figures.catalogue; break;
                case Source::SYSTEM: ++(fault.how == SHORT ? figures.shortTransfers : figures.system); break;
            }
        }
    }

    // A document scenario through the recording table, then on a local file.
    void RunOnBothMedia(const Scenario& scenario, const std::string& cleanTrace) {
        RunEveryFault(scenario, cleanTrace, Medium());
        RunEveryFault(scenario, cleanTrace, Medium(folder.File(L"doc.jbg")));
    }

    static void TearDownTestSuite() {
        const int total = figures.stream + figures.shortReads + figures.tag + figures.catalogue + figures.system +
                          figures.shortTransfers;
        std::printf("fault injection: %d scenario runs, %d faults injected (%d failed stream calls, %d short reads, "
                    "%d tag library calls, %d catalogue calls, %d failed system calls, %d short system reads and "
                    "writes)\n",
                    figures.runs, total, figures.stream, figures.shortReads, figures.tag, figures.catalogue,
                    figures.system, figures.shortTransfers);
    }
};

TEST_F(FaultInjection, ReadingAnExistingDocumentWhole) {
    Scenario scenario{"read", &ScenarioReadWhole, ReadExpectations("Read1=-1/-4522"), false, true};
    RunOnBothMedia(scenario,
                  "New=0 DocOpen=0 PageOpen=0 Read1=50 Read2=50 Read3=20 Read4=-1/-4522 PageClose=0 DocClose=0 "
                  "Free=0");
}

TEST_F(FaultInjection, CreatingWritingAndClosingANewDocument) {
    Scenario scenario{"create", &ScenarioCreate, CreateExpectations(), true, true};
    RunOnBothMedia(scenario, "New=0 DocOpen=0 PageOpen=0 Write1=50 Write2=50 Write3=20 PageClose=0 DocClose=0 Free=0");
}

TEST_F(FaultInjection, OnePageOpenedTwiceAndReadAlternately) {
    Scenario scenario{"twice", &ScenarioPageTwice, ReadExpectations("A1=-1/-4522"), false, true};
    RunOnBothMedia(scenario,
                  "New=0 DocOpen=0 PageOpenA=0 PageOpenB=0 A1=30 B1=30 A2=30 B2=30 A3=30 B3=30 A4=30 B4=30 "
                  "A5=-1/-4522 B5=-1/-4522 PageCloseB=0 PageCloseA=0 DocClose=0 Free=0");
}

TEST_F(FaultInjection, CatalogueQueries) {
    ImportHook count("kivtiffn.dll", "GetFormatCountProc", reinterpret_cast<void*>(&CountedCountProc));
    ImportHook name("kivtiffn.dll", "GetFormatNameProc", reinterpret_cast<void*>(&CountedNameProc));
    ImportHook lookup("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&WatchedGetProcAddress));
    catalogueCalls.countProc = count.original<decltype(&GetFormatCountProc)>();
    catalogueCalls.nameProc = name.original<decltype(&GetFormatNameProc)>();
    catalogueCalls.getProcAddress = lookup.original<FARPROC(WINAPI*)(HMODULE, LPCSTR)>();
    Scenario scenario{"catalogue", &ScenarioCatalogue,
                      {std::begin(kCatalogueExpectations), std::end(kCatalogueExpectations)}, false, false};
    RunEveryFault(scenario,
                  "GetName=0 SubFormats=4 SubFormats.count=4 Compressions=2 Compressions.count=2 Name=13 NameW=13 "
                  "Boxes=0",
                  Medium());
}

}  // namespace
