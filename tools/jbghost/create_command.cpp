#include "create_command.h"

#include <cstring>

#include "../../format/bih.h"
#include "console.h"
#include "examination.h"
#include "header_report.h"
#include "local_files.h"
#include "new_document.h"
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
    // The strip source is built for a plain file too, but Read then never uses it. The size fits
    // 32 bits for a plain file because FindStream has already refused anything above
    // LARGEST_DOCUMENT. Nothing here seeks: the caller must have placed the file at the stream's
    // offset.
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
    if (!reader.Open(data, &error)) return "cannot read " + ShownName(data) + ": " + error;
    if (reader.size() > LARGEST_DOCUMENT) {
        return ShownName(data) + " is larger than a document can be (2 GiB: the driver's positions are 32-bit)";
    }
    stream->size = reader.size();
    LocalTiffInput input(reader);
    uint8_t signature[TIFF_HEADER_SIZE] = {};
    stream->tiff = input.ReadAt(0, signature, sizeof signature) && IsTiffSignature(signature, sizeof signature);
    if (stream->tiff) {
        TiffReading tiff = ReadTiff(input);
        if (tiff.readFailed) return "cannot read " + ShownName(data) + ": " + reader.ReadFailureText();
        if (!tiff.problem.empty()) {
            return ShownName(data) + " is a TIFF, but " + tiff.problem +
                   "; only a TIFF whose one strip holds a JBIG stream (compression 34661) becomes a document";
        }
        stream->offset = tiff.stripOffset;
        stream->size = tiff.page.stripSize;
        stream->reverseBits = tiff.fillOrder == FILL_ORDER_MSB_FIRST;
        stream->width = tiff.page.width;
        stream->length = tiff.page.length;
    }
    if (!reader.SeekTo(stream->offset)) return "cannot read " + ShownName(data) + ": " + reader.ReadFailureText();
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
        // A read may give less than asked, so the pieces are added up: after 12 bytes the next
        // call asks for 8. Zero means the end of the data, a negative result a failure.
        int32_t piece = stream.Read(header + got, BIH_SIZE - got);
        if (piece < 0) return "cannot read " + shown + ": " + file.ReadFailureText();
        if (piece == 0) break;
        got += static_cast<uint32_t>(piece);
    }
    if (got < BIH_SIZE) {
        return shown + " is no JBIG stream: it holds " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
               ", fewer than the 20 bytes of a JBIG header";
    }
    // Only this local copy is changed, not the input. The rules have to be tested on the values
    // the document will end up with, whatever the stream itself carries there: a width of 1728 is
    // stored as 00 00 06 C0.
    WriteBigEndian32(width, header + BIH_XD_OFFSET);
    WriteBigEndian32(length, header + BIH_YD_OFFSET);
    HeaderReading reading = DecodeHeader(header);
    if (reading.rule == BihRule::Accepted) return "";
    return shown + " with width " + std::to_string(width) + " and length " + std::to_string(length) +
           " breaks a header rule: " + RuleExplanation(reading.bih, reading.rule);
}

// The width and length to patch in: a TIFF's from its tags, a JBIG
// stream's from --width and --length. An empty text, or the usage error.
std::string TakeSizes(const CommandLine& line, Stream* stream) {
    if (stream->tiff && (line.width || line.length)) {
        return "create takes no --width or --length for a TIFF: its ImageWidth and ImageLength give them";
    }
    if (stream->tiff) return "";
    if (!line.width || !line.length) return "create needs --width W and --length L";
    stream->width = *line.width;
    stream->length = *line.length;
    return "";
}

// DATA's JBIG stream written as a new document with the width and length
// patched by the driver, and verified against the stream with the two
// fields replaced.
class CreateJob : public ReplacingJob {
public:
    CreateJob(const DriverEntries& entries, const CommandLine& line)
        : entries_(entries), line_(line), data_(line.operands[0]), dest_(line.operands[1]) {}

    // Nothing is written unless DATA holds a stream whose header, with the
    // width and length in it, meets the driver's header rules.
    int Check() override {
        LocalFileReader reader;
        std::string problem = FindStream(reader, data_, &stream_);
        std::string usage = TakeSizes(line_, &stream_);
        if (!usage.empty()) {
            Write(Channel::Err, UsageErrorText(usage));
            return EXIT_USAGE;
        }
        if (problem.empty()) {
            StreamReader header(reader, stream_);
            problem = CheckHeader(header, reader, ShownName(data_), stream_.width, stream_.length);
        }
        if (problem.empty()) return EXIT_ALL_GOOD;
        Write(Channel::Out, "create: " + problem + "; nothing was written\n");
        return EXIT_REFUSED;
    }

    bool WriteInto(const std::wstring& temporary) override {
        LocalFileReader reader;
        std::string error;
        if (!OpenStream(reader, &error)) return Fail("create: cannot read " + ShownName(data_) + ": " + error);
        StreamReader source(reader, stream_);
        const uint32_t width = stream_.width, length = stream_.length;
        WriteOutcome outcome = WriteNewDocument(entries_, temporary, source, [&](DocumentSession& writer) {
            int32_t r = writer.SetPageValue(PAGE_TAG_IMAGE_WIDTH, width);
            return r != 0 ? r : writer.SetPageValue(PAGE_TAG_IMAGE_LENGTH, length);
        });
        if (outcome.sourceFailed) return Fail("create: cannot read " + ShownName(data_) + ": " + reader.ReadFailureText());
        if (outcome.code != 0) {
            return Fail("create: " + ShownName(dest_) + " failed at " + outcome.step + ": " + CodeText(outcome.code));
        }
        std::string from = stream_.tiff ? "the JBIG strip of " + ShownName(data_) : ShownName(data_);
        Write(Channel::Out, "create: " + ShownName(dest_) + " from " + from + ", " + std::to_string(outcome.bytes) +
                                " bytes, header width " + std::to_string(width) + " and length " +
                                std::to_string(length) + " patched by the driver\n");
        return true;
    }

    // What the file must hold now: the stream with XD and YD replaced.
    bool Verify(const std::wstring& temporary, std::string* verdict) override {
        LocalFileReader again;
        std::string error;
        if (!OpenStream(again, &error)) {
            *verdict = "verify: cannot read " + ShownName(data_) + " again: " + error;
            return false;
        }
        StreamReader expectedStream(again, stream_);
        PatchedSource expected(expectedStream, BIH_XD_OFFSET, stream_.width, BIH_YD_OFFSET, stream_.length);
        return VerifyDocument(entries_, temporary, dest_, expected, verdict);
    }

private:
    // DATA opened and placed at the stream's first byte.
    bool OpenStream(LocalFileReader& reader, std::string* error) const {
        if (!reader.Open(data_, error)) return false;
        if (reader.SeekTo(stream_.offset)) return true;
        *error = reader.ReadFailureText();
        return false;
    }

    static bool Fail(const std::string& text) {
        Write(Channel::Out, text + "\n");
        return false;
    }

    const DriverEntries& entries_;
    const CommandLine& line_;
    const std::wstring& data_;
    const std::wstring& dest_;
    Stream stream_;  // where the JBIG stream lies in DATA, and the sizes to patch in
};

}  // namespace

int RunCreate(const DriverLibrary& driver, const CommandLine& line) {
    CreateJob job(driver, line);
    return ReplaceDestination(job, "create", line.operands[0], line.operands[1]);
}
