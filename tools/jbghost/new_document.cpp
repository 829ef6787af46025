#include "new_document.h"

#include <vector>

#include "command_line.h"
#include "console.h"
#include "examination.h"

WriteOutcome WriteNewDocument(const DriverEntries& entries, const std::wstring& name, ByteSource& source,
                              const std::function<int32_t(DocumentSession&)>& describe) {
    WriteOutcome outcome;
    DocumentSession session(entries);
    outcome.code = session.Open(name, HOST_OPEN_NEW);
    if (outcome.code != 0) {
        outcome.step = "create";
        return outcome;
    }
    outcome.code = session.OpenPage(PAGE_MODE_NEW);
    if (outcome.code != 0) {
        outcome.step = "page open";
        return outcome;
    }
    // The tags are set after the page is open and before its first data is written; a code other
    // than 0 from `describe` stops the writing there.
    outcome.code = describe(session);
    if (outcome.code != 0) {
        outcome.step = "page tags";
        return outcome;
    }
    std::vector<uint8_t> buffer(TRANSFER_SIZE);
    for (;;) {
        int32_t got = source.Read(buffer.data(), TRANSFER_SIZE);
        if (got == 0) break;
        // A negative count is the source's own error code. The flag lets the caller tell it from a
        // failure of the new document, as both use the same `code`.
        if (got < 0) {
            outcome.code = got;
            outcome.step = "read";
            outcome.sourceFailed = true;
            return outcome;
        }
        outcome.code = session.Write(buffer.data(), static_cast<size_t>(got));
        if (outcome.code != 0) {
            outcome.step = "write";
            return outcome;
        }
        // Counted only after the write succeeded, so on failure it holds the bytes of the complete
        // pieces before it.
        outcome.bytes += got;
    }
    // The driver writes the page's width and length into the header here; a
    // failure leaves the document incomplete.
    outcome.code = session.ClosePage();
    if (outcome.code != 0) outcome.step = "page close";
    return outcome;
}

// The step is named before each call, so after a failure it tells which one failed. After success
// it still says "page open" and means nothing.
int32_t OpenToRead(DocumentSession& session, const std::wstring& source, const char** step) {
    *step = "open";
    int32_t result = session.Open(source, HOST_OPEN_READ);
    if (result != 0) return result;
    *step = "page open";
    return session.OpenPage(PAGE_MODE_EXISTING);
}

void ReportRefusedSource(const DriverEntries& entries, const char* command, const std::wstring& source,
                         int32_t code, const char* step, int64_t delivered, uint32_t openError) {
    Inspection refusal = Refusal(entries, source, code, step, delivered, openError);
    Write(Channel::Out, std::string(command) + ": " + ShownName(source) + " refused at " + step + ": " +
                            RefusalText(refusal) + "\n");
}

bool VerifyDocument(const DriverEntries& entries, const std::wstring& written, const std::wstring& shown,
                    ByteSource& expected, std::string* report) {
    std::string name = ShownName(shown);
    DocumentSession session(entries);
    const char* step = "open";
    int32_t code = session.Open(written, HOST_OPEN_READ);
    if (code == 0) {
        step = "page open";
        code = session.OpenPage(PAGE_MODE_EXISTING);
    }
    if (code != 0) {
        *report = "verify: " + name + " as written refused at " + step + ": " + CodeText(code);
        return false;
    }
    Comparison comparison = CompareSources(session, expected);
    if (comparison.codeA != 0) {
        *report = "verify: " + name + " as written refused at read: " + CodeText(comparison.codeA);
    } else if (comparison.codeB != 0) {
        *report = "verify: what " + name + " must hold could not be read again: " + CodeText(comparison.codeB);
    } else if (comparison.firstDifference >= 0) {
        *report = "verify: " + name + " as written differs from what was written, first at byte " +
                  std::to_string(comparison.firstDifference) + " (" + std::to_string(comparison.sizeA) +
                  " bytes read, " + std::to_string(comparison.sizeB) + " expected)";
    } else {
        *report = "verify: " + name + " opens and reads back " + std::to_string(comparison.sizeA) +
                  " bytes, identical byte for byte";
    }
    return comparison.Identical();
}
