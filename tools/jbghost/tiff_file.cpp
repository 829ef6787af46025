#include "tiff_file.h"

#include <iterator>
#include <optional>
#include <span>

namespace {

// Field types of TIFF 6.0.
constexpr uint16_t TYPE_SHORT = 3;
constexpr uint16_t TYPE_LONG = 4;
constexpr uint16_t TYPE_RATIONAL = 5;

// Tag numbers.
constexpr uint16_t TAG_IMAGE_WIDTH = 256;
constexpr uint16_t TAG_IMAGE_LENGTH = 257;
constexpr uint16_t TAG_BITS_PER_SAMPLE = 258;
constexpr uint16_t TAG_COMPRESSION = 259;
constexpr uint16_t TAG_PHOTOMETRIC = 262;
constexpr uint16_t TAG_FILL_ORDER = 266;
constexpr uint16_t TAG_STRIP_OFFSETS = 273;
constexpr uint16_t TAG_ORIENTATION = 274;
constexpr uint16_t TAG_SAMPLES_PER_PIXEL = 277;
constexpr uint16_t TAG_ROWS_PER_STRIP = 278;
constexpr uint16_t TAG_STRIP_BYTE_COUNTS = 279;
constexpr uint16_t TAG_X_RESOLUTION = 282;
constexpr uint16_t TAG_Y_RESOLUTION = 283;
constexpr uint16_t TAG_RESOLUTION_UNIT = 296;

// Tag and type take 2 bytes each, the count of values 4 and the value field 4.
constexpr uint32_t ENTRY_SIZE = 12;
// A directory with more entries than this is no page this program wrote or
// can take; the bound keeps a damaged count from asking for megabytes.
constexpr uint32_t MOST_ENTRIES = 1024;

// Low byte first whatever the host's byte order, to match the "II" that TiffHeader writes. Bits
// above the 16th are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Has no count of values, because TiffDirectory writes a count of 1 for each entry.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t value;  // SHORT and LONG: the value; RATIONAL: index into the rationals
};

// Reads integers in the file's byte order.
struct Order {
    bool big = false;
    uint32_t U16(const uint8_t* p) const { return big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8); }
    // U16 returns an unsigned value, so the shift by 16 cannot overflow an int. The bytes 00 00 00
    // 08 give 8 when big is set and 0x08000000 when it is not.
    uint32_t U32(const uint8_t* p) const {
        return big ? (U16(p) << 16) | U16(p + 2) : U16(p) | (U16(p + 2) << 16);
    }
};

std::string Count(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first directory's entries as the file holds them.
struct Directory {
    Order order;                   // the file's byte order
    uint32_t count = 0;            // entries
    std::vector<uint8_t> entries;  // count entries, then the next directory's offset
};

// The tags of one value that the page's reading looks at.
struct Scalar {
    uint16_t tag;
    bool longAllowed;  // LONG as well as SHORT
    std::optional<uint32_t> value;
};

// What the entries give besides the page's fields.
struct Strips {
    uint32_t counts[2] = {};               // values of StripOffsets and StripByteCounts
    std::optional<uint32_t> firsts[2];     // the first of each
};

// Reads the header and the first directory. An empty text, or why not;
// `readFailed` when the file could not be read where it should have been.
std::string ReadFirstDirectory(TiffInput& input, Directory* directory, bool* readFailed) {
    uint64_t size = input.Size();
    uint8_t header[TIFF_HEADER_SIZE];
    if (!input.ReadAt(0, header, sizeof header)) {
        *readFailed = size >= TIFF_HEADER_SIZE;
        return "its header cannot be read";
    }
    if (!IsTiffSignature(header, sizeof header)) return "its header is not a TIFF header";
    const Order order{header[0] == 'M'};
    directory->order = order;
    uint64_t at = order.U32(header + TIFF_IFD_OFFSET_AT);
    uint8_t countBytes[2];
    if (at < TIFF_HEADER_SIZE || at + 2 > size || !input.ReadAt(at, countBytes, 2)) {
        return "its first directory lies outside the file";
    }
    uint32_t count = order.U16(countBytes);
    if (count == 0 || count > MOST_ENTRIES || at + 2 + uint64_t{count} * ENTRY_SIZE + 4 > size) {
        return "its first directory is damaged (" + Count(count, "entry", "entries") + ")";
    }
    directory->count = count;
    directory->entries.resize(count * ENTRY_SIZE + 4);
    if (!input.ReadAt(at + 2, directory->entries.data(), static_cast<uint32_t>(directory->entries.size()))) {
        *readFailed = true;
        return "its first directory cannot be read";
    }
    return "";
}

// Takes one entry into the scalars, the strips or the resolutions. An empty
// text, or why the entry cannot be taken.
std::string TakeEntry(TiffInput& input, const Order& order, const uint8_t* e, std::span<Scalar> scalars,
                      Strips* strips, TiffPage* page) {
    uint32_t tag = order.U16(e), type = order.U16(e + 2), n = order.U32(e + 4);
    // One SHORT or LONG stands in the value field itself.
    uint32_t value = type == TYPE_SHORT ? order.U16(e + 8) : order.U32(e + 8);
    std::string bad = "its tag " + std::to_string(tag) + " has a type or count that it may not have";
    for (Scalar& scalar : scalars) {
        if (scalar.tag != tag) continue;
        bool typed = type == TYPE_SHORT || (scalar.longAllowed && type == TYPE_LONG);
        // A JBIG page has one sample per pixel: one value each.
        if (!typed || n != 1) return bad;
        scalar.value = value;
    }
    if (tag == TAG_STRIP_OFFSETS || tag == TAG_STRIP_BYTE_COUNTS) {
        if ((type != TYPE_SHORT && type != TYPE_LONG) || n == 0) return bad;
        int which = tag == TAG_STRIP_OFFSETS ? 0 : 1;
        strips->counts[which] = n;
        if (n == 1) strips->firsts[which] = value;
    }
    if (tag == TAG_X_RESOLUTION || tag == TAG_Y_RESOLUTION) {
        if (type != TYPE_RATIONAL || n != 1) return bad;
        uint8_t pair[8];
        if (!input.ReadAt(order.U32(e + 8), pair, sizeof pair)) {
            return "its tag " + std::to_string(tag) + " points outside the file";
        }
        uint32_t* into = tag == TAG_X_RESOLUTION ? page->xResolution : page->yResolution;
        into[0] = order.U32(pair);
        into[1] = order.U32(pair + 4);
    }
    return "";
}

// Takes every entry of the directory into the reading, TIFF's defaults for
// the tags it lacks. An empty text, or why an entry cannot be taken.
std::string TakeEntries(TiffInput& input, const Directory& directory, TiffReading* reading) {
    Scalar scalars[] = {
        {TAG_IMAGE_WIDTH, true, {}},      {TAG_IMAGE_LENGTH, true, {}},   {TAG_BITS_PER_SAMPLE, false, {}},
        {TAG_COMPRESSION, false, {}},     {TAG_PHOTOMETRIC, false, {}},   {TAG_FILL_ORDER, false, {}},
        {TAG_ORIENTATION, false, {}},     {TAG_SAMPLES_PER_PIXEL, false, {}}, {TAG_ROWS_PER_STRIP, true, {}},
        {TAG_RESOLUTION_UNIT, false, {}},
    };
    Strips strips;
    for (uint32_t i = 0; i < directory.count; ++i) {
        const uint8_t* e = directory.entries.data() + i * ENTRY_SIZE;
        std::string problem = TakeEntry(input, directory.order, e, scalars, &strips, &reading->page);
        if (!problem.empty()) return problem;
    }
    const std::optional<uint32_t>& width = scalars[0].value;
    const std::optional<uint32_t>& length = scalars[1].value;
    const std::optional<uint32_t>& compression = scalars[3].value;
    reading->page.bitsPerSample = static_cast<uint16_t>(scalars[2].value.value_or(1));
    reading->page.photometric = static_cast<uint16_t>(scalars[4].value.value_or(PHOTOMETRIC_MIN_IS_WHITE));
    reading->fillOrder = static_cast<uint16_t>(scalars[5].value.value_or(FILL_ORDER_MSB_FIRST));
    reading->page.orientation = static_cast<uint16_t>(scalars[6].value.value_or(ORIENTATION_TOP_LEFT));
    reading->samplesPerPixel = static_cast<uint16_t>(scalars[7].value.value_or(1));
    reading->rowsPerStrip = scalars[8].value.value_or(UINT32_MAX);
    reading->resolutionUnit = static_cast<uint16_t>(scalars[9].value.value_or(TIFF_RESOLUTION_UNIT_INCH));
    reading->compression = static_cast<uint16_t>(compression.value_or(1));
    reading->page.width = width.value_or(0);
    reading->page.length = length.value_or(0);
    reading->stripOffset = strips.firsts[0].value_or(0);
    reading->page.stripSize = strips.firsts[1].value_or(0);

    if (directory.order.U32(directory.entries.data() + directory.count * ENTRY_SIZE) != 0) {
        return "it holds more than one image, and a JBIG document holds one page";
    }
    if (!compression) return "it has no Compression tag: its image is not compressed, not JBIG (34661)";
    if (reading->compression != COMPRESSION_JBIG) {
        return "its compression is " + std::to_string(reading->compression) + ", not JBIG (34661)";
    }
    if (!width || !length) return "it lacks ImageWidth or ImageLength";
    if (strips.counts[0] == 0 || strips.counts[1] == 0) {
        return "it has no strip: StripOffsets or StripByteCounts is missing";
    }
    if (strips.counts[0] != 1 || strips.counts[1] != 1) {
        uint32_t most = strips.counts[0] > strips.counts[1] ? strips.counts[0] : strips.counts[1];
        return "it holds its image in " + Count(most, "strip", "strips") +
               "; a JBIG TIFF holds the whole stream in one";
    }
    return "";
}

// Whether the one JBIG strip can be taken as it is.
std::string JudgeStrip(const TiffReading& reading, uint64_t size) {
    if (reading.fillOrder != FILL_ORDER_MSB_FIRST && reading.fillOrder != FILL_ORDER_LSB_FIRST) {
        return "its FillOrder is " + std::to_string(reading.fillOrder) + ", neither 1 nor 2";
    }
    if (uint64_t{reading.stripOffset} + reading.page.stripSize > size) {
        return "its strip (" + Count(reading.page.stripSize, "byte", "bytes") + " at offset " +
               std::to_string(reading.stripOffset) + ") runs past the end of the file";
    }
    return "";
}

}  // namespace

std::vector<uint8_t> TiffHeader(uint32_t ifdOffset) {
    std::vector<uint8_t> out = {'I', 'I'};
    Put16(out, 42);
    Put32(out, ifdOffset);
    return out;
}

// An odd strip is followed by one pad byte: 100 bytes give 8 + 100 = 108, 101 bytes give 8 + 101 +
// 1 = 110. The pad byte belongs neither to the strip's byte count nor to TiffDirectory's output.
uint32_t TiffIfdOffset(uint32_t stripSize) { return TIFF_STRIP_OFFSET + stripSize + (stripSize & 1); }

std::vector<uint8_t> TiffDirectory(const TiffPage& page, uint32_t ifdOffset) {
    // In ascending tag order, as TIFF requires.
    const Entry entries[] = {
        {TAG_IMAGE_WIDTH, TYPE_LONG, page.width},
        {TAG_IMAGE_LENGTH, TYPE_LONG, page.length},
        {TAG_BITS_PER_SAMPLE, TYPE_SHORT, page.bitsPerSample},
        {TAG_COMPRESSION, TYPE_SHORT, COMPRESSION_JBIG},
        {TAG_PHOTOMETRIC, TYPE_SHORT, page.photometric},
        {TAG_FILL_ORDER, TYPE_SHORT, FILL_ORDER_LSB_FIRST},
        {TAG_STRIP_OFFSETS, TYPE_LONG, TIFF_STRIP_OFFSET},
        {TAG_ORIENTATION, TYPE_SHORT, page.orientation},
        {TAG_SAMPLES_PER_PIXEL, TYPE_SHORT, 1},
        {TAG_ROWS_PER_STRIP, TYPE_LONG, page.length},
        {TAG_STRIP_BYTE_COUNTS, TYPE_LONG, page.stripSize},
        {TAG_X_RESOLUTION, TYPE_RATIONAL, 0},
        {TAG_Y_RESOLUTION, TYPE_RATIONAL, 1},
        {TAG_RESOLUTION_UNIT, TYPE_SHORT, TIFF_RESOLUTION_UNIT_INCH},
    };
    // The order must match the indices in the two RATIONAL entries: 0 for X, 1 for Y.
    const uint32_t* rationals[] = {page.xResolution, page.yResolution};
    uint32_t count = static_cast<uint32_t>(std::size(entries));
    // The rationals start right after the entry count, the entries and the next-directory offset.
    // With 14 entries and ifdOffset 108 that is 108 + 2 + 168 + 4 = 282, so X lies at 282 and Y at
    // 290.
    uint32_t valuesAt = ifdOffset + 2 + count * ENTRY_SIZE + 4;

    std::vector<uint8_t> out;
    Put16(out, count);
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, 1);
        if (e.type == TYPE_SHORT) {
            // A SHORT stands in the first two bytes of the value field.
            Put16(out, e.value);
            // Fills the value field to 4 bytes; without it every later entry would be shifted.
            Put16(out, 0);
        } else if (e.type == TYPE_LONG) {
            Put32(out, e.value);
        } else {
            Put32(out, valuesAt + 8 * e.value);
        }
    }
    Put32(out, 0);  // no next directory
    // Must come directly after the next-directory offset, where valuesAt points.
    for (const uint32_t* r : rationals) {
        Put32(out, r[0]);
        Put32(out, r[1]);
    }
    return out;
}

bool IsTiffSignature(const uint8_t* bytes, size_t size) {
    // Comes before any byte is looked at, so a shorter buffer is never read past its end. The 42
    // must be in the byte order that the letters name: "II" followed by 0, 42 is refused.
    if (size < 4) return false;
    return (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
           (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42);
}

TiffReading ReadTiff(TiffInput& input) {
    TiffReading reading;
    Directory directory;
    reading.problem = ReadFirstDirectory(input, &directory, &reading.readFailed);
    if (reading.problem.empty()) reading.problem = TakeEntries(input, directory, &reading);
    if (reading.problem.empty()) reading.problem = JudgeStrip(reading, input.Size());
    return reading;
}

// Stricter than ReadTiff, which also accepts FillOrder 1 and other strip offsets. Resolutions are
// compared part by part, so 400/2 does not match 200/1.
bool DescribesPage(const TiffReading& reading, const TiffPage& page) {
    const TiffPage& read = reading.page;
    return reading.problem.empty() && read.width == page.width && read.length == page.length &&
           read.bitsPerSample == page.bitsPerSample && read.photometric == page.photometric &&
           read.orientation == page.orientation && read.xResolution[0] == page.xResolution[0] &&
           read.xResolution[1] == page.xResolution[1] && read.yResolution[0] == page.yResolution[0] &&
           read.yResolution[1] == page.yResolution[1] && read.stripSize == page.stripSize &&
           reading.compression == COMPRESSION_JBIG && reading.fillOrder == FILL_ORDER_LSB_FIRST &&
           reading.resolutionUnit == TIFF_RESOLUTION_UNIT_INCH && reading.samplesPerPixel == 1 &&
           reading.rowsPerStrip == page.length && reading.stripOffset == TIFF_STRIP_OFFSET;
}

uint8_t ReverseBits(uint8_t byte) {
    uint8_t reversed = 0;
    // Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0x16 becomes 0x68. Applying it twice gives
    // the byte back.
    for (int bit = 0; bit < 8; ++bit) reversed |= ((byte >> bit) & 1) << (7 - bit);
    return reversed;
}
