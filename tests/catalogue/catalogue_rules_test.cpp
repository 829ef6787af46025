// The catalogue's pure rules: the description callback, the table's bytes,
// version texts and their judgement, and the warning's composition.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../catalogue/format_catalogue.h"
#include "../../catalogue/host_version.h"
#include "../../catalogue/sub_format_description.h"
#include "../../catalogue/warning.h"

namespace {

// ---- DescribeSubFormat ----------------------------------------------------

struct DescribeCase {
    const char* id;
    uint32_t    subFormatId;
    uint32_t    compressionId;
    uint32_t    bitsPerSample;
    uint32_t    photometric;
    uint32_t    tag1824;
    uint32_t    tag1826;
};

const DescribeCase kDescribeCases[] = {
    {"binary-jbig", 0x00800000, 34661, 1, 0, 3, 0},
    {"gray2-jbig", 0x01000000, 34661, 2, 1, 3, 0},
    {"gray3-50009", 0x02000000, 50009, 3, 1, 2, 0},
    {"gray4-enhanced", 0x03000000, 50011, 4, 1, 3, 1},
    {"gray5-jbig", 0x04000000, 34661, 5, 1, 3, 0},
    {"unknown-50010", 0x05000000, 50010, 1, 1, 2, 1},
    {"binary-50010", 0x00800000, 50010, 1, 0, 2, 1},
    {"zero-unknown-compression", 0, 12345, 1, 1, 3, 0},
    {"gray2-compression-0", 0x01000000, 0, 2, 1, 3, 0},
};

TEST(DescribeSubFormat, GivesTheTemplateChangedBySubFormatAndCompression) {
    for (const DescribeCase& c : kDescribeCases) {
        SCOPED_TRACE(c.id);
        FormatSelection selection;
        std::memset(&selection, 0x5A, sizeof selection);  // the library's own words: never read
        selection.subFormatId = c.subFormatId;
        selection.compressionId = c.compressionId;
        // Room beyond the 68 bytes shows that nothing more is written.
        unsigned char record[100];
        std::memset(record, 0xEE, sizeof record);
        ASSERT_EQ(DescribeSubFormat(&selection, 0xDEADBEEF, reinterpret_cast<FormatDescription*>(record)), 0);

        const uint32_t expected[] = {8,   259,  34661, 1687, 1, 277, 1, 258, c.bitsPerSample,
                                     262, c.photometric, 1824, c.tag1824, 1826, c.tag1826, 1685, 1};
        uint32_t words[17];
        std::memcpy(words, record, sizeof words);
        EXPECT_EQ(std::vector<uint32_t>(words, words + 17), std::vector<uint32_t>(expected, expected + 17));
        for (size_t i = 68; i < sizeof record; ++i) ASSERT_EQ(record[i], 0xEE) << "byte " << i;
    }
}

// ---- The catalogue table's bytes -------------------------------------------

const unsigned char* CatalogueBytes() { return reinterpret_cast<const unsigned char*>(&JBIG_FORMAT_CATALOGUE); }

// The offset is in bytes from the start of the table. Reading raw bytes pins the layout itself,
// which a check through the struct's fields would not.
uint32_t WordAt(size_t offset) {
    uint32_t word;
    std::memcpy(&word, CatalogueBytes() + offset, 4);
    return word;
}

std::string TextAt(size_t offset) {
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(WordAt(offset)));
    return text != nullptr ? std::string(text) : std::string("<null>");
}

// The range is half open: the byte at "to" is not looked at.
bool ZeroBytes(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (CatalogueBytes()[i] != 0) return false;
    }
    return true;
}

TEST(FormatCatalogue, HeaderHoldsTheDriverNameListAndFormat) {
    // A 28-byte header and 16 entries of 144 bytes: 28 + 2304 = 2332.
    EXPECT_EQ(sizeof JBIG_FORMAT_CATALOGUE, 2332u);
    const unsigned char lead[] = {0x01, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(CatalogueBytes(), lead, 4), 0);
    // The size of the name list: 18 + 1 for the name, 5 + 1 for the pattern, and 1 for the empty
    // string that ends the list.
    EXPECT_EQ(WordAt(4), 26u);
    const char nameList[] = "JBIG Files (*.JBG)\0*.jbg\0";  // with the array's NUL: 26 bytes
    static_assert(sizeof nameList == 26);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(static_cast<uintptr_t>(WordAt(8))), nameList, 26), 0);
    // Not just equal text: the header must point at the very array the driver uses elsewhere as
    // its name.
    EXPECT_EQ(WordAt(8), reinterpret_cast<uintptr_t>(DRIVER_NAME_TEXT));
    EXPECT_EQ(WordAt(12), 0x00120000u);
    EXPECT_EQ(WordAt(16), 1u);
    EXPECT_EQ(WordAt(20), 0u);
    EXPECT_EQ(WordAt(24), 4u);
}

struct EntryCase {
    const char* name;
    uint32_t    flag;
    uint32_t    subFormatId;
};

const EntryCase kEntries[] = {
    {"Binary", 1, 0x00800000},
    {"2 bit Gray", 0, 0x01000000},
    {"3 bit Gray", 0, 0x02000000},
    {"4 bit Gray", 0, 0x03000000},
};

TEST(FormatCatalogue, FourEntriesWithTwoCompressionsAndZerosElsewhere) {
    for (size_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(kEntries[e].name);
        size_t at = 28 + 144 * e;
        EXPECT_EQ(WordAt(at), kEntries[e].flag);
        EXPECT_EQ(TextAt(at + 4), kEntries[e].name);
        EXPECT_EQ(WordAt(at + 8), kEntries[e].subFormatId);
        EXPECT_EQ(WordAt(at + 12), 2u);
        EXPECT_EQ(TextAt(at + 16), "JBIG");
        EXPECT_EQ(WordAt(at + 20), 34661u);
        EXPECT_EQ(TextAt(at + 24), "Enhanced JBIG");
        EXPECT_EQ(WordAt(at + 28), 50011u);
        EXPECT_TRUE(ZeroBytes(at + 32, at + 144)) << "compression slots 2 to 15";
    }
    EXPECT_TRUE(ZeroBytes(28 + 144 * 4, 2332)) << "entries 4 to 15";
}

// ---- Version texts ---------------------------------------------------------

struct VersionTextCase {
    const char* id;
    std::string text;
    // Normally counts the terminator, so "51.180" has 7. Two rows differ on purpose, to show that
    // parsing stops at the length or at a NUL, whichever comes first.
    size_t      length;  // as the version query reports it
    int32_t     major;
    int32_t     minor;
};

const VersionTextCase kVersionTexts[] = {
    {"minimum", "51.180", 7, 51, 180},
    {"four-parts", "51.180.0.5", 11, 51, 180},
    {"newer-major", "52.0", 5, 52, 0},
    {"major-only", "60", 3, 60, 0},
    {"older-minor", "51.179", 7, 51, 179},
    {"no-minor", "51", 3, 51, 0},
    {"older-major", "50.999", 7, 50, 999},
    {"zero-major", "0.7", 4, 0, 7},
    {"empty", "", 1, 0, 0},
    {"zeros", "0.0", 4, 0, 0},
    {"trailing-dot", "51.", 4, 51, 0},
    {"letters-count-too", "5a.1b", 6, 99, 60},              // 'a' - '0' = 49, 'b' - '0' = 50
    {"reads-as-minus-one", "/./", 4, -1, -1},              // '/' - '0' = -1
    {"high-byte-is-signed", "\xE9", 2, -71, 0},            // (signed char)0xE9 = -23
    {"wraps-at-32-bits", "4294967297.1", 13, 1, 1},
    {"length-cuts-before-nul", "51.180", 4, 51, 1},
    {"nul-before-length", std::string("51\0.9", 5), 6, 51, 0},
};

TEST(ParseVersionText, ReadsMajorAndMinorAsSignedByteArithmetic) {
    for (const VersionTextCase& c : kVersionTexts) {
        SCOPED_TRACE(c.id);
        HostVersion version = ParseVersionText(c.text.c_str(), c.length);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
    }
}

struct VerdictCase {
    const char*        id;
    HostVersion        version;
    HostVersionVerdict verdict;
};

const VerdictCase kVerdicts[] = {
    {"not-read", {-1, -1}, HostVersionVerdict::PASS},
    {"unreadable", {0, -1}, HostVersionVerdict::PASS},
    {"no-number", {0, 0}, HostVersionVerdict::NO_VERSION},
    {"minimum", {51, 180}, HostVersionVerdict::PASS},
    {"minor-above", {51, 9999}, HostVersionVerdict::PASS},
    {"major-above", {52, 0}, HostVersionVerdict::PASS},
    {"major-above-negative-minor", {60, -7}, HostVersionVerdict::PASS},
    {"minor-below", {51, 179}, HostVersionVerdict::OUTDATED},
    {"major-below", {50, 999}, HostVersionVerdict::OUTDATED},
    {"zero-major", {0, 7}, HostVersionVerdict::OUTDATED},
    {"zero-major-other-negative", {0, -2}, HostVersionVerdict::OUTDATED},
    {"minus-one-major", {-1, 5}, HostVersionVerdict::OUTDATED},
};

TEST(JudgeHostVersion, PassesUnreadAndRecentVersionsAndFailsTheRest) {
    for (const VerdictCase& c : kVerdicts) {
        EXPECT_EQ(JudgeHostVersion(c.version), c.verdict) << c.id;
    }
}

// ---- The warning -----------------------------------------------------------

// Hands back each key, or the text set for it, and notes the order of asking.
class ScriptedLocaliser final : public TextLocaliser {
public:
    const char* Localise(const char* key) override {
        // Noted before the lookup, so keys without a set text are recorded too.
        asked.push_back(key);
        // The reference matters: the returned pointer leads into the stored string, and a copy
        // made by the loop would be gone on return. For the same reason texts must not change
        // while a result is in use.
        for (const auto& [k, text] : texts) {
            if (k == key) return text.c_str();
        }
        return key;
    }

    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> asked;
};

// The message buffer with guard bytes behind it.
struct GuardedMessage {
    // Both members are byte arrays, so the guard follows the message with no padding and catches
    // the first byte written too far.
    char          message[WARNING_MESSAGE_SIZE];
    unsigned char guard[64];
};

// The name list holds two strings, but formatting it as text stops at the first NUL, so the
// pattern "*.jbg" does not appear in the line.
const char LINE1[] = "Couldn't load file driver for JBIG Files (*.JBG) files.";
const char LINE2[] = "It requires a RIVEDUD library of version 51.180 or newer.";
const char LINE4[] = "You may receive this warning for other file drivers also.";

TEST(ComposeWarning, BuiltInTextsGiveFourLinesAndTheCaption) {
    struct Case {
        const char*        id;
        HostVersion        version;
        HostVersionVerdict verdict;
        const char*        line3;
        const char*        phraseKey;
    } cases[] = {
        {"outdated", {51, 179}, HostVersionVerdict::OUTDATED, "The loaded version of RIVEDUD is version 51.179.",
         WARNING_KEY_VERSION},
        {"outdated-negative", {-3, 7}, HostVersionVerdict::OUTDATED, "The loaded version of RIVEDUD is version -3.7.",
         WARNING_KEY_VERSION},
        {"no-version", {0, 0}, HostVersionVerdict::NO_VERSION,
         "The loaded version of RIVEDUD has no version information.", WARNING_KEY_NO_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScriptedLocaliser localiser;
        char message[WARNING_MESSAGE_SIZE];
        std::string caption = ComposeWarning(DRIVER_NAME_TEXT, c.version, c.verdict, localiser, message);
        EXPECT_EQ(std::string(message), std::string(LINE1) + "\n" + LINE2 + "\n" + c.line3 + "\n" + LINE4);
        EXPECT_EQ(caption, "Can't load file driver");
        std::vector<std::string> order = {c.phraseKey,         WARNING_KEY_LINE1, WARNING_KEY_LINE2,
                                          WARNING_KEY_LINE3,   WARNING_KEY_LINE4, WARNING_KEY_CAPTION};
        EXPECT_EQ(localiser.asked, order);
    }
}

TEST(ComposeWarning, CutsOverLongTextsAtTheBufferEnd) {
    const std::string x300(300, 'x');
    const std::string p60(60, 'p');
    struct Case {
        const char* id;
        std::vector<std::pair<std::string, std::string>> texts;
        std::string expected;
    } cases[] = {
        {"line1-fills-all", {{WARNING_KEY_LINE1, x300}}, std::string(259, 'x')},
        {"line4-cut",
         {{WARNING_KEY_LINE4, x300}},
         [&] {
             std::string head = std::string(LINE1) + "\n" + LINE2 + "\nThe loaded version of RIVEDUD is version 51.179.\n";
             return head + std::string(259 - head.size(), 'x');
         }()},
        {"phrase-cut-at-39",
         {{WARNING_KEY_VERSION, p60}},
         std::string(LINE1) + "\n" + LINE2 + "\nThe loaded version of RIVEDUD " + std::string(39, 'p') + ".\n" + LINE4},
        {"formatted-argument-overflows",
         {{WARNING_KEY_LINE1, std::string(250, 'y') + " %s"}},
         std::string(250, 'y') + " JBIG Fil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScriptedLocaliser localiser;
        localiser.texts = c.texts;
        GuardedMessage out;
        // Fills message and guard alike, so the message must bring its own terminator to compare
        // equal below.
        std::memset(&out, 0xAA, sizeof out);
        ComposeWarning(DRIVER_NAME_TEXT, {51, 179}, HostVersionVerdict::OUTDATED, localiser, out.message);
        EXPECT_EQ(std::string(out.message), c.expected);
        for (unsigned char g : out.guard) ASSERT_EQ(g, 0xAA) << "written past the message";
    }
}

}  // namespace
