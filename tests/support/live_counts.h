// The tag library's live sets and tags, so that a test can show that
// nothing was left behind.
#ifndef TESTS_SUPPORT_LIVE_COUNTS_H
#define TESTS_SUPPORT_LIVE_COUNTS_H

#include <cstdint>

#include <gtest/gtest.h>

#include "../../include/kivtiffn.h"

struct LiveCounts {
    uint32_t sets = 0;  // tag sets that exist now
    uint32_t tags = 0;  // tags that exist now
    bool operator==(const LiveCounts&) const = default;
};

inline LiveCounts LiveNow() {
    LiveCounts live;
    EXPECT_EQ(KivtLiveCounts(&live.sets, &live.tags), 0);
    return live;
}

#endif
