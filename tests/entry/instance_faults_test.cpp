// ZorAZUZNew against the test build of the tag library: each tag library
// call that it makes fails in turn. A failing set or add ends it with that
// call's code, nothing stored and nothing left behind; failures of the calls
// whose results it ignores still give an instance.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "../../driver/instance.h"
#include "../../include/kivtiffn.h"
#include "../../toolkit/kivtiffn/kivtiffn_faults.h"
#include "../../hosting/driver_library.h"
#include "../support/live_counts.h"

namespace {

JBIGInstance* const kUntouched = reinterpret_cast<JBIGInstance*>(static_cast<uintptr_t>(0x0BADF00D));

class InstanceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(driver.Loaded());
        faults = KivtFaults::Load();
        ASSERT_TRUE(faults.Present()) << "the program's folder must hold the test build";
        ASSERT_EQ(faults.reset(), 0);
    }
    void TearDown() override {
        if (faults.Present()) faults.reset();
    }

    // Calls of one operation that a clean ZorAZUZNew makes.
    int32_t CallsOfNew(const char* operation) {
        EXPECT_EQ(faults.reset(), 0);
        JBIGInstance* instance = nullptr;
        EXPECT_EQ(driver.New(&instance), 0);
        int32_t calls = faults.calls(operation);
        EXPECT_EQ(driver.Free(instance), 0);
        EXPECT_EQ(faults.reset(), 0);
        return calls;
    }

    DriverLibrary driver;
    KivtFaults faults;
};

}  // namespace

// The calls a clean ZorAZUZNew makes: one set, five tags made and added,
// four found and given values.
TEST_F(InstanceFaults, CleanRunCalls) {
    struct Count {
        const char* operation;
        int32_t calls;
    };
    const Count counts[] = {
        {"KivtTagSetNew", 1}, {"KivtTagNew", 5}, {"KivtTagSetAdd", 5},
        {"KivtTagSetFind", 4}, {"KivtTagPutValue", 4}, {"KivtTagSetFree", 0},
    };
    for (const Count& c : counts) EXPECT_EQ(CallsOfNew(c.operation), c.calls) << c.operation;
}

// Every call of every operation that ZorAZUZNew makes fails once, in its own
// round; the round is printed so it can be replayed.
TEST_F(InstanceFaults, EachCallFailsInTurn) {
    struct Operation {
        const char* name;
        bool fatal;          // ZorAZUZNew fails when this call fails
        int32_t newResult;   // what ZorAZUZNew then returns; 0: the injected code
    };
    const Operation operations[] = {
        {"KivtTagSetNew", true, 0},
        {"KivtTagSetAdd", true, 0},
        // A tag that was not made reaches the add as a null handle.
        {"KivtTagNew", true, KIVT_ERR_HANDLE},
        {"KivtTagSetFind", false, 0},
        {"KivtTagPutValue", false, 0},
    };
    const LiveCounts start = LiveNow();
    for (const Operation& op : operations) {
        int32_t calls = CallsOfNew(op.name);
        ASSERT_GT(calls, 0) << op.name;
        for (int32_t k = 1; k <= calls; ++k) {
            const int32_t code = -7100 - k;
            SCOPED_TRACE(std::string(op.name) + " call " + std::to_string(k));
            ASSERT_EQ(faults.reset(), 0);
            ASSERT_EQ(faults.fail(op.name, static_cast<uint32_t>(k), code), 0);
            JBIGInstance* instance = kUntouched;
            int32_t result = driver.New(&instance);
            ASSERT_EQ(faults.reset(), 0);
            if (op.fatal) {
                EXPECT_EQ(result, op.newResult != 0 ? op.newResult : code);
                EXPECT_EQ(instance, kUntouched) << "a handle was stored on failure";
            } else {
                EXPECT_EQ(result, 0) << "an ignored result stopped ZorAZUZNew";
                ASSERT_NE(instance, kUntouched);
                uint32_t count = 0;
                EXPECT_EQ(KivtTagSetCount(driver.DocTags(instance), &count), 0);
                EXPECT_EQ(count, 5u);
                EXPECT_EQ(driver.Free(instance), 0);
            }
            EXPECT_EQ(LiveNow(), start) << "sets or tags left behind";
        }
    }
}

// The default value whose setting failed is missing; the others are there.
TEST_F(InstanceFaults, FailedValueLeavesThatTagEmpty) {
    const uint32_t order[] = {2311, 2323, 2324, 2314};
    for (uint32_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(faults.fail("KivtTagPutValue", k, KIVT_ERR_FAULT), 0);
        JBIGInstance* instance = nullptr;
        ASSERT_EQ(driver.New(&instance), 0);
        ASSERT_EQ(faults.reset(), 0);
        for (uint32_t number : order) {
            uint32_t value = 0;
            int32_t expected = number == order[k - 1] ? KIVT_ERR_NO_VALUE : 0;
            EXPECT_EQ(KivtTagGetValue(KivtTagSetFind(driver.DocTags(instance), number), &value), expected)
                << "tag " << number;
        }
        EXPECT_EQ(driver.Free(instance), 0);
    }
}
