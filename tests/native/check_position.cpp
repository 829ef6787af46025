// The instance's position rules on the extremes of 32-bit offsets, counts
// and stream results, under the sanitizers (an addition that wrapped would
// stop the run), against the same rules worked out in 64 bits.
#include <cstdint>
#include <cstdio>

#include "../../driver/position.h"

namespace {

int failures = 0;

void Expect(bool ok, const char* what, int64_t a, int64_t b) {
    if (!ok) {
        std::printf("position: %s (%lld, %lld)\n", what, static_cast<long long>(a), static_cast<long long>(b));
        ++failures;
    }
}

const int32_t kPositions[] = {INT32_MIN, -4517, -2, -1, 0, 1, 20, 100, INT32_MAX - 20, INT32_MAX - 1, INT32_MAX};
const int32_t kCounts[] = {0, 1, 19, 20, 21, 0x7FFFFFF0, INT32_MAX - 1, INT32_MAX};

struct Row {
    const char* id;
    int32_t position, count, expected;
};

const Row kAdvanced[] = {
    {"from_the_start", 0, 20, 20},
    {"to_the_largest_offset", INT32_MAX - 20, 20, INT32_MAX},
    {"one_past_the_largest_offset", INT32_MAX - 20, 21, -1},
    {"largest_count_from_one", 1, INT32_MAX, -1},
    {"nothing_at_the_largest_offset", INT32_MAX, 0, INT32_MAX},
    {"lost_stays_lost", -1, 20, -1},
    {"seek_failure_stays_lost", -4517, 4517, -1},
};

}  // namespace

int main() {
    for (const Row& row : kAdvanced) {
        Expect(AdvancedPosition(row.position, row.count) == row.expected, row.id, row.position, row.count);
    }
    for (int32_t position : kPositions) {
        for (int32_t count : kCounts) {
            int64_t sum = int64_t{position} + count;
            int64_t model = position < 0 || sum > INT32_MAX ? -1 : sum;
            Expect(AdvancedPosition(position, count) == model, "advanced position", position, count);
        }
    }
    // Results a stream may give for a count: failures pass, claims above the
    // count are cut to it.
    for (int32_t asked : kCounts) {
        for (int32_t result : kPositions) {
            int32_t model = result > asked ? asked : result;
            Expect(BytesDelivered(result, asked) == model, "bytes delivered", result, asked);
        }
    }
    Expect(BytesDelivered(30, 10) == 10, "a claim of 30 for 10", 30, 10);
    Expect(BytesDelivered(INT32_MAX, 20) == 20, "the largest claim", INT32_MAX, 20);
    return failures == 0 ? 0 : 1;
}
