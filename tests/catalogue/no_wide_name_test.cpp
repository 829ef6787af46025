// A tag library without GetFormatNameProcExW: the wide-name entry point
// answers ERR_NOT_AVAILABLE and, having stored nothing, looks again each
// time, while the narrow one works.
#include <cstdint>

#include <gtest/gtest.h>

#include "../../driver/entry_points.h"
#include "../../hosting/result_codes.h"
#include "system_watch.h"

namespace {

TEST(NoWideName, EveryCallLooksAgainAndIsRefused) {
    SystemWatch watch;
    wchar_t name[32] = L"untouched";
    uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(ZorAZUZGetFormatNameW(KIVT_SELECT_NONE, 0, address, 32, 0), ERR_NOT_AVAILABLE);
        EXPECT_EQ(watch.wideNameLookups, call);
    }
    EXPECT_STREQ(name, L"untouched");
    EXPECT_EQ(ZorAZUZGetFormatName(0, KIVT_SELECT_NONE, 0, 0, 0), 6) << "\"Binary\"";
    EXPECT_TRUE(watch.boxes.empty());
}

}  // namespace
