#include "copy_command.h"

#include "console.h"
#include "examination.h"
#include "new_document.h"
#include "page_tags.h"

namespace {

// Writes DEST from the open source page and verifies it.
int CopyOpenSource(const DriverEntries& entries, const DocumentSession& reader, const std::wstring& source,
                   const std::wstring& dest, const std::vector<uint8_t>& bytes) {
    size_t carried = 0;
    const char* step = "";
    auto describe = [&](DocumentSession& writer) {
        return CarryOverTags(entries, reader.page(), writer.PageTags(), &carried);
    };
    int32_t result = WriteNewDocument(entries, dest, bytes, describe, &step);
    if (result != 0) {
        Write(Channel::Out, "copy: " + Utf8(dest) + " failed at " + step + ": " + CodeText(result) + "\n");
        return EXIT_REFUSED;
    }
    Write(Channel::Out, "copy: " + Utf8(source) + " to " + Utf8(dest) + ", " + std::to_string(bytes.size()) +
                            " bytes, " + std::to_string(carried) + " page tags carried over\n");
    return VerifyDocument(entries, dest, bytes) ? EXIT_ALL_GOOD : EXIT_REFUSED;
}

}  // namespace

int RunCopy(const DriverLibrary& driver, const CommandLine& line) {
    const DriverEntries& entries = driver.entries();
    const std::wstring& source = line.operands[0];
    const std::wstring& dest = line.operands[1];
    if (SameLocalFile(source, dest, "copy")) return EXIT_USAGE;

    const char* step = "open";
    int32_t result = 0;
    {
        // The source stays open while DEST is written, so that its page
        // tags come from the driver's own page.
        DocumentSession reader(entries);
        std::vector<uint8_t> bytes;
        result = reader.Open(source, HOST_OPEN_READ);
        if (result == 0) {
            step = "page open";
            result = reader.OpenPage(PAGE_MODE_EXISTING);
        }
        if (result == 0) {
            step = "read";
            result = reader.ReadToEnd(&bytes);
        }
        if (result == 0) return CopyOpenSource(entries, reader, source, dest, bytes);
    }
    // Closed before the host looks at the refused source itself.
    Inspection refusal = Refusal(entries, source, result, step);
    Write(Channel::Out, "copy: " + Utf8(source) + " refused at " + step + ": " + RefusalText(refusal) + "\n");
    return EXIT_REFUSED;
}
