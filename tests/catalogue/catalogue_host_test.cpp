// A host's view of the catalogue: the driver's name, and every sub-format
// and compression with its name and description, through the driver's
// entry points and the shipped tag library (version 51.180), in English.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../driver/entry_points.h"
#include "../../include/kivlocn.h"
#include "system_watch.h"

namespace {

// The entry points take addresses as 32-bit numbers, so the cast keeps the whole pointer only in a
// build with 32-bit pointers. A null pointer becomes 0, which is how Name and NameW ask for no
// description.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Flattens the pairs to tag, value, tag, value, so that a mismatch in order fails as surely as one
// in content. A count of zero or below gives an empty list.
std::vector<uint32_t> Pairs(const KivtFormatDescription& d) {
    std::vector<uint32_t> words;
    for (int32_t i = 0; i < d.count; ++i) {
        words.push_back(d.pairs[i].tag);
        words.push_back(d.pairs[i].value);
    }
    return words;
}

// Eight pairs, 16 words, in the order the driver must write them. Just the bits, photometric and
// tag 1826 values vary between selections.
std::vector<uint32_t> Described(uint32_t bits, uint32_t photometric, uint32_t tag1826) {
    return {259, 34661, 1687, 1, 277, 1, 258, bits, 262, photometric, 1824, 3, 1826, tag1826, 1685, 1};
}

struct Offered {
    const char* subFormat;
    uint32_t    bits;
    uint32_t    photometric;
};

const Offered kOffered[] = {
    {"Binary", 1, 0}, {"2 bit Gray", 2, 1}, {"3 bit Gray", 3, 1}, {"4 bit Gray", 4, 1},
};

const char* const kCompressions[] = {"JBIG", "Enhanced JBIG"};

std::string Name(uint32_t subFormat, uint32_t compression, KivtFormatDescription* description = nullptr) {
    char name[64];
    // The returned length leaves out the terminator and is the full length even when the name was
    // cut, so the buffer must be larger than the longest name for the string built below.
    int32_t length = ZorAZUZGetFormatName(subFormat, compression, Address(name), sizeof name, Address(description));
    EXPECT_GE(length, 0);
    return length < 0 ? std::string() : std::string(name, length);
}

std::wstring NameW(uint32_t subFormat, uint32_t compression, KivtFormatDescription* description = nullptr) {
    wchar_t name[64];
    // The size counts wide characters, not bytes: 64 here, where sizeof would give a multiple of
    // it.
    int32_t length = ZorAZUZGetFormatNameW(subFormat, compression, Address(name), 64, Address(description));
    EXPECT_GE(length, 0);
    return length < 0 ? std::wstring() : std::wstring(name, length);
}

std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

TEST(CatalogueHost, EnumeratesEverySubFormatAndCompressionWithNamesAndDescriptions) {
    SystemWatch watch;
    EXPECT_EQ(Name(KIVT_SELECT_NONE, 0), "JBIG Files (*.JBG)");
    EXPECT_EQ(Name(KIVT_SELECT_NONE, 1), "*.jbg");
    EXPECT_EQ(NameW(KIVT_SELECT_NONE, 0), L"JBIG Files (*.JBG)");

    uint16_t subFormats = 0;
    ASSERT_EQ(ZorAZUZGetFormatCount(KIVT_COUNT_SUBFORMATS, 0, &subFormats), 4);
    ASSERT_EQ(subFormats, 4);
    for (uint32_t i = 0; i < subFormats; ++i) {
        SCOPED_TRACE(kOffered[i].subFormat);
        EXPECT_EQ(Name(i, KIVT_SELECT_NONE), kOffered[i].subFormat);
        EXPECT_EQ(NameW(i, KIVT_SELECT_NONE), Wide(kOffered[i].subFormat));
        uint16_t compressions = 0;
        ASSERT_EQ(ZorAZUZGetFormatCount(KIVT_COUNT_COMPRESSIONS, i, &compressions), 2);
        ASSERT_EQ(compressions, 2);
        for (uint32_t j = 0; j < compressions; ++j) {
            SCOPED_TRACE(kCompressions[j]);
            KivtFormatDescription narrow{}, wide{};
            EXPECT_EQ(Name(i, j, &narrow), kCompressions[j]);
            EXPECT_EQ(NameW(i, j, &wide), Wide(kCompressions[j]));
            std::vector<uint32_t> expected = Described(kOffered[i].bits, kOffered[i].photometric, j);
            EXPECT_EQ(Pairs(narrow), expected);
            EXPECT_EQ(Pairs(wide), expected);
        }
    }
    EXPECT_TRUE(watch.boxes.empty());
    EXPECT_EQ(watch.wideNameLookups, 1) << "found once, then kept";
    EXPECT_EQ(watch.resourceSizes, 1);
}

TEST(CatalogueHost, GetNameCopiesTheLocalisedNameWithItsTerminator) {
    // In English the name is its own localised form: its first string only.
    unsigned char buffer[40];
    // The filler makes any byte written beyond the name visible in the loop below.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(ZorAZUZGetName(reinterpret_cast<char*>(buffer)), 0);
    // 18 characters and the terminator make 19 bytes.
    EXPECT_EQ(std::memcmp(buffer, "JBIG Files (*.JBG)", 19), 0);
    for (size_t i = 19; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xCC) << "byte " << i;
}

TEST(CatalogueHost, EnglishTextsHaveNoTranslation) {
    uint32_t size = 0;
    // The size is set even though nothing is found. It counts the key's terminator (22 + 1), while
    // LocTextLength below leaves it out.
    EXPECT_EQ(LocTextFind("Can't load file driver", &size), nullptr);
    EXPECT_EQ(size, 23u);
    EXPECT_EQ(LocTextLength("is version %d.%d"), 16u);
}

}  // namespace
