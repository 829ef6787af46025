// The tag library's catalogue operations on their own: the driver's table
// and callback, altered copies of the table, and callbacks that misbehave.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../include/kivtiffn.h"

namespace {

const int32_t ARG = KIVT_ERR_ARGUMENT;
const int32_t RANGE = KIVT_ERR_RANGE;

// Gives each test its own table to alter. The copy is shallow: the text pointers still lead to the
// driver's strings, so a test replaces a pointer and leaves the characters alone. The byte copy
// relies on the driver's table and the library's type having the same layout.
KivtCatalogue DriverCatalogue() {
    KivtCatalogue catalogue;
    std::memcpy(&catalogue, &JBIG_FORMAT_CATALOGUE, sizeof catalogue);
    return catalogue;
}

// The driver declares its callback with its own record types; the cast holds only while those
// match the library's in layout and calling convention.
const KivtDescribeProc DRIVER_DESCRIBE = reinterpret_cast<KivtDescribeProc>(&DescribeSubFormat);

// The callback signature has no context argument, so what Refuse receives is kept here. A test
// that counts calls must first set describeCalls to 0.
KivtFormatSelection seen;
int describeCalls = 0;

// Copies the selection, because the pointer need not outlive the call, and returns a distinctive
// negative number that the caller can recognise if it is passed through unchanged.
int32_t KIVAPI Refuse(const KivtFormatSelection* selection, uint32_t, KivtFormatDescription*) {
    seen = *selection;
    ++describeCalls;
    return -77;
}

// Reports success with a count one above the room it was given, so that the count alone is the
// reason for refusal.
int32_t KIVAPI TooMany(const KivtFormatSelection*, uint32_t capacity, KivtFormatDescription* description) {
    description->count = static_cast<int32_t>(capacity) + 1;
    return 0;
}

// Also reports success; a test of the upper bound alone, made on signed numbers, would let this
// count through.
int32_t KIVAPI Negative(const KivtFormatSelection*, uint32_t, KivtFormatDescription* description) {
    description->count = -1;
    return 0;
}

TEST(GetFormatCountProc, CountsAndRefusals) {
    KivtCatalogue good = DriverCatalogue();
    KivtCatalogue badLead = good;
    // The driver's table begins with the bytes 01 00 FF FF, so this changes the upper half of the
    // word and keeps the lower.
    badLead.leadWord = 0x00010001;
    KivtCatalogue tooManyFormats = good;
    // The table has room for 16 entries, so 17 is the smallest count that would lead past its end.
    tooManyFormats.subFormatCount = 17;
    KivtCatalogue tooManyCompressions = good;
    tooManyCompressions.subFormats[1].compressionCount = 17;
    // The first row passes sub-format 99 to show that the index is ignored when sub-formats are
    // counted. Index 4 is within the 16 slots but beyond the four in use, and is refused all the
    // same.
    struct Case {
        const char*          id;
        uint32_t             what;
        uint32_t             subFormat;
        uint32_t             revision;
        const KivtCatalogue* catalogue;
        int32_t              result;
    } cases[] = {
        {"sub-formats", KIVT_COUNT_SUBFORMATS, 99, 1, &good, 4},
        {"compressions", KIVT_COUNT_COMPRESSIONS, 3, 1, &good, 2},
        {"unused-entry", KIVT_COUNT_COMPRESSIONS, 4, 1, &good, RANGE},
        {"none-index", KIVT_COUNT_COMPRESSIONS, KIVT_SELECT_NONE, 1, &good, RANGE},
        {"unknown-what", 2, 0, 1, &good, ARG},
        {"other-revision", KIVT_COUNT_SUBFORMATS, 0, 2, &good, ARG},
        {"null-catalogue", KIVT_COUNT_SUBFORMATS, 0, 1, nullptr, ARG},
        {"other-lead-word", KIVT_COUNT_SUBFORMATS, 0, 1, &badLead, ARG},
        {"sub-format-count-above-16", KIVT_COUNT_SUBFORMATS, 0, 1, &tooManyFormats, RANGE},
        {"compression-count-above-16", KIVT_COUNT_COMPRESSIONS, 1, 1, &tooManyCompressions, RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        uint16_t count = 0xBEEF;
        EXPECT_EQ(GetFormatCountProc(c.what, c.subFormat, &count, c.revision, c.catalogue), c.result);
        EXPECT_EQ(count, c.result >= 0 ? c.result : 0xBEEF) << "stored only on success";
        // The count pointer is optional: null changes neither the successful results nor the
        // refusals.
        EXPECT_EQ(GetFormatCountProc(c.what, c.subFormat, nullptr, c.revision, c.catalogue), c.result);
    }
}

TEST(GetFormatNameProc, NamesEachLevelCutToTheBuffer) {
    KivtCatalogue good = DriverCatalogue();
    KivtCatalogue shortList = good;
    shortList.nameSize = 10;  // ends inside the first string
    KivtCatalogue oneString = good;
    oneString.name = "Only\0";
    // Four letters, the written NUL and the literal's own NUL make 6 bytes: a properly ended list
    // of one string, so asking for string 1 is out of range rather than a malformed list.
    oneString.nameSize = 6;
    KivtCatalogue nullName = good;
    nullName.subFormats[2].compressions[1].name = nullptr;
    // The result is the name's full length, whatever the buffer held. "Enhanced JBIG" returns 13
    // with a size of 5, which leaves room for "Enha" and the terminator. A size of 1 stores just
    // the terminator, and a size of 0 stores nothing. On refusal the buffer keeps its earlier
    // text.
    struct Case {
        const char*          id;
        const KivtCatalogue* catalogue;
        uint32_t             subFormat;
        uint32_t             compression;
        uint32_t             nameSize;
        int32_t              result;
        const char*          name;  // what the buffer holds afterwards
    } cases[] = {
        {"format", &good, KIVT_SELECT_NONE, 0, 64, 18, "JBIG Files (*.JBG)"},
        {"pattern", &good, KIVT_SELECT_NONE, 1, 64, 5, "*.jbg"},
        {"no-third-string", &good, KIVT_SELECT_NONE, 2, 64, RANGE, "untouched"},
        {"sub-format", &good, 2, KIVT_SELECT_NONE, 64, 10, "3 bit Gray"},
        {"compression", &good, 3, 1, 64, 13, "Enhanced JBIG"},
        {"cut", &good, 3, 1, 5, 13, "Enha"},
        {"exact-fit", &good, 0, KIVT_SELECT_NONE, 7, 6, "Binary"},
        {"one-short", &good, 0, KIVT_SELECT_NONE, 6, 6, "Binar"},
        {"size-one", &good, 0, KIVT_SELECT_NONE, 1, 6, ""},
        {"size-zero", &good, 0, KIVT_SELECT_NONE, 0, 6, "untouched"},
        {"sub-format-beyond", &good, 4, KIVT_SELECT_NONE, 64, RANGE, "untouched"},
        {"compression-beyond", &good, 0, 2, 64, RANGE, "untouched"},
        {"list-without-terminator", &shortList, KIVT_SELECT_NONE, 0, 64, ARG, "untouched"},
        {"list-of-one", &oneString, KIVT_SELECT_NONE, 1, 64, RANGE, "untouched"},
        {"null-text", &nullName, 2, 1, 64, ARG, "untouched"},
        {"null-catalogue", nullptr, 0, 0, 64, ARG, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char name[64] = "untouched";
        EXPECT_EQ(GetFormatNameProc(c.subFormat, c.compression, name, c.nameSize, nullptr, 1, c.catalogue,
                                    DRIVER_DESCRIBE),
                  c.result);
        EXPECT_STREQ(name, c.name);
        // The wide form is compared for successful rows only; its refusals are covered by a test
        // of their own below.
        if (c.result < 0) continue;
        wchar_t wide[64] = L"untouched";
        // The same size is passed, here counting wide characters, so both forms must cut at the
        // same character and return the same length.
        EXPECT_EQ(GetFormatNameProcExW(c.subFormat, c.compression, wide, c.nameSize, nullptr, 1, c.catalogue,
                                       DRIVER_DESCRIBE, KIVT_TEXT_UTF16),
                  c.result);
        EXPECT_EQ(std::wstring(wide), std::wstring(c.name, c.name + std::strlen(c.name)));
    }
}

TEST(GetFormatNameProc, DescribesAWholeSelectionThroughTheCallback) {
    KivtCatalogue good = DriverCatalogue();
    KivtFormatDescription description;
    // Every byte is 0x77, so an unwritten count reads as 0x77777777.
    std::memset(&description, 0x77, sizeof description);
    // A null name is accepted because its size is 0. The callback's -77 comes back in place of the
    // name's length.
    ASSERT_EQ(GetFormatNameProc(1, 1, nullptr, 0, &description, 1, &good, &Refuse), -77);
    EXPECT_EQ(description.count, 0x77777777) << "left untouched on failure";
    // Seven 32-bit fields of 4 bytes each. The ids and the flag come from the catalogue's header
    // and from the entries chosen by the two indices.
    EXPECT_EQ(seen.size, 28u);
    EXPECT_EQ(seen.formatId, 0x00120000u);
    EXPECT_EQ(seen.subFormat, 1u);
    EXPECT_EQ(seen.compression, 1u);
    EXPECT_EQ(seen.flag, 0u);
    EXPECT_EQ(seen.subFormatId, 0x01000000u);
    EXPECT_EQ(seen.compressionId, 50011u);

    // Refuse has already run once above; from here on no row may call it.
    describeCalls = 0;
    // A successful result is still the name's length, 4 for "JBIG" and 6 for "Binary". With no
    // compression chosen, the count is set to 0 without asking the callback. When the callback's
    // count is refused, the caller's own count stays as it was.
    struct Case {
        const char*      id;
        uint32_t         compression;
        bool             withDescription;
        KivtDescribeProc describe;
        int32_t          result;
        int32_t          count;  // the description's count afterwards
    } cases[] = {
        {"driver-callback", 0, true, DRIVER_DESCRIBE, 4, 8},
        {"no-description-no-call", 0, false, &Refuse, 4, 0x77777777},
        {"sub-format-level-clears", KIVT_SELECT_NONE, true, &Refuse, 6, 0},
        {"callback-count-above-capacity", 0, true, &TooMany, RANGE, 0x77777777},
        {"callback-count-negative", 0, true, &Negative, RANGE, 0x77777777},
        {"no-callback", 0, true, nullptr, ARG, 0x77777777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::memset(&description, 0x77, sizeof description);
        KivtFormatDescription* out = c.withDescription ? &description : nullptr;
        EXPECT_EQ(GetFormatNameProc(0, c.compression, nullptr, 0, out, 1, &good, c.describe), c.result);
        EXPECT_EQ(description.count, c.count);
    }
    EXPECT_EQ(describeCalls, 0) << "the callback is asked only for a description to fill";
}

TEST(GetFormatNameProcExW, ConvertsFromTheAnsiCodePageAndChecksItsArguments) {
    // Code page 1252: 0xE4 is U+00E4.
    KivtCatalogue accented = DriverCatalogue();
    // The hex escape ends at 'u' because that is no hex digit; a letter from a to f there would be
    // taken into the escape.
    accented.subFormats[0].name = "Gr\xE4u";
    wchar_t wide[8] = L"x";
    EXPECT_EQ(GetFormatNameProcExW(0, KIVT_SELECT_NONE, wide, 8, nullptr, 1, &accented, DRIVER_DESCRIBE, 1), 4);
    EXPECT_EQ(std::wstring(wide), L"Gr\u00E4u");
    // Each row changes one thing from arguments that would be accepted: the text form, the
    // revision or the name pointer.
    struct Case {
        const char* id;
        wchar_t*    name;
        uint32_t    nameSize;
        uint32_t    revision;
        uint32_t    textForm;
    } refused[] = {
        {"narrow-text-form", wide, 8, 1, 0},
        {"other-revision", wide, 8, 2, 1},
        {"null-name-with-size", nullptr, 8, 1, 1},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(GetFormatNameProcExW(0, 0, c.name, c.nameSize, nullptr, c.revision, &accented, DRIVER_DESCRIBE,
                                       c.textForm),
                  ARG)
            << c.id;
    }
    // The narrow form keeps the same rule: a null name goes only with a size of 0.
    EXPECT_EQ(GetFormatNameProc(0, 0, nullptr, 8, nullptr, 1, &accented, DRIVER_DESCRIBE), ARG);
}

}  // namespace
