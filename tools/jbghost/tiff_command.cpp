#include "tiff_command.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "../../format/jbig_markers.h"
#include "../../include/kivramn.h"
#include "console.h"
#include "examination.h"
#include "local_files.h"
#include "new_document.h"
#include "page_tags.h"
#include "progress_bar.h"
#include "replacing_write.h"
#include "stream_file.h"
#include "tiff_file.h"

namespace {

// What the driver's page tags say, for the TIFF's directory.
struct SourcePage {
    // DescribePage leaves its length and strip size unset, because both depend on the page data;
    // RunTiff fills them in after the last read.
    TiffPage page;
    uint32_t planes = 0;  // BitsPerSample: the header's P
    uint32_t yd = 0;      // ImageLength: the header's YD
    std::string lacking;  // a tag the page lacks, or empty
};

// The one unsigned value of an integer tag, when it holds one.
std::optional<uint32_t> OneValue(const TagReading& tag) {
    if (tag.code != 0 || tag.integers.size() != 1) return std::nullopt;
    int64_t v = tag.integers[0];
    // A signed tag can hold -1, which the cast would turn into 4294967295, so values outside the
    // unsigned range count as no value.
    if (v < 0 || v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// The one fraction of a RATIONAL tag, when it holds one.
bool OneRational(const TagReading& tag, uint32_t (&into)[2]) {
    if (tag.code != 0 || tag.rationals.size() != 1) return false;
    auto [numerator, denominator] = tag.rationals[0];
    // A denominator of 0 is no fraction: 200/1 passes and 200/0 is turned down, while a numerator
    // of 0 is accepted.
    if (numerator < 0 || numerator > UINT32_MAX || denominator <= 0 || denominator > UINT32_MAX) return false;
    into[0] = static_cast<uint32_t>(numerator);
    into[1] = static_cast<uint32_t>(denominator);
    return true;
}

SourcePage DescribePage(const DriverEntries& entries, JBIGPage* page) {
    SourcePage source;
    std::map<uint32_t, TagReading> tags;
    // Keyed by number for the lookups below; if a number came twice, the later reading would
    // replace the earlier.
    for (TagReading& tag : ReadPageTags(entries, page)) tags[tag.number] = std::move(tag);
    auto value = [&tags](uint32_t number) {
        auto found = tags.find(number);
        // A tag that is absent and one whose value cannot be used look the same to the caller.
        return found == tags.end() ? std::nullopt : OneValue(found->second);
    };
    auto rational = [&tags](uint32_t number, uint32_t (&into)[2]) {
        auto found = tags.find(number);
        return found != tags.end() && OneRational(found->second, into);
    };
    std::optional<uint32_t> width = value(PAGE_TAG_IMAGE_WIDTH);
    std::optional<uint32_t> length = value(PAGE_TAG_IMAGE_LENGTH);
    std::optional<uint32_t> planes = value(PAGE_TAG_BITS_PER_SAMPLE);
    // The tags that a TIFF reader cannot do without; the others keep
    // their TIFF defaults when the page lacks them.
    if (!width) source.lacking = "ImageWidth";
    // Each check overwrites the one before, so with several tags missing the last one checked is
    // named. RunTiff stops on any name here, which is why the zeros put in below for missing
    // values never reach a TIFF.
    if (!length) source.lacking = "ImageLength";
    if (!planes) source.lacking = "BitsPerSample";
    if (!rational(PAGE_TAG_X_RESOLUTION, source.page.xResolution)) source.lacking = "XResolution";
    if (!rational(PAGE_TAG_Y_RESOLUTION, source.page.yResolution)) source.lacking = "YResolution";
    source.page.width = width.value_or(0);
    source.yd = length.value_or(0);
    source.planes = planes.value_or(0);
    source.page.photometric = static_cast<uint16_t>(value(PAGE_TAG_PHOTOMETRIC).value_or(PHOTOMETRIC_MIN_IS_WHITE));
    source.page.orientation = static_cast<uint16_t>(value(PAGE_TAG_ORIENTATION).value_or(ORIENTATION_TOP_LEFT));
    return source;
}

// The size of the document as the host knows it without the driver, for
// the progress bar; 0 for a URL, whose size only its server knows.
uint64_t KnownSize(const std::wstring& name) {
    if (IsMemoryName(name)) {
        int32_t size = KivrFileGet(name.c_str(), nullptr, 0);
        // A negative answer is a failure code and becomes 0, which lies below PROGRESS_MIN_BYTES,
        // so no bar is shown.
        return size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    if (IsUrlName(name)) return 0;
    LocalFacts facts = LookAt(name);
    return facts.size > 0 ? static_cast<uint64_t>(facts.size) : 0;
}

// The TIFF's tail once the strip is written: the pad byte that puts the
// directory at an even offset, the directory, and its offset in the header.
int32_t FinishTiff(StreamFile& out, const TiffPage& page) {
    uint32_t ifdOffset = TiffIfdOffset(page.stripSize);
    // What lies between the strip's end and the directory is the padding, filled with zeros; it is
    // empty when the directory follows the strip directly.
    std::vector<uint8_t> tail(ifdOffset - TIFF_STRIP_OFFSET - page.stripSize, 0);
    std::vector<uint8_t> directory = TiffDirectory(page, ifdOffset);
    tail.insert(tail.end(), directory.begin(), directory.end());
    int32_t result = out.Write(tail.data(), static_cast<uint32_t>(tail.size()));
    // The header goes last, over the one RunTiff wrote with offset 0, because the directory's
    // place depends on the strip's size.
    if (result == 0) result = out.SeekTo(0);
    std::vector<uint8_t> header = TiffHeader(ifdOffset);
    if (result == 0) result = out.Write(header.data(), static_cast<uint32_t>(header.size()));
    // Close can still report a failure for bytes written earlier, so its code is the result. After
    // a failed write the stream stays open for the destructor of out to close.
    return result == 0 ? out.Close() : result;
}

// Reads the new file back as a TIFF reader would and compares its strip
// with a second reading of the source. True when both hold; `verdict`
// says how it went.
bool VerifyTiff(const DriverEntries& entries, const std::wstring& written, const std::wstring& dest,
                const std::wstring& source, const TiffPage& page, std::string* verdict) {
    std::string shown = ShownName(dest);
    StreamFile file(entries);
    int32_t code = file.Open(written);
    if (code != 0) {
        *verdict = "verify: " + shown + " as written cannot be opened: " + CodeText(code);
        return false;
    }
    TiffReading reading = ReadTiff(file);
    if (!reading.problem.empty()) {
        *verdict = "verify: " + shown + " as written is a TIFF, but " + reading.problem;
        return false;
    }
    if (!DescribesPage(reading, page)) {
        *verdict = "verify: " + shown + " as written has other tags than were written";
        return false;
    }
    DocumentSession again(entries);
    const char* step = "";
    code = OpenToRead(again, source, &step);
    if (code != 0) {
        *verdict = "verify: " + ShownName(source) + " cannot be read again: refused at " + step + ": " + CodeText(code);
        return false;
    }
    code = file.SeekTo(TIFF_STRIP_OFFSET);
    if (code != 0) {
        *verdict = "verify: " + shown + " as written cannot be read: " + CodeText(code);
        return false;
    }
    StripSource strip(file, page.stripSize, false);
    Comparison comparison = CompareSources(strip, again);
    if (comparison.codeA != 0) {
        *verdict = "verify: " + shown + "'s strip cannot be read: " + CodeText(comparison.codeA);
    } else if (comparison.codeB != 0) {
        *verdict = "verify: " + ShownName(source) + " cannot be read again: " + CodeText(comparison.codeB);
    } else if (comparison.firstDifference >= 0) {
        *verdict = "verify: " + shown + "'s strip differs from the page data, first at byte " +
                   std::to_string(comparison.firstDifference);
    } else {
        *verdict = "verify: " + shown + " reads back as a TIFF of " + std::to_string(page.width) + " by " +
                   std::to_string(page.length) + " pixels whose one strip holds the " +
                   std::to_string(comparison.sizeA) + " bytes of page data, identical byte for byte";
    }
    return comparison.Identical();
}

// The source's page data written as the one strip of a TIFF, with a
// directory from the driver's page tags, and verified as a TIFF reader
// reads it against a second reading of the source.
class TiffJob : public ReplacingJob {
public:
    TiffJob(const DriverEntries& entries, const std::wstring& source, const std::wstring& dest)
        : entries_(entries), source_(source), dest_(dest) {}

    // The source stays open until its page data is written; a page that a
    // TIFF reader could not decode is refused before anything is written.
    bool Open() override {
        reader_ = std::make_unique<DocumentSession>(entries_);
        const char* step = "";
        int32_t code = OpenToRead(*reader_, source_, &step);
        if (code != 0) {
            // Closed first: the host's own look at a refused source opens it again.
            const uint32_t openError = reader_->openError();
            reader_.reset();
            ReportRefusedSource(entries_, "tiff", source_, code, step, -1, openError);
            return false;
        }
        described_ = DescribePage(entries_, reader_->page());
        if (!described_.lacking.empty()) {
            return Fail("tiff: " + ShownName(source_) + "'s page has no usable " + described_.lacking + " tag");
        }
        if (described_.planes != 1) {
            return Fail("tiff: " + ShownName(source_) + " has " + std::to_string(described_.planes) +
                        " bit planes, and TIFF readers decode a JBIG page of one bit plane only; no TIFF was "
                        "written");
        }
        return true;
    }

    bool WriteInto(const std::wstring& temporary) override {
        StreamFile out(entries_);
        int32_t code = out.Create(temporary);
        // The header's directory offset is known once the strip is written.
        std::vector<uint8_t> header = TiffHeader(0);
        if (code == 0) code = out.Write(header.data(), static_cast<uint32_t>(header.size()));
        if (code != 0) return Fail("tiff: " + ShownName(dest_) + " failed at create: " + CodeText(code));
        int32_t readFailure = 0;
        if (!WriteStrip(out, &readFailure)) return false;
        if (readFailure == 0) readFailure = JudgeDelivery(source_, bytes_);
        if (readFailure == 0 && !FinishPage(out)) return false;
        reader_.reset();
        if (readFailure != 0) {
            ReportRefusedSource(entries_, "tiff", source_, readFailure, "read", bytes_);
            return false;
        }
        const TiffPage& page = described_.page;
        std::string from = scanner_.newLength() ? " (the length from the NEWLEN marker; the header says " +
                                                      std::to_string(described_.yd) + ")"
                                                : "";
        Write(Channel::Out, "tiff: " + ShownName(source_) + " to " + ShownName(dest_) + ", " + std::to_string(page.width) +
                                " by " + std::to_string(page.length) + " pixels" + from + ", " +
                                std::to_string(bytes_) + " bytes of page data in one strip\n");
        return true;
    }

    bool Verify(const std::wstring& temporary, std::string* verdict) override {
        return VerifyTiff(entries_, temporary, dest_, source_, described_.page, verdict);
    }

private:
    // Copies the page data into the strip, scanning it for markers as it
    // passes. False when the TIFF could not be written; a failed read of
    // the source ends the strip with its code in `readFailure`.
    bool WriteStrip(StreamFile& out, int32_t* readFailure) {
        ProgressBar progress("tiff", KnownSize(source_), PROGRESS_MIN_BYTES, PROGRESS_MEBIBYTE, " MiB");
        std::vector<uint8_t> buffer(TRANSFER_SIZE);
        for (;;) {
            int32_t got = reader_->Read(buffer.data(), TRANSFER_SIZE);
            if (got == 0) break;
            if (got < 0) {
                *readFailure = got;
                break;
            }
            scanner_.Feed(buffer.data(), static_cast<size_t>(got));
            int32_t code = out.Write(buffer.data(), static_cast<uint32_t>(got));
            if (code != 0) {
                progress.Clear();
                return Fail("tiff: " + ShownName(dest_) + " failed at write: " + CodeText(code));
            }
            bytes_ += got;
            progress.Show(static_cast<uint64_t>(bytes_));
        }
        progress.Clear();
        return true;
    }

    // The page's real length, then the directory and the header's offset of it.
    bool FinishPage(StreamFile& out) {
        TiffPage& page = described_.page;
        page.length = PageLength(described_.yd, scanner_);
        page.stripSize = static_cast<uint32_t>(bytes_);
        if (page.length == 0 || page.length > described_.yd) {
            return Fail("tiff: " + ShownName(source_) + "'s NEWLEN marker gives the page " + std::to_string(page.length) +
                        " lines, and a page of " + std::to_string(described_.yd) +
                        " may only be shortened to 1 or more");
        }
        int32_t code = FinishTiff(out, page);
        if (code != 0) return Fail("tiff: " + ShownName(dest_) + " failed at write: " + CodeText(code));
        return true;
    }

    static bool Fail(const std::string& text) {
        Write(Channel::Out, text + "\n");
        return false;
    }

    const DriverEntries& entries_;
    const std::wstring& source_;
    const std::wstring& dest_;
    std::unique_ptr<DocumentSession> reader_;  // the source, from Open to the end of WriteInto
    SourcePage described_;                     // what its page tags say
    MarkerScanner scanner_;                    // the page data's markers, as it passes
    int64_t bytes_ = 0;                        // page data written into the strip
};

}  // namespace

int RunTiff(const DriverLibrary& driver, const CommandLine& line) {
    TiffJob job(driver, line.operands[0], line.operands[1]);
    return ReplaceDestination(job, "tiff", line.operands[0], line.operands[1]);
}
