// The fault controls of the test build of the tag library, which the tests
// of the driver rely on to fail one chosen call.
#include <gtest/gtest.h>

#include "../../include/kivtiffn.h"
#include "../../toolkit/kivtiffn/kivtiffn_faults.h"

namespace {

// Every test here arms or counts calls through the fault controls and then calls the library as a
// host would. SetUp loads the controls and resets them before the body runs, and TearDown resets
// them again, so that counts and armed faults of one test cannot reach the next. A test that arms
// twice or wants fresh counts calls reset itself in between.
class FaultControls : public ::testing::Test {
protected:
    void SetUp() override {
        faults = KivtFaults::Load();
        // A fatal failure here leaves SetUp before reset is called, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(faults.Present()) << "the program's folder must hold the test build";
        ASSERT_EQ(faults.reset(), 0);
    }
    void TearDown() override {
        // TearDown also runs after SetUp failed fatally, so the controls may be absent here.
        if (faults.Present()) faults.reset();
    }
    KivtFaults faults;
};

}  // namespace

// Makes one succeeding call, one failing call and two finds without a match, then compares the
// counters by name.
TEST_F(FaultControls, CountsCallsWhateverTheirOutcome) {
    KivtSet set = 0;
    ASSERT_EQ(KivtTagSetNew(&set), 0);
    uint32_t value = 0;
    // Handle 0 makes the call fail, yet the table below expects it to count once.
    EXPECT_LT(KivtTagGetValue(0, &value), 0);
    EXPECT_EQ(KivtTagSetFind(set, 1), 0u);
    EXPECT_EQ(KivtTagSetFind(set, 2), 0u);
    (void)KivtLiveCounts(nullptr, nullptr);
    struct Count {
        const char* operation;
        int32_t calls;
    };
    // Names match by exact case. A known operation that was not called gives 0, while a name
    // without a counter gives KIVT_ERR_ARGUMENT, KivtLiveCounts included although it was just
    // called.
    const Count counts[] = {
        {"KivtTagSetNew", 1}, {"KivtTagGetValue", 1}, {"KivtTagSetFind", 2},
        {"KivtTagSetAdd", 0}, {"KivtTagUnicodeGetCount", 0}, {"KivtLiveCounts", KIVT_ERR_ARGUMENT},
        {"kivttagsetnew", KIVT_ERR_ARGUMENT}, {"", KIVT_ERR_ARGUMENT},
    };
    for (const Count& c : counts) EXPECT_EQ(faults.calls(c.operation), c.calls) << c.operation;
    EXPECT_EQ(faults.calls(nullptr), KIVT_ERR_ARGUMENT);
    // The reset clears the counters but not the library's objects: the set made above is still
    // freed below.
    ASSERT_EQ(faults.reset(), 0);
    EXPECT_EQ(faults.calls("KivtTagSetFind"), 0) << "reset clears the counts";
    EXPECT_EQ(KivtTagSetFree(set), 0);
}

// The nth call fails with the armed code before it does anything; the calls
// around it work.
TEST_F(FaultControls, FailsTheNthCallOnly) {
    ASSERT_EQ(faults.fail("KivtTagSetNew", 2, -7123), 0);
    KivtSet sets[3] = {0, 0, 0};
    EXPECT_EQ(KivtTagSetNew(&sets[0]), 0);
    EXPECT_EQ(KivtTagSetNew(&sets[1]), -7123);
    EXPECT_EQ(sets[1], 0u) << "output touched by a failing call";
    EXPECT_EQ(KivtTagSetNew(&sets[2]), 0);
    EXPECT_EQ(faults.calls("KivtTagSetNew"), 3);

    // No KivtTagNew call was made so far, so nth 1 is the very next one.
    ASSERT_EQ(faults.fail("KivtTagNew", 1, KIVT_ERR_FAULT), 0);
    EXPECT_EQ(KivtTagNew(1, KIVT_LONG, 0), 0u) << "a handle operation fails with handle 0";
    KivtTag tag = KivtTagNew(1, KIVT_LONG, 0);
    EXPECT_NE(tag, 0u);
    ASSERT_EQ(KivtTagSetAdd(sets[0], tag), 0);

    ASSERT_EQ(faults.fail("KivtTagPutValue", 1, KIVT_ERR_FAULT), 0);
    EXPECT_EQ(KivtTagPutValue(tag, 5), KIVT_ERR_FAULT);
    uint32_t value = 0;
    EXPECT_EQ(KivtTagGetValue(tag, &value), KIVT_ERR_NO_VALUE) << "a failing put stored its value";
    EXPECT_EQ(KivtTagSetFree(sets[0]), 0);
    EXPECT_EQ(KivtTagSetFree(sets[2]), 0);
}

// nth 0 fails every call until the reset.
TEST_F(FaultControls, NthZeroFailsEveryCall) {
    ASSERT_EQ(faults.fail("KivtTagSetFind", 0, -7200), 0);
    ASSERT_EQ(faults.fail("KivtTagGetCount", 0, -7201), 0);
    KivtSet set = 0;
    ASSERT_EQ(KivtTagSetNew(&set), 0);
    KivtTag tag = KivtTagNew(7, KIVT_LONG, 0);
    ASSERT_EQ(KivtTagSetAdd(set, tag), 0);
    uint32_t count = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KivtTagSetFind(set, 7), 0u) << "call " << i;
        EXPECT_EQ(KivtTagGetCount(tag, &count), -7201) << "call " << i;
    }
    ASSERT_EQ(faults.reset(), 0);
    // The same find now returns the tag, so the earlier zeros came from the fault and the add
    // itself had worked.
    EXPECT_EQ(KivtTagSetFind(set, 7), tag);
    EXPECT_EQ(KivtTagGetCount(tag, &count), 0);
    EXPECT_EQ(KivtTagSetFree(set), 0);
}

// An injected add failure consumes the new tag like any failed add, so a
// caller that adds unchecked leaks nothing.
TEST_F(FaultControls, FailingAddConsumesTheNewTag) {
    uint32_t sets0 = 0, tags0 = 0, sets1 = 0, tags1 = 0;
    ASSERT_EQ(KivtLiveCounts(&sets0, &tags0), 0);
    KivtSet set = 0;
    ASSERT_EQ(KivtTagSetNew(&set), 0);
    ASSERT_EQ(faults.fail("KivtTagSetAdd", 1, -7300), 0);
    // The test never frees this tag. It is in no set after the refused add, so only the add can
    // have released it, which the tag count at the end proves.
    KivtTag tag = KivtTagNew(1, KIVT_LONG, 0);
    EXPECT_EQ(KivtTagSetAdd(set, tag), -7300);
    // Starts at 9 so that the expected 0 must have been written by the call.
    uint32_t count = 9;
    EXPECT_EQ(KivtTagSetCount(set, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(KivtTagSetFree(set), 0);
    ASSERT_EQ(KivtLiveCounts(&sets1, &tags1), 0);
    EXPECT_EQ(sets1, sets0);
    EXPECT_EQ(tags1, tags0);
}

// Each refused arming must return KIVT_ERR_ARGUMENT and leave nothing armed behind.
TEST_F(FaultControls, RefusesBadArming) {
    struct Case {
        const char* id;
        const char* operation;
        int32_t code;
    };
    const Case cases[] = {
        {"unknown name", "KivtTagFree", -1},
        {"null name", nullptr, -1},
        {"success code", "KivtTagSetNew", 0},
        {"positive code", "KivtTagSetNew", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(faults.fail(c.operation, 1, c.code), KIVT_ERR_ARGUMENT) << c.id;
    // Two of the cases named KivtTagSetNew with nth 1, so this first call would fail if either had
    // been armed.
    KivtSet set = 0;
    EXPECT_EQ(KivtTagSetNew(&set), 0) << "a refused fault was armed";
    EXPECT_EQ(KivtTagSetFree(set), 0);
}
