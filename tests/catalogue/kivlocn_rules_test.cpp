// The localisation library's pure rules: catalogue files, the format-safety
// test of translations, and the lookup.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../toolkit/kivlocn/message_catalogue.h"

namespace {

using Arguments = std::optional<std::vector<std::string>>;

// One entry stands for one argument taken from the call: a star adds its own entry ahead of the
// conversion's, and %% adds none. Flags, width and precision are dropped and length modifiers
// kept, so "%-08.3d" gives "d" but "%ld" gives "ld". An empty list means a format without
// arguments; nullopt means a format that is refused as a whole.
TEST(FormatArguments, ListsWhatEachConversionConsumes) {
    struct Case {
        const char* id;
        const char* format;
        Arguments   expected;
    } cases[] = {
        {"none", "has no version information", std::vector<std::string>{}},
        {"two-ints", "is version %d.%d", std::vector<std::string>{"d", "d"}},
        {"flags-width-precision", "%-08.3d|%+ #x|%.5s", std::vector<std::string>{"d", "x", "s"}},
        {"length-modifiers", "%ld %lld %hd %hhu %I64d %ls", std::vector<std::string>{"ld", "lld", "hd", "hhu", "I64d", "ls"}},
        {"star-width-and-precision", "%*.*s", std::vector<std::string>{"*", "*", "s"}},
        {"percent-literal", "100%% of %s", std::vector<std::string>{"s"}},
        {"writes-memory", "%n", std::nullopt},
        {"positional", "%1$s", std::nullopt},
        {"unfinished", "ends in %", std::nullopt},
        {"unfinished-after-flags", "ends in %-5", std::nullopt},
        {"unknown-conversion", "%y", std::nullopt},
        {"modifier-without-conversion", "%l", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatArguments(c.format), c.expected) << c.id;
    }
}

// Two texts agree when their argument lists are equal, so "%3d.%-3d" may stand for "%d.%d", while
// "%*d.%d" may not: it takes three arguments instead of two. A format that cannot be read agrees
// with nothing, not even with itself, as the "%y" pair shows.
TEST(FormatsAgree, OnlySameConversionsInTheSameOrder) {
    struct Case {
        const char* id;
        const char* key;
        const char* translation;
        bool        agree;
    } cases[] = {
        {"same", "is version %d.%d", "ist Version %d.%d", true},
        {"width-added", "is version %d.%d", "Version %3d.%-3d", true},
        {"percent-literal-added", "%s files", "100%% %s", true},
        {"no-conversions", "Can't load file driver", "Dateitreiber", true},
        {"extra-string", "Couldn't load file driver for %s files.", "Treiber %s %s", false},
        {"missing", "is version %d.%d", "ist Version %d", false},
        {"reordered", "%s is %d", "%d ist %s", false},
        {"other-type", "is version %d.%d", "ist Version %s.%d", false},
        {"other-length", "is version %d.%d", "ist Version %ld.%d", false},
        {"star-width", "is version %d.%d", "ist Version %*d.%d", false},
        {"writes-memory", "%s", "%s%n", false},
        {"unfinished", "%s", "%s %", false},
        {"added-to-plain-key", "has no version information", "hat %s", false},
        {"unreadable-key", "%y", "%y", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatsAgree(c.key, c.translation), c.agree) << c.id;
    }
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Plain pairs of strings let a whole parse result be compared, order included, with one EXPECT_EQ.
Entries Pairs(const std::vector<CatalogueEntry>& entries) {
    Entries pairs;
    for (const CatalogueEntry& e : entries) pairs.emplace_back(e.key, e.translation);
    return pairs;
}

// A line counts by its first two characters, mark and space, and the rest is kept to the last
// blank: ">  b  " gives " b  ". A key waits for its translation on the next line; a blank line or
// another key drops it. The escapes for newline, tab and backslash are decoded, while an unknown
// one and a lone backslash at the end stay as written.
TEST(ParseCatalogueFile, ReadsKeyAndTranslationLines) {
    struct Case {
        const char* id;
        std::string file;
        Entries     expected;
    } cases[] = {
        {"one", "< key\n> Schluessel\n", {{"key", "Schluessel"}}},
        {"crlf-and-no-final-newline", "< a\r\n> b\r\n< c\r\n> d", {{"a", "b"}, {"c", "d"}}},
        {"byte-order-mark", "\xEF\xBB\xBF< a\n> b\n", {{"a", "b"}}},
        {"comments-and-blank-lines", "# c\n\n< a\n> b\n\n# < x\n", {{"a", "b"}}},
        {"spaces-kept", "<  a \n>  b  \n", {{" a ", " b  "}}},
        {"escapes", "< a\\nb\\\\c\\t\n> x\\qy\\\n", {{"a\nb\\c\t", "x\\qy\\"}}},
        {"empty-translation", "< a\n> \n", {{"a", ""}}},
        {"orphan-translation", "> b\n< a\n> c\n", {{"a", "c"}}},
        {"key-without-translation", "< a\n< b\n> c\n", {{"b", "c"}}},
        {"blank-line-breaks-entry", "< a\n\n> b\n", {}},
        {"marks-need-their-space", "<a\n>b\n", {}},
        {"duplicates-kept-in-order", "< a\n> 1\n< a\n> 2\n", {{"a", "1"}, {"a", "2"}}},
        {"empty-file", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pairs(ParseCatalogueFile(c.file)), c.expected) << c.id;
    }
}

// The first entry of a key decides, even when it is refused: "unsafe %d" has no translation,
// because its first entry takes a string where the key takes an int, and the later matching
// "sicher %d" does not step in. The same check refuses "mit %s" for a key without arguments.
TEST(MessageCatalogue, KeepsTheFirstSafeTranslationOfEachKey) {
    MessageCatalogue catalogue({
        {"b %d", "first %d"},
        {"a", "alpha"},
        {"b %d", "second %d"},
        {"unsafe %d", "unsicher %s"},
        {"unsafe %d", "sicher %d"},
        {"plain", "mit %s"},
    });
    struct Case {
        const char* key;
        const char* expected;  // null: no translation
    } cases[] = {
        {"a", "alpha"}, {"b %d", "first %d"}, {"unsafe %d", nullptr}, {"plain", nullptr}, {"missing", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::string* found = catalogue.Find(c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.key;
        } else {
            // Stops the test here on null, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr) << c.key;
            EXPECT_EQ(*found, c.expected) << c.key;
        }
    }
}

}  // namespace
