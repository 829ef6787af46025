#include "create_command.h"

#include <cstring>
#include <optional>

#include "../../format/bih.h"
#include "console.h"
#include "examination.h"
#include "header_report.h"
#include "local_files.h"
#include "new_document.h"
#include "replacement.h"
#include "replacing_write.h"
#include "tiff_file.h"

namespace {

// Where the JBIG stream lies in DATA: all of it, or a TIFF's one strip.
struct Stream {
    bool tiff = false;         // DATA is a TIFF
    uint32_t offset = 0;       // the stream's first byte in DATA
    int64_t size = 0;          // its bytes
    bool reverseBits = false;  // under FillOrder 1: every byte's bits reversed
    uint32_t width = 0;        // the TIFF's ImageWidth
    uint32_t length = 0;       // its ImageLength
};

// The JBIG stream of DATA from a file placed at the stream's start: the
// file's bytes, or a JBIG TIFF's strip with its bits put back in order.
class StreamReader : public ByteSource {
public:
    StreamReader(LocalFileReader& file, const Stream& stream)
        : file_(file), strip_(file, static_cast<uint32_t>(stream.size), stream.reverseBits), tiff_(stream.tiff) {}
    int32_t Read(uint8_t* buffer, uint32_t capacity) override {
        return tiff_ ? strip_.Read(buffer, capacity) : file_.Read(buffer, capacity);
    }

private:
    LocalFileReader& file_;
    StripSource strip_;
    bool tiff_;
};

// Opens DATA and finds its stream. An empty text when it was found; else
// why not.
std::string FindStream(LocalFileReader& reader, const std::wstring& data, Stream* stream) {
    std::string error;
    if (!reader.Open(data, &error)) return "cannot read " + Utf8(data) + ": " + error;
    if (reader.size() > LARGEST_DOCUMENT) {
        return Utf8(data) + " is larger than a document can be (2 GiB: the driver's positions are 32-bit)";
    }
    stream->size = reader.size();
    LocalTiffInput input(reader);
    uint8_t signature[TIFF_HEADER_SIZE] = {};
    stream->tiff = input.ReadAt(0, signature, sizeof signature) && IsTiffSignature(signature, sizeof signature);
    if (stream->tiff) {
        TiffReading tiff = ReadTiff(input);
        if (tiff.readFailed) return "cannot read " + Utf8(data) + ": " + reader.ReadFailureText();
        if (!tiff.problem.empty()) {
            return Utf8(data) + " is a TIFF, but " + tiff.problem +
                   "; only a TIFF whose one strip holds a JBIG stream (compression 34661) becomes a document";
        }
        stream->offset = tiff.stripOffset;
        stream->size = tiff.page.stripSize;
        stream->reverseBits = tiff.fillOrder == FILL_ORDER_MSB_FIRST;
        stream->width = tiff.page.width;
        stream->length = tiff.page.length;
    }
    if (!reader.SeekTo(stream->offset)) return "cannot read " + Utf8(data) + ": " + reader.ReadFailureText();
    return "";
}

// Reads the stream's header and checks it, with the width and length that
// the driver will patch into it, against the driver's header rules. An
// empty text when it can be written; otherwise why not.
std::string CheckHeader(ByteSource& stream, const LocalFileReader& file, const std::string& shown, uint32_t width,
                        uint32_t length) {
    uint8_t header[BIH_SIZE] = {};
    uint32_t got = 0;
    while (got < BIH_SIZE) {
        int32_t piece = stream.Read(header + got, BIH_SIZE - got);
        if (piece < 0) return "cannot read " + shown + ": " + file.ReadFailureText();
        if (piece == 0) break;
        got += static_cast<uint32_t>(piece);
    }
    if (got < BIH_SIZE) {
        return shown + " is no JBIG stream: it holds " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               ", fewer than the 20 bytes of a JBIG header";
    }
    WriteBigEndian32(width, header + BIH_XD_OFFSET);
    WriteBigEndian32(length, header + BIH_YD_OFFSET);
    HeaderReading reading = DecodeHeader(header);
    if (reading.rule == BihRule::Accepted) return "";
    return shown + " with width " + std::to_string(width) + " and length " + std::to_string(length) +
           " breaks a header rule: " + RuleExplanation(reading.bih, reading.rule);
}

}  // namespace

int RunCreate(const DriverLibrary& driver, const CommandLine& line) {
    const DriverEntries& entries = driver;
    const std::wstring& data = line.operands[0];
    const std::wstring& dest = line.operands[1];
    if (SameDocument(data, dest, "create")) return EXIT_USAGE;
    if (!DestinationUsable(dest, "create")) return EXIT_REFUSED;

    Stream stream;
    std::optional<std::string> problem;
    {
        LocalFileReader reader;
        problem = FindStream(reader, data, &stream);
        bool sizesGiven = line.width || line.length;
        if (stream.tiff && sizesGiven) {
            Write(Channel::Err, UsageErrorText("create takes no --width or --length for a TIFF: its ImageWidth "
                                               "and ImageLength give them"));
            return EXIT_USAGE;
        }
        if (!stream.tiff && (!line.width || !line.length)) {
            Write(Channel::Err, UsageErrorText("create needs --width W and --length L"));
            return EXIT_USAGE;
        }
        if (!stream.tiff) {
            stream.width = *line.width;
            stream.length = *line.length;
        }
        if (problem->empty()) {
            StreamReader header(reader, stream);
            problem = CheckHeader(header, reader, Utf8(data), stream.width, stream.length);
        }
    }
    uint32_t width = stream.width, length = stream.length;
    if (!problem->empty()) {
        Write(Channel::Out, "create: " + *problem + "; nothing was written\n");
        return EXIT_REFUSED;
    }

    bool existed = DestinationExists(dest);
    auto fail = [&](const std::string& text) {
        Write(Channel::Out, text + "\n" + DestinationUntouched("create", dest, existed));
        return EXIT_REFUSED;
    };
    auto open = [&](LocalFileReader& reader, std::string* error) {
        if (!reader.Open(data, error)) return false;
        if (reader.SeekTo(stream.offset)) return true;
        *error = reader.ReadFailureText();
        return false;
    };
    Replacement replacement;
    std::string error;
    if (!replacement.Begin(dest, &error)) return fail("create: " + Utf8(dest) + " failed at create: " + error);

    WriteOutcome outcome;
    {
        LocalFileReader reader;
        if (!open(reader, &error)) return fail("create: cannot read " + Utf8(data) + ": " + error);
        StreamReader source(reader, stream);
        outcome = WriteNewDocument(entries, replacement.temporary(), source, [&](DocumentSession& writer) {
            int32_t r = writer.SetPageValue(PAGE_TAG_IMAGE_WIDTH, width);
            return r != 0 ? r : writer.SetPageValue(PAGE_TAG_IMAGE_LENGTH, length);
        });
        if (outcome.sourceFailed) return fail("create: cannot read " + Utf8(data) + ": " + reader.ReadFailureText());
    }
    if (outcome.code != 0) {
        return fail("create: " + Utf8(dest) + " failed at " + outcome.step + ": " + CodeText(outcome.code));
    }
    std::string from = stream.tiff ? "the JBIG strip of " + Utf8(data) : Utf8(data);
    Write(Channel::Out, "create: " + Utf8(dest) + " from " + from + ", " + std::to_string(outcome.bytes) +
                            " bytes, header width " + std::to_string(width) + " and length " +
                            std::to_string(length) + " patched by the driver\n");

    // What the file must hold now: the stream with XD and YD replaced.
    LocalFileReader again;
    if (!open(again, &error)) return fail("verify: cannot read " + Utf8(data) + " again: " + error);
    StreamReader expectedStream(again, stream);
    PatchedSource expected(expectedStream, BIH_XD_OFFSET, width, BIH_YD_OFFSET, length);
    std::string verdict;
    if (!VerifyDocument(entries, replacement.temporary(), dest, expected, &verdict)) return fail(verdict);
    if (!replacement.Commit(&error)) return fail("create: " + Utf8(dest) + ": " + error);
    Write(Channel::Out, verdict + "\n");
    return EXIT_ALL_GOOD;
}
