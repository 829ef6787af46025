#include "copy_command.h"

#include <memory>

#include "console.h"
#include "examination.h"
#include "new_document.h"
#include "page_tags.h"
#include "replacing_write.h"

namespace {

// The source's page data written through a new document, its page tags
// carried over, and verified against a second reading of the source.
class CopyJob : public ReplacingJob {
public:
    CopyJob(const DriverEntries& entries, const std::wstring& source, const std::wstring& dest)
        : entries_(entries), source_(source), dest_(dest) {}

    // The source stays open while the new document is written, so that its
    // page tags come from the driver's own page.
    bool Open() override {
        reader_ = std::make_unique<DocumentSession>(entries_);
        const char* step = "";
        int32_t result = OpenToRead(*reader_, source_, &step);
        if (result == 0) return true;
        // Closed before the host looks at a refused source itself, which
        // opens it again.
        const uint32_t openError = reader_->openError();
        reader_.reset();
        ReportRefusedSource(entries_, "copy", source_, result, step, -1, openError);
        return false;
    }

    bool WriteInto(const std::wstring& temporary) override {
        size_t carried = 0;
        auto describe = [&](DocumentSession& writer) {
            return CarryOverTags(entries_, reader_->page(), writer.PageTags(), &carried);
        };
        WriteOutcome outcome = WriteNewDocument(entries_, temporary, *reader_, describe);
        reader_.reset();
        if (outcome.sourceFailed) {
            ReportRefusedSource(entries_, "copy", source_, outcome.code, "read", outcome.bytes);
            return false;
        }
        if (outcome.code != 0) {
            Write(Channel::Out, "copy: " + ShownName(dest_) + " failed at " + outcome.step + ": " +
                                    CodeText(outcome.code) + "\n");
            return false;
        }
        int32_t judged = JudgeDelivery(source_, outcome.bytes);
        if (judged != 0) {
            ReportRefusedSource(entries_, "copy", source_, judged, "read", outcome.bytes);
            return false;
        }
        Write(Channel::Out, "copy: " + ShownName(source_) + " to " + ShownName(dest_) + ", " + std::to_string(outcome.bytes) +
                                " bytes, " + std::to_string(carried) + " page tags carried over\n");
        return true;
    }

    bool Verify(const std::wstring& temporary, std::string* verdict) override {
        DocumentSession again(entries_);
        const char* step = "";
        int32_t result = OpenToRead(again, source_, &step);
        if (result != 0) {
            *verdict = "verify: " + ShownName(source_) + " cannot be read again: refused at " + step + ": " +
                       CodeText(result);
            return false;
        }
        return VerifyDocument(entries_, temporary, dest_, again, verdict);
    }

private:
    const DriverEntries& entries_;
    const std::wstring& source_;
    const std::wstring& dest_;
    std::unique_ptr<DocumentSession> reader_;  // the source, from Open to the end of WriteInto
};

}  // namespace

int RunCopy(const DriverLibrary& driver, const CommandLine& line) {
    CopyJob job(driver, line.operands[0], line.operands[1]);
    return ReplaceDestination(job, "copy", line.operands[0], line.operands[1]);
}
