// kivlocn.dll's four operations, with the test catalogue of fixtures/ as the
// German catalogue and the user's language set to German.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../include/kivlocn.h"

namespace {

// One lookup: key goes in, translation is what must come out. A null translation also settles the
// other expectations, since size and length are then those of the key itself.
struct FindCase {
    const char* id;
    const char* key;
    const char* translation;  // null: none
};

// Translations in code page 1252, as the library hands them out.
const FindCase kFindCases[] = {
    {"translated", "Can't load file driver", "Titel der Pr\xFC" "fung"},
    {"escapes", "multi\nline", "mehrere\nZeilen"},
    {"first-of-two", "first", "erste"},
    {"extra-conversion", "Couldn't load file driver for %s files.", nullptr},
    {"other-type", "It requires a RIVEDUD library of version %d.%d or newer.", nullptr},
    {"added-to-plain-text", "has no version information", nullptr},
    {"unknown", "no such text", nullptr},
    {"empty", "", nullptr},
    {"key-needs-exact-bytes", "can't load file driver", nullptr},
};

TEST(LocTextFind, GivesTheTranslationOrNullWithTheSizeToCopy) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.id);
        uint32_t size = 0xDEAD;
        const char* found = LocTextFind(c.key, &size);
        if (c.translation == nullptr) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(size, std::strlen(c.key) + 1);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found, c.translation);
            EXPECT_EQ(size, std::strlen(c.translation) + 1);
        }
        EXPECT_EQ(LocTextFind(c.key, nullptr), found);
        const char* form = c.translation != nullptr ? c.translation : c.key;
        EXPECT_EQ(LocTextLength(c.key), std::strlen(form));
    }
    uint32_t size = 0;
    EXPECT_EQ(LocTextFind(nullptr, &size), nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(LocTextLength(nullptr), 0u);
}

TEST(LocTextCopy, CopiesExactlyTheGivenSize) {
    uint32_t size = 0;
    const char* found = LocTextFind("first", &size);
    ASSERT_NE(found, nullptr);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(LocTextCopy(buffer, found, size), buffer);
    // The explicit length 16 carries the comparison past the embedded terminator: six bytes
    // copied, ten '#' untouched.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("erste\0##########", 16));
    EXPECT_EQ(LocTextCopy(nullptr, found, size), nullptr);
    EXPECT_EQ(LocTextCopy(buffer, nullptr, size), nullptr);
}

// The size counts the terminator, so 6 leaves five characters and the title is cut to "Titel".
// Size 1 leaves room for the terminator alone.
TEST(LocTextGet, WritesTheLocalisedFormCutToTheBuffer) {
    struct Case {
        const char* id;
        const char* text;
        uint32_t    size;
        const char* written;  // null: nothing written, null returned
    } cases[] = {
        {"translated", "first", 6, "erste"},
        {"untranslated", "no such text", 13, "no such text"},
        {"cut", "Can't load file driver", 6, "Titel"},
        {"size-one", "first", 1, ""},
        {"size-zero", "first", 0, nullptr},
        {"null-text", nullptr, 4, ""},
        {"driver-name-first-string", DRIVER_NAME_TEXT, 40, "JBIG Files (*.JBG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        char* result = LocTextGet(buffer, c.text, c.size);
        if (c.written == nullptr) {
            EXPECT_EQ(result, nullptr);
            // With size 0 not even a terminator fits, so the buffer must stay as it was.
            EXPECT_EQ(buffer[0], '#');
            continue;
        }
        EXPECT_EQ(result, buffer);
        size_t length = std::strlen(c.written);
        EXPECT_EQ(std::string(buffer, length + 1), std::string(c.written, length + 1));
        // The longest text written has 18 characters, so this index is at most 19 in the 40-byte
        // buffer.
        EXPECT_EQ(buffer[length + 1], '#') << "written past the terminator";
    }
    EXPECT_EQ(LocTextGet(nullptr, "first", 6), nullptr);
    EXPECT_EQ(LocTextLength(DRIVER_NAME_TEXT), 18u) << "the driver name is its first string, untranslated";
}

}  // namespace
