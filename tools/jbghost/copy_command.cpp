#include "copy_command.h"

#include <memory>

#include "console.h"
#include "examination.h"
#include "new_document.h"
#include "page_tags.h"
#include "replacement.h"
#include "replacing_write.h"

namespace {

// Copies the source into the temporary and verifies it against a second
// reading of the source. True when the temporary holds the document, with
// the verdict in `verdict`; otherwise what failed has been said.
bool CopyIntoTemporary(const DriverEntries& entries, const std::wstring& source, const std::wstring& dest,
                       Replacement& replacement, std::string* verdict) {
    WriteOutcome outcome;
    size_t carried = 0;
    {
        // The source stays open while the new document is written, so that
        // its page tags come from the driver's own page. It is closed before
        // the host looks at a refused source itself, which opens it again.
        auto reader = std::make_unique<DocumentSession>(entries);
        const char* step = "";
        int32_t result = OpenToRead(*reader, source, &step);
        if (result != 0) {
            const uint32_t openError = reader->openError();
            reader.reset();
            ReportRefusedSource(entries, "copy", source, result, step, -1, openError);
            return false;
        }
        std::string error;
        if (!replacement.Begin(dest, &error)) {
            Write(Channel::Out, "copy: " + Utf8(dest) + " failed at create: " + error + "\n");
            return false;
        }
        auto describe = [&](DocumentSession& writer) {
            return CarryOverTags(entries, reader->page(), writer.PageTags(), &carried);
        };
        outcome = WriteNewDocument(entries, replacement.temporary(), *reader, describe);
    }
    if (outcome.sourceFailed) {
        ReportRefusedSource(entries, "copy", source, outcome.code, "read", outcome.bytes);
        return false;
    }
    if (outcome.code != 0) {
        Write(Channel::Out, "copy: " + Utf8(dest) + " failed at " + outcome.step + ": " + CodeText(outcome.code) +
                                "\n");
        return false;
    }
    int32_t judged = JudgeDelivery(source, outcome.bytes);
    if (judged != 0) {
        ReportRefusedSource(entries, "copy", source, judged, "read", outcome.bytes);
        return false;
    }
    Write(Channel::Out, "copy: " + Utf8(source) + " to " + Utf8(dest) + ", " + std::to_string(outcome.bytes) +
                            " bytes, " + std::to_string(carried) + " page tags carried over\n");

    DocumentSession again(entries);
    const char* step = "";
    int32_t result = OpenToRead(again, source, &step);
    if (result != 0) {
        Write(Channel::Out, "verify: " + Utf8(source) + " cannot be read again: refused at " + step + ": " +
                                CodeText(result) + "\n");
        return false;
    }
    if (!VerifyDocument(entries, replacement.temporary(), dest, again, verdict)) {
        Write(Channel::Out, *verdict + "\n");
        return false;
    }
    return true;
}

}  // namespace

int RunCopy(const DriverLibrary& driver, const CommandLine& line) {
    const DriverEntries& entries = driver;
    const std::wstring& source = line.operands[0];
    const std::wstring& dest = line.operands[1];
    if (SameDocument(source, dest, "copy")) return EXIT_USAGE;
    if (!DestinationUsable(dest, "copy")) return EXIT_REFUSED;

    bool existed = DestinationExists(dest);
    Replacement replacement;
    std::string verdict;
    std::string error;
    if (!CopyIntoTemporary(entries, source, dest, replacement, &verdict)) {
        Write(Channel::Out, DestinationUntouched("copy", dest, existed));
        return EXIT_REFUSED;
    }
    if (!replacement.Commit(&error)) {
        Write(Channel::Out, "copy: " + Utf8(dest) + ": " + error + "\n" + DestinationUntouched("copy", dest, existed));
        return EXIT_REFUSED;
    }
    Write(Channel::Out, verdict + "\n");
    return EXIT_ALL_GOOD;
}
