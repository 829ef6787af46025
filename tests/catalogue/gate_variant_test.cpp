// The version gate against a tag library whose version resource says one
// thing; the program runs once per case, from a folder holding that library
// as kivtiffn.dll. KIV_GATE_CASE names the case.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "system_watch.h"
#include "warning_texts.h"

namespace {

struct GateCase {
    const char* id;
    const char* phrase;  // the version phrase of the warning; null: the gate passes
};

const GateCase kCases[] = {
    {"v51_180", nullptr},
    {"v51_180_0_5", nullptr},
    {"v52_0", nullptr},
    {"v60", nullptr},
    {"no_version", nullptr},
    {"v51_179", "is version 51.179"},
    {"v51", "is version 51.0"},
    {"v50_999", "is version 50.999"},
    {"v0_7", "is version 0.7"},
    {"v_empty", "has no version information"},
    {"v0_0", "has no version information"},
};

const GateCase* ThisCase() {
    const char* id = std::getenv("KIV_GATE_CASE");
    for (const GateCase& c : kCases) {
        if (id != nullptr && std::string(id) == c.id) return &c;
    }
    return nullptr;
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(VersionGate, JudgesTheLibraryOnceAndWarnsOnEveryRefusal) {
    const GateCase* c = ThisCase();
    ASSERT_NE(c, nullptr) << "KIV_GATE_CASE names no case";
    SCOPED_TRACE(c->id);
    const bool passes = c->phrase == nullptr;
    SystemWatch watch;

    char name[64];
    for (int call = 0; call < 2; ++call) {
        int32_t result = ZorAZUZGetFormatName(KIVT_SELECT_NONE, 0, Address(name), sizeof name, 0);
        if (passes) {
            EXPECT_EQ(result, 18);
            EXPECT_STREQ(name, "JBIG Files (*.JBG)");
        } else {
            EXPECT_EQ(result, ERR_HOST_LIBRARY_TOO_OLD);
        }
    }
    ASSERT_EQ(watch.boxes.size(), passes ? 0u : 2u);
    for (const ShownBox& box : watch.boxes) {
        EXPECT_TRUE(box.ownerless);
        EXPECT_EQ(box.message, EnglishWarning(c->phrase));
        EXPECT_EQ(box.caption, ENGLISH_CAPTION);
        EXPECT_EQ(box.style, 0x30u);
    }

    uint16_t count = 0xBEEF;
    EXPECT_EQ(ZorAZUZGetFormatCount(KIVT_COUNT_SUBFORMATS, 0, &count), passes ? 4 : 0);
    EXPECT_EQ(count, passes ? 4 : 0);
    EXPECT_EQ(ZorAZUZGetFormatCount(KIVT_COUNT_COMPRESSIONS, 3, nullptr), passes ? 2 : 0);
    EXPECT_EQ(ZorAZUZGetFormatNameW(KIVT_SELECT_NONE, 1, 0, 0, 0), passes ? 5 : ERR_HOST_LIBRARY_TOO_OLD);
    EXPECT_EQ(watch.boxes.size(), passes ? 0u : 5u);
    // The wide-name operation is looked up only past the gate.
    EXPECT_EQ(watch.wideNameLookups, passes ? 1 : 0);
    // Read once, in the first call; the other calls judged what it found.
    EXPECT_EQ(watch.resourceSizes, 1);
}

}  // namespace
