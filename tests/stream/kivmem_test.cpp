// Conversion between UTF-16 and the ANSI code page, and the fixed blocks of
// KIVMEM. The expected narrow bytes are those of code page 1252, the ANSI
// code page under Wine here.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "../../stream/kivmem.h"
#include "stream_fixture.h"

namespace {

TEST(Conversion, TheAnsiCodePageIs1252) {
    ASSERT_EQ(GetACP(), 1252u) << "the expected bytes below are those of code page 1252";
}

struct NarrowCase {
    const char* id;
    std::wstring wide;
    std::string narrow;
};

// U+0411 and U+4E2D are not in code page 1252: they become its default
// character; U+20AC is 0x80 there.
const NarrowCase kNarrowCases[] = {
    {"empty", L"", ""},
    {"ascii", L"C:\\data\\page.jbg", "C:\\data\\page.jbg"},
    {"latin-1", L"caf\u00e9", "caf\xe9"},
    {"euro", L"\u20ac5", "\x80" "5"},
    {"missing-character", L"\u0411\u4e2d.jbg", "??.jbg"},
};

// The converted block holds exactly the characters and the terminator, and
// it is a locked movable block that FreeConverted gives back.
TEST(Conversion, ToNarrowAndToWideFillExactBlocks) {
    for (const NarrowCase& c : kNarrowCases) {
        char* narrow = ToNarrow(c.wide.c_str());
        ASSERT_NE(narrow, nullptr) << c.id;
        EXPECT_EQ(std::string(narrow), c.narrow) << c.id;
        HGLOBAL block = GlobalHandle(narrow);
        EXPECT_NE(static_cast<void*>(block), static_cast<void*>(narrow)) << c.id << ": a movable block";
        EXPECT_EQ(GlobalSize(block), c.narrow.size() + 1) << c.id;
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u) << c.id;
        EXPECT_EQ(FreeConverted(narrow), 0) << c.id;
        EXPECT_EQ(GlobalSize(block), 0u) << c.id << ": released";
    }
    for (const NarrowCase& c : kNarrowCases) {
        if (std::strchr(c.narrow.c_str(), '?') != nullptr) continue;  // not a round trip
        wchar_t* wide = ToWide(c.narrow.c_str());
        ASSERT_NE(wide, nullptr) << c.id;
        EXPECT_EQ(std::wstring(wide), c.wide) << c.id;
        HGLOBAL block = GlobalHandle(wide);
        EXPECT_EQ(GlobalSize(block), 2 * (c.wide.size() + 1)) << c.id;
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u) << c.id;
        EXPECT_EQ(FreeConverted(wide), 0) << c.id;
    }
}

TEST(Conversion, OwnedStringsAreCutAtTheirFirstNul) {
    using namespace std::string_literals;
    EXPECT_EQ(WideString("ab\0cd"s), std::optional<std::wstring>(L"ab"));
    EXPECT_EQ(NarrowString(L"ab\0cd"s), std::optional<std::string>("ab"));
    EXPECT_EQ(WideString(""s), std::optional<std::wstring>(L""));
    EXPECT_EQ(NarrowString(L""s), std::optional<std::string>(""));
    EXPECT_EQ(WideString("\0tail"s), std::optional<std::wstring>(L""));
    EXPECT_EQ(NarrowString(L"caf\u00e9 \u0411"s), std::optional<std::string>("caf\xe9 ?"));
    EXPECT_EQ(WideString("caf\xe9 \x80"s), std::optional<std::wstring>(L"caf\u00e9 \u20ac"));
}

TEST(Conversion, NoMemoryGivesNothingRatherThanACutText) {
    char* narrow = reinterpret_cast<char*>(1);
    wchar_t* wide = reinterpret_cast<wchar_t*>(1);
    std::optional<std::string> narrowString;
    std::optional<std::wstring> wideString;
    bool exhausted = false;
    {
        streamtest::ExhaustedMemory noMemory;
        exhausted = noMemory.Exhausted();
        narrow = ToNarrow(L"a.jbg");
        wide = ToWide("a.jbg");
        narrowString = NarrowString(L"a.jbg");
        wideString = WideString("a.jbg");
    }
    ASSERT_TRUE(exhausted);
    EXPECT_EQ(narrow, nullptr);
    EXPECT_EQ(wide, nullptr);
    EXPECT_FALSE(narrowString.has_value());
    EXPECT_FALSE(wideString.has_value());
}

TEST(MemAlloc, BitZeroFillsWithZerosAndEveryBlockIsFixed) {
    constexpr uint32_t SIZE = 4096;
    // Leave a block full of 0xA5 behind, so that a block that is not filled
    // would show it.
    for (uint32_t flags : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        void* dirty = MemAlloc(SIZE, 0);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, SIZE);
        EXPECT_EQ(MemFree(dirty), 0);

        auto* block = static_cast<uint8_t*>(MemAlloc(SIZE, flags));
        ASSERT_NE(block, nullptr) << "flags " << flags;
        EXPECT_EQ(static_cast<void*>(GlobalHandle(block)), static_cast<void*>(block)) << "flags " << flags << ": fixed";
        EXPECT_GE(GlobalSize(block), SIZE) << "flags " << flags;
        if (flags & 1) {
            for (uint32_t i = 0; i < SIZE; ++i) ASSERT_EQ(block[i], 0) << "flags " << flags << " byte " << i;
        }
        EXPECT_EQ(MemFree(block), 0);
    }
}

}  // namespace
