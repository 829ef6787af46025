#include "create_command.h"

#include <cstring>

#include "../../format/bih.h"
#include "console.h"
#include "examination.h"
#include "header_report.h"
#include "local_files.h"
#include "new_document.h"
#include "replacement.h"

namespace {

// Reads DATA's header and checks it, with the width and length that the
// driver will patch into it, against the driver's header rules. An empty
// text when DATA can be written; otherwise why not.
std::string CheckData(const std::wstring& data, uint32_t width, uint32_t length) {
    LocalFileReader reader;
    std::string error;
    if (!reader.Open(data, &error)) return "cannot read " + Utf8(data) + ": " + error;
    if (reader.size() > LARGEST_DOCUMENT) {
        return Utf8(data) + " is larger than a document can be (2 GiB: the driver's positions are 32-bit)";
    }
    uint8_t header[BIH_SIZE] = {};
    uint32_t got = 0;
    while (got < BIH_SIZE) {
        int32_t piece = reader.Read(header + got, BIH_SIZE - got);
        if (piece < 0) return "cannot read " + Utf8(data) + ": " + reader.ReadFailureText();
        if (piece == 0) break;
        got += static_cast<uint32_t>(piece);
    }
    if (got < BIH_SIZE) {
        return Utf8(data) + " is no JBIG stream: it holds " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               ", fewer than the 20 bytes of a JBIG header";
    }
    WriteBigEndian32(width, header + BIH_XD_OFFSET);
    WriteBigEndian32(length, header + BIH_YD_OFFSET);
    HeaderReading reading = DecodeHeader(header);
    if (reading.rule == BihRule::Accepted) return "";
    return Utf8(data) + " with width " + std::to_string(width) + " and length " + std::to_string(length) +
           " breaks a header rule: " + RuleExplanation(reading.bih, reading.rule);
}

}  // namespace

int RunCreate(const DriverLibrary& driver, const CommandLine& line) {
    const DriverEntries& entries = driver;
    const std::wstring& data = line.operands[0];
    const std::wstring& dest = line.operands[1];
    if (SameDocument(data, dest, "create")) return EXIT_USAGE;
    if (!DestinationUsable(dest, "create")) return EXIT_REFUSED;
    uint32_t width = *line.width, length = *line.length;
    std::string problem = CheckData(data, width, length);
    if (!problem.empty()) {
        Write(Channel::Out, "create: " + problem + "; nothing was written\n");
        return EXIT_REFUSED;
    }

    bool existed = DestinationExists(dest);
    auto fail = [&](const std::string& text) {
        Write(Channel::Out, text + "\n" + DestinationUntouched("create", dest, existed));
        return EXIT_REFUSED;
    };
    Replacement replacement;
    std::string error;
    if (!replacement.Begin(dest, &error)) return fail("create: " + Utf8(dest) + " failed at create: " + error);

    WriteOutcome outcome;
    {
        LocalFileReader reader;
        if (!reader.Open(data, &error)) return fail("create: cannot read " + Utf8(data) + ": " + error);
        outcome = WriteNewDocument(entries, replacement.temporary(), reader, [&](DocumentSession& writer) {
            int32_t r = writer.SetPageValue(PAGE_TAG_IMAGE_WIDTH, width);
            return r != 0 ? r : writer.SetPageValue(PAGE_TAG_IMAGE_LENGTH, length);
        });
        if (outcome.sourceFailed) return fail("create: cannot read " + Utf8(data) + ": " + reader.ReadFailureText());
    }
    if (outcome.code != 0) {
        return fail("create: " + Utf8(dest) + " failed at " + outcome.step + ": " + CodeText(outcome.code));
    }
    Write(Channel::Out, "create: " + Utf8(dest) + " from " + Utf8(data) + ", " + std::to_string(outcome.bytes) +
                            " bytes, header width " + std::to_string(width) + " and length " +
                            std::to_string(length) + " patched by the driver\n");

    // What the file must hold now: DATA with XD and YD replaced.
    LocalFileReader again;
    if (!again.Open(data, &error)) return fail("verify: cannot read " + Utf8(data) + " again: " + error);
    PatchedSource expected(again, BIH_XD_OFFSET, width, BIH_YD_OFFSET, length);
    std::string verdict;
    if (!VerifyDocument(entries, replacement.temporary(), dest, expected, &verdict)) return fail(verdict);
    if (!replacement.Commit(&error)) return fail("create: " + Utf8(dest) + ": " + error);
    Write(Channel::Out, verdict + "\n");
    return EXIT_ALL_GOOD;
}
