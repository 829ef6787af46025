// The host program's TIFF file that holds a page as its one strip, written
// and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/jbghost/tiff_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file in memory, read as a TIFF reader reads.
class MemoryInput : public TiffInput {
public:
    // The bytes are taken by value and moved in, so a test that passes its own vector keeps it
    // intact and can still look into it with EntryAt after ReadTiff.
    explicit MemoryInput(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t size) override {
        // The sum is made in 64 bits, so an offset of 0xFFFFFFF0 taken from a damaged field does
        // not wrap round to a small number and pass. A read that ends exactly at the last byte
        // succeeds.
        if (offset + size > bytes_.size()) return false;
        std::memcpy(buffer, bytes_.data() + offset, size);
        return true;
    }
    Bytes bytes_;
};

// Width and length differ, and so do the two resolutions, so that a writer or reader that swaps a
// pair cannot go unnoticed. Only the first element of each resolution is set; the rest stays as
// TiffPage makes it.
TiffPage SamplePage(uint32_t stripSize) {
    TiffPage page;
    page.width = 1728;
    page.length = 1100;
    page.xResolution[0] = 200;
    page.yResolution[0] = 100;
    page.stripSize = stripSize;
    return page;
}

// A whole file as jbghost tiff lays it out.
Bytes TiffFile(const TiffPage& page, uint8_t fill = 0x5A) {
    uint32_t ifd = TiffIfdOffset(page.stripSize);
    Bytes file = TiffHeader(ifd);
    // The file grows with zeros up to the directory's offset before anything is appended. The
    // directory then lands exactly where the header says it is, and padding after an odd strip
    // stays zero, as the fill below covers only the strip.
    file.resize(ifd, 0);
    std::fill(file.begin() + TIFF_STRIP_OFFSET, file.begin() + TIFF_STRIP_OFFSET + page.stripSize, fill);
    Bytes directory = TiffDirectory(page, ifd);
    file.insert(file.end(), directory.begin(), directory.end());
    return file;
}

// The offset of a tag's entry in the first directory of a little-endian file.
size_t EntryAt(const Bytes& file, uint16_t tag) {
    // Bytes 4 to 7 of the header hold the directory's offset, lowest byte first, so this helper
    // cannot be used on the big-endian file below.
    uint32_t ifd = file[4] | (file[5] << 8) | (file[6] << 16) | (file[7] << 24);
    uint32_t count = file[ifd] | (file[ifd + 1] << 8);
    for (uint32_t i = 0; i < count; ++i) {
        // Two bytes of count come first, then entries of 12 bytes: entry 0 starts at ifd + 2,
        // entry 2 at ifd + 26.
        size_t e = ifd + 2 + 12 * i;
        if ((file[e] | (file[e + 1] << 8)) == tag) return e;
    }
    // The header lies at 0, so 0 can stand for a tag that is not there. A caller that writes
    // through it would change the header instead.
    return 0;
}

TEST(TiffFile, WrittenPageReadsBackWithEveryFieldInItsType) {
    // An even and an odd size test the padding before the directory, and 5211 (0x145B) needs more
    // than one byte in its field, which shows up a wrong byte order.
    for (uint32_t stripSize : {20u, 21u, 5211u}) {
        TiffPage page = SamplePage(stripSize);
        Bytes file = TiffFile(page);
        EXPECT_EQ(TiffIfdOffset(stripSize) % 2, 0u) << stripSize;
        MemoryInput input(file);
        TiffReading reading = ReadTiff(input);
        EXPECT_EQ(reading.problem, "") << stripSize;
        EXPECT_TRUE(DescribesPage(reading, page)) << stripSize;
        EXPECT_EQ(reading.stripOffset, TIFF_STRIP_OFFSET);
        EXPECT_EQ(reading.fillOrder, FILL_ORDER_LSB_FIRST);
        // Tag, TIFF 6.0 type: the entries in ascending order, nothing after them.
        const std::pair<uint16_t, uint16_t> types[] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                                        {266, 3}, {273, 4}, {274, 3}, {277, 3}, {278, 4},
                                                        {279, 4}, {282, 5}, {283, 5}, {296, 3}};
        size_t previous = 0;
        for (auto [tag, type] : types) {
            size_t e = EntryAt(file, tag);
            // ASSERT leaves the test here, since with e at 0 the type check below would read bytes
            // of the header.
            ASSERT_NE(e, 0u) << tag;
            EXPECT_GT(e, previous) << tag;
            EXPECT_EQ(file[e + 2] | (file[e + 3] << 8), type) << tag;
            previous = e;
        }
    }
}

TEST(TiffFile, BigEndianFilesAndFillOrderOneRead) {
    // A big-endian file made by hand: the header, a 20-byte strip at 8, and
    // the six tags that a JBIG strip needs, FillOrder 1 among them.
    Bytes file(28, 0x33);
    // The last four bytes are the directory's offset: 8 bytes of header and 20 of strip put it at
    // 28.
    const uint8_t header[] = {'M', 'M', 0, 42, 0, 0, 0, 28};
    std::copy(std::begin(header), std::end(header), file.begin());
    // Appends one 12-byte entry with a count of 1, high bytes first. Calls must come in the order
    // of the tags, as nothing sorts them.
    auto entry = [&file](uint16_t tag, uint16_t type, uint32_t value) {
        Bytes e = {uint8_t(tag >> 8), uint8_t(tag), 0, uint8_t(type), 0, 0, 0, 1};
        if (type == 3) {
            // A SHORT fills the first two bytes of the four-byte value field whatever the byte
            // order: 640 becomes 02 80 00 00. A reader that took the field as a LONG would get
            // 0x02800000.
            e.insert(e.end(), {uint8_t(value >> 8), uint8_t(value), 0, 0});
        } else {
            e.insert(e.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
        }
        file.insert(file.end(), e.begin(), e.end());
    };
    // Six entries, as a big-endian count.
    file.push_back(0);
    file.push_back(6);
    // Width is a SHORT and length a LONG, so the reader has to accept either type for a dimension.
    entry(256, 3, 640);
    entry(257, 4, 480);
    entry(259, 3, 34661);
    entry(266, 3, 1);
    entry(273, 4, 8);
    entry(279, 4, 20);
    // Four zero bytes after the last entry are the offset of a next directory, and zero says that
    // there is none.
    file.insert(file.end(), {0, 0, 0, 0});
    MemoryInput input(file);
    TiffReading reading = ReadTiff(input);
    EXPECT_EQ(reading.problem, "");
    EXPECT_EQ(reading.page.width, 640u);
    EXPECT_EQ(reading.page.length, 480u);
    EXPECT_EQ(reading.fillOrder, FILL_ORDER_MSB_FIRST);
    EXPECT_EQ(reading.page.stripSize, 20u);
}

// The change is a plain function pointer, so the lambdas in the table can capture nothing and work
// only on the file they are given.
struct RefusalCase {
    const char* id;
    void (*change)(Bytes& file);
    const char* words;  // in the problem
};

void PutShort(Bytes& file, size_t at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The low half goes first, as in the files TiffFile makes: 8 is stored as 08 00 00 00.
void PutLong(Bytes& file, size_t at, uint32_t value) {
    PutShort(file, at, value & 0xFFFF);
    PutShort(file, at + 2, value >> 16);
}

// Each change spoils one thing in a good file with a 40-byte strip. Within an entry, +2 is the
// type, +4 the count and +8 the value; renaming a tag to 999 or 250 makes it missing. The next
// directory's offset is at size - 20, because two 8-byte resolutions follow its four bytes.
const RefusalCase kRefusals[] = {
    {"no compression", [](Bytes& f) { PutShort(f, EntryAt(f, 259), 999); }, "no Compression tag"},
    {"lzw", [](Bytes& f) { PutShort(f, EntryAt(f, 259) + 8, 5); }, "its compression is 5, not JBIG (34661)"},
    {"compression as LONG", [](Bytes& f) { PutShort(f, EntryAt(f, 259) + 2, 4); }, "tag 259 has a type"},
    {"two strips",
     [](Bytes& f) {
         // Both counts become 2, so the tags agree with each other and the number of strips is the
         // reason to refuse.
         PutLong(f, EntryAt(f, 273) + 4, 2);
         PutLong(f, EntryAt(f, 279) + 4, 2);
     },
     "in 2 strips; a JBIG TIFF holds the whole stream in one"},
    {"no strip", [](Bytes& f) { PutShort(f, EntryAt(f, 273), 999); }, "StripOffsets or StripByteCounts is missing"},
    {"no width", [](Bytes& f) { PutShort(f, EntryAt(f, 256), 250); }, "lacks ImageWidth or ImageLength"},
    {"fill order 3", [](Bytes& f) { PutShort(f, EntryAt(f, 266) + 8, 3); }, "FillOrder is 3"},
    {"strip past the end", [](Bytes& f) { PutLong(f, EntryAt(f, 279) + 8, 100000); }, "runs past the end"},
    {"strip offset past the end", [](Bytes& f) { PutLong(f, EntryAt(f, 273) + 8, 0xFFFFFFF0u); },
     "runs past the end"},
    {"second directory", [](Bytes& f) { PutLong(f, f.size() - 20, 8); }, "more than one image"},
    {"directory outside", [](Bytes& f) { PutLong(f, 4, 0x7FFFFFF0); }, "lies outside the file"},
    {"directory offset 0", [](Bytes& f) { PutLong(f, 4, 0); }, "lies outside the file"},
    {"entry count too large", [](Bytes& f) { PutShort(f, TiffIfdOffset(40), 60000); }, "damaged (60000 entries)"},
    {"no entries", [](Bytes& f) { PutShort(f, TiffIfdOffset(40), 0); }, "damaged (0 entries)"},
    {"resolution outside", [](Bytes& f) { PutLong(f, EntryAt(f, 282) + 8, 0xFFFFFFF0u); },
     "tag 282 points outside the file"},
    {"not a TIFF header", [](Bytes& f) { f[2] = 43; }, "not a TIFF header"},
    {"truncated", [](Bytes& f) { f.resize(5); }, "header cannot be read"},
};

TEST(TiffFile, OtherTiffsAreRefusedWithTheirReason) {
    for (const RefusalCase& c : kRefusals) {
        // A new file for each case, since the change is made in place and would otherwise carry
        // over into the next one.
        Bytes file = TiffFile(SamplePage(40));
        c.change(file);
        MemoryInput input(file);
        TiffReading reading = ReadTiff(input);
        // A file that is accepted leaves the problem empty, which holds none of the words, so it
        // fails here as well.
        EXPECT_NE(reading.problem.find(c.words), std::string::npos) << c.id << ": " << reading.problem;
    }
}

TEST(TiffFile, SignatureAndBitReversal) {
    const uint8_t little[] = {'I', 'I', 42, 0}, big[] = {'M', 'M', 0, 42}, jbig[] = {0, 0, 1, 0};
    EXPECT_TRUE(IsTiffSignature(little, 4));
    EXPECT_TRUE(IsTiffSignature(big, 4));
    EXPECT_FALSE(IsTiffSignature(jbig, 4));
    // The right bytes but only three of them: a signature needs all four.
    EXPECT_FALSE(IsTiffSignature(little, 3));
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    EXPECT_EQ(ReverseBits(0xF0), 0x0F);
    // 0xA6 is 1010 0110; read from the other end it is 0110 0101, or 0x65.
    EXPECT_EQ(ReverseBits(0xA6), 0x65);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(ReverseBits(ReverseBits(static_cast<uint8_t>(b))), b);
}

}  // namespace
