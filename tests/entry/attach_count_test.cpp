// The load and unload notification, called directly: it keeps the attach
// count and reports failure for a detach that has nothing to detach.
#include <windows.h>

#include <gtest/gtest.h>

#include "../../entry/attach.h"

// Feeds DllMain a fixed series of reasons and checks its result and AttachCount after each,
// showing that only process attach and detach move the count, which does not fall below 0.
TEST(AttachCount, SequenceOfNotifications) {
    struct Step {
        const char* id;
        DWORD reason;
        BOOL result;
        int32_t count;  // afterwards
    };
    // The order matters, because each row starts from the count the row before left. The attaches
    // and successful detaches balance, so the test ends at 0 as it began.
    const Step steps[] = {
        {"detach at 0 fails", DLL_PROCESS_DETACH, FALSE, 0},
        {"thread attach", DLL_THREAD_ATTACH, TRUE, 0},
        {"thread detach", DLL_THREAD_DETACH, TRUE, 0},
        {"unknown reason", 7, TRUE, 0},
        {"attach", DLL_PROCESS_ATTACH, TRUE, 1},
        {"detach", DLL_PROCESS_DETACH, TRUE, 0},
        {"second detach fails", DLL_PROCESS_DETACH, FALSE, 0},
        {"attach again", DLL_PROCESS_ATTACH, TRUE, 1},
        {"and again", DLL_PROCESS_ATTACH, TRUE, 2},
        {"thread attach keeps the count", DLL_THREAD_ATTACH, TRUE, 2},
        {"detach one", DLL_PROCESS_DETACH, TRUE, 1},
        {"detach the other", DLL_PROCESS_DETACH, TRUE, 0},
        {"then fails", DLL_PROCESS_DETACH, FALSE, 0},
    };
    // Stops the test at once if the count starts elsewhere, since every expected count below
    // assumes 0.
    ASSERT_EQ(AttachCount(), 0) << "a program is not attached to itself";
    for (const Step& s : steps) {
        EXPECT_EQ(DllMain(nullptr, s.reason, nullptr), s.result) << s.id;
        EXPECT_EQ(AttachCount(), s.count) << s.id;
    }
}
