#include "examination.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "../../format/jbig_markers.h"
#include "../../hosting/result_codes.h"
#include "command_line.h"
#include "console.h"
#include "internet_errors.h"
#include "local_files.h"
#include "memory_files.h"

namespace {

bool IsLocalName(const std::wstring& name) { return !IsMemoryName(name) && !IsUrlName(name); }

std::string Bytes(int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string TooLargeNote(int64_t size) {
    return "the file holds " + Bytes(size) +
           ", 2 GiB or more: the driver's positions are 32-bit, so it reads documents of at most " +
           Bytes(LARGEST_DOCUMENT);
}

// What the host finds about a name that the driver refused, apart from
// the driver: a missing memory file, a folder, a missing or too large file,
// page data that stopped early.
std::string HostNote(const Inspection& inspection, const LocalFacts& facts) {
    const std::wstring& name = inspection.name;
    bool readEnded = inspection.delivered >= 0;
    if (IsMemoryName(name)) {
        if (inspection.code == ERR_OPEN_FAILED && !MemoryFileExists(name)) {
            return "this process holds no memory file of that name: give --load FILE";
        }
        return "";
    }
    if (IsUrlName(name)) {
        // The driver leaves a server's refusal of the name as the last error.
        const uint32_t status = inspection.openError - URL_STATUS_LAST_ERROR_BASE;
        if (inspection.code == ERR_OPEN_FAILED && inspection.openError > URL_STATUS_LAST_ERROR_BASE &&
            status < URL_STATUS_LAST_ERROR_SPAN) {
            return "the server answered with http status " + std::to_string(status);
        }
        const char* refusal = InternetErrorText(inspection.openError);
        if (inspection.code == ERR_OPEN_FAILED && refusal != nullptr) return refusal;
        if (!readEnded || inspection.delivered >= BIH_SIZE) return "";
        if (inspection.delivered == 0) return "the driver opened the document, but its server gave no data";
        return "the driver opened the document but gave " + Bytes(inspection.delivered) +
               " of page data, fewer than its header";
    }
    if (facts.folder) return ShownName(name) + " is a folder, not a document";
    if (!facts.exists) {
        return inspection.code == ERR_OPEN_FAILED ? "the system says: " + SystemErrorText(facts.error) : "";
    }
    if (facts.size > LARGEST_DOCUMENT) return TooLargeNote(facts.size);
    if (readEnded && inspection.delivered != facts.size) {
        return "the driver gave " + Bytes(inspection.delivered) + " of page data; the file holds " +
               Bytes(facts.size);
    }
    return "";
}

// The header and the size of a refused document, and the rule it breaks.
void ExplainRefusal(const DriverEntries& entries, Inspection* inspection) {
    LocalFacts facts;
    bool local = IsLocalName(inspection->name);
    if (local) facts = LookAt(inspection->name);
    inspection->note = HostNote(*inspection, facts);
    if (facts.folder) return;
    // A URL that did not open is not asked again: its server would give the
    // same answer, at the cost of every request of another open.
    if (IsUrlName(inspection->name) && inspection->code == ERR_OPEN_FAILED) return;

    HeaderProbe probe = ProbeHeader(entries, inspection->name);
    if (probe.code != 0) return;
    // The system knows a local file's size; the stream's own answer stops
    // at 32 bits.
    int64_t size = local ? facts.size : probe.size;
    if (size >= 0) inspection->size = size;
    if (probe.got == BIH_SIZE) {
        inspection->haveHeader = true;
        std::memcpy(inspection->header, probe.bytes, BIH_SIZE);
    }
    if (inspection->code != ERR_UNSUPPORTED_DOCUMENT) return;
    if (!inspection->haveHeader) {
        // Only a file known to be that short is called short: a header
        // that could not be read says nothing about the file's size.
        if (size < 0 || size >= BIH_SIZE) return;
        inspection->ruleId = SHORT_FILE_RULE;
        inspection->ruleText = ShortFileExplanation(static_cast<uint32_t>(size));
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

int32_t JudgeDelivery(const std::wstring& name, int64_t delivered) {
    // A stream that cannot find its end leaves the driver without a size:
    // it opens the document and then has no data to give. Without the
    // header the page is not readable.
    if (delivered < BIH_SIZE) return ERR_END_OF_DATA;
    if (!IsLocalName(name)) return 0;
    LocalFacts facts = LookAt(name);
    return facts.size >= 0 && facts.size != delivered ? ERR_SHORT_READ : 0;
}

Inspection Refusal(const DriverEntries& entries, const std::wstring& name, int32_t code, const char* step,
                   int64_t delivered, uint32_t openError) {
    Inspection inspection;
    inspection.name = name;
    inspection.code = code;
    inspection.step = step;
    inspection.delivered = delivered;
    inspection.openError = openError;
    ExplainRefusal(entries, &inspection);
    return inspection;
}

namespace {

Inspection InspectDocument(const DriverEntries& entries, const std::wstring& name) {
    Inspection inspection;
    inspection.name = name;
    int32_t code = 0;
    const char* step = "";
    int64_t delivered = -1;
    uint32_t openError = 0;
    {
        DocumentSession session(entries);
        code = session.Open(name, HOST_OPEN_READ);
        if (code != 0) {
            step = "open";
            openError = session.openError();
        } else {
            inspection.pages = session.PageCount();
            code = session.OpenPage(PAGE_MODE_EXISTING);
            if (code != 0) step = "page open";
        }
        if (code == 0) {
            inspection.tags = ReadPageTags(entries, session.page());
            std::vector<uint8_t> buffer(TRANSFER_SIZE);
            MarkerScanner scanner;
            delivered = 0;
            for (;;) {
                int32_t got = session.Read(buffer.data(), TRANSFER_SIZE);
                if (got == 0) break;
                if (got < 0) {
                    code = got;
                    step = "read";
                    break;
                }
                if (delivered < BIH_SIZE) {
                    size_t take = std::min<size_t>(static_cast<size_t>(got), BIH_SIZE - delivered);
                    std::memcpy(inspection.header + delivered, buffer.data(), take);
                }
                scanner.Feed(buffer.data(), static_cast<size_t>(got));
                delivered += got;
            }
            inspection.vlength = scanner.vlength();
            inspection.newLength = scanner.newLength();
        }
    }
    if (code == 0) {
        code = JudgeDelivery(name, delivered);
        step = "read";
    }
    // The session is closed first: a document opened for reading may still
    // hold its file, and the host's own look opens it again.
    if (code != 0) return Refusal(entries, name, code, step, delivered, openError);
    inspection.size = delivered;
    inspection.delivered = delivered;
    inspection.haveHeader = true;
    return inspection;
}

}  // namespace

Inspection Inspect(const DriverEntries& entries, const std::wstring& name) {
    try {
        return InspectDocument(entries, name);
    } catch (const std::bad_alloc&) {
        // Memory does not grow with a document's size, but a name, its
        // tags or the report may still find none; the next document may.
        Inspection inspection;
        inspection.name = name;
        inspection.code = ERR_OUT_OF_MEMORY;
        inspection.step = "read";
        inspection.note = "the host ran out of memory while it looked at the document";
        return inspection;
    }
}
