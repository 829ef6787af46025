#include "examination.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "../../driver/result_codes.h"
#include "command_line.h"
#include "local_files.h"
#include "memory_files.h"

namespace {

// What the host finds about a name that the driver could not open: the
// driver reports every failed open alike (ERR_OPEN_FAILED).
std::string OpenFailureNote(const std::wstring& name) {
    if (IsMemoryName(name)) {
        if (MemoryFileExists(name)) return "";
        return "this process holds no memory file of that name: give --load FILE";
    }
    if (IsUrlName(name)) return "";
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return "";
    return "the system says: " + SystemErrorText(GetLastError());
}

// The header and the size of a refused document, and the rule it breaks.
void ExplainRefusal(const DriverEntries& entries, Inspection* inspection) {
    if (inspection->code == ERR_OPEN_FAILED) inspection->note = OpenFailureNote(inspection->name);
    HeaderProbe probe = ProbeHeader(entries, inspection->name);
    if (probe.code != 0) return;
    if (probe.size >= 0) inspection->size = probe.size;
    if (probe.got == BIH_SIZE) {
        inspection->haveHeader = true;
        std::memcpy(inspection->header, probe.bytes, BIH_SIZE);
    }
    if (inspection->code != ERR_UNSUPPORTED_DOCUMENT) return;
    if (!inspection->haveHeader) {
        inspection->ruleId = SHORT_FILE_RULE;
        inspection->ruleText = ShortFileExplanation(probe.got);
        return;
    }
    HeaderReading reading = DecodeHeader(inspection->header);
    // The driver refused a header that meets every rule as the host reads
    // it: there is no rule to name.
    if (reading.rule == BihRule::Accepted) return;
    inspection->ruleId = RuleId(reading.rule);
    inspection->ruleText = RuleExplanation(reading.bih, reading.rule);
}

}  // namespace

std::string CodeName(int32_t code) {
    const char* name = ResultCodeName(code);
    return name ? name : std::to_string(code);
}

std::string CodeText(int32_t code) {
    const char* meaning = ResultCodeMeaning(code);
    if (meaning == nullptr) return "failure code " + std::to_string(code);
    return CodeName(code) + ": " + meaning;
}

std::string RefusalText(const Inspection& inspection) {
    std::string text = CodeText(inspection.code);
    if (!inspection.ruleText.empty()) text += "; " + inspection.ruleText;
    if (!inspection.note.empty()) text += "; " + inspection.note;
    return text;
}

Inspection Refusal(const DriverEntries& entries, const std::wstring& name, int32_t code,
                   const char* step) {
    Inspection inspection;
    inspection.name = name;
    inspection.code = code;
    inspection.step = step;
    ExplainRefusal(entries, &inspection);
    return inspection;
}

Inspection Inspect(const DriverEntries& entries, const std::wstring& name, std::vector<uint8_t>* data) {
    std::vector<uint8_t> bytes;
    std::vector<TagReading> tags;
    int32_t pages = 0;
    int32_t code = 0;
    const char* step = "";
    {
        DocumentSession session(entries);
        code = session.Open(name, HOST_OPEN_READ);
        if (code != 0) {
            step = "open";
        } else {
            pages = session.PageCount();
            code = session.OpenPage(PAGE_MODE_EXISTING);
            if (code != 0) step = "page open";
        }
        if (code == 0) {
            tags = ReadPageTags(entries, session.page());
            code = session.ReadToEnd(&bytes);
            if (code != 0) step = "read";
        }
    }
    // A stream that cannot find its end (http under some WinInet builds)
    // leaves the driver without a size: it opens the document and then has
    // no data to give. Without the header the page is not readable.
    bool noHeader = code == 0 && bytes.size() < BIH_SIZE;
    if (noHeader) {
        code = ERR_END_OF_DATA;
        step = "read";
    }
    // The session is closed first: a document opened for reading may still
    // hold its file, and the host's own look opens it again.
    if (code != 0) {
        Inspection refusal = Refusal(entries, name, code, step);
        if (noHeader) {
            refusal.note = "the driver opened the document but gave " + std::to_string(bytes.size()) +
                           " bytes of page data, fewer than its header";
        }
        return refusal;
    }
    Inspection inspection;
    inspection.name = name;
    inspection.pages = pages;
    inspection.tags = std::move(tags);
    inspection.size = static_cast<int64_t>(bytes.size());
    inspection.haveHeader = bytes.size() >= BIH_SIZE;
    if (inspection.haveHeader) std::memcpy(inspection.header, bytes.data(), BIH_SIZE);
    if (data != nullptr) *data = std::move(bytes);
    return inspection;
}
