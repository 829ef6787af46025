// The resolution choice for any page size, against the table and the fax
// rule written out here in 64-bit arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <fuzzer/FuzzedDataProvider.h>

#include "../../driver/resolution.h"

namespace {

// At most one row can match, since neighbouring widths are at least 170 apart and each reaches
// only 32 either way. Width 1728 is 28 from 1700 and gives 200; with length 1100 y drops to 100,
// but with length 1210, exactly 110 away, it stays 200.
Resolution Model(int32_t width, int32_t length) {
    const int64_t rows[][2] = {{637, 75},   {850, 100},  {1020, 120}, {1275, 150}, {1700, 200},
                               {2040, 240}, {2550, 300}, {3400, 400}, {5100, 600}};
    for (const auto& row : rows) {
        if (std::llabs(int64_t{width} - row[0]) > 32) continue;
        int32_t x = static_cast<int32_t>(row[1]);
        int32_t y = x;
        if (x == 200 && (std::llabs(int64_t{length} - 1100) < 110 || std::llabs(int64_t{length} - 1400) < 140)) {
            y = 100;
        }
        return {x, y};
    }
    // A width that matches no row skips the fax rule too, so 1800 by 1100 gives 200 by 200.
    return {200, 200};
}

// Sizes near the table's edges, and any 32-bit value.
int32_t PickSize(FuzzedDataProvider& input, const int32_t* near, size_t count) {
    if (input.ConsumeBool()) return input.ConsumeIntegral<int32_t>();
    // An offset of up to 40 crosses the limit of 32 on both sides. The extreme entries sit 40
    // inside the int32_t range, so the sum can't overflow.
    return near[input.ConsumeIntegralInRange<size_t>(0, count - 1)] + input.ConsumeIntegralInRange<int32_t>(-40, 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int32_t widths[] = {637, 850, 1020, 1275, 1700, 2040, 2550, 3400, 5100, INT32_MIN + 40, INT32_MAX - 40};
    const int32_t lengths[] = {1100 - 110, 1100 + 110, 1400 - 140, 1400 + 140, 2200, INT32_MIN + 40, INT32_MAX - 40};
    int32_t width = PickSize(input, widths, sizeof widths / sizeof widths[0]);
    int32_t length = PickSize(input, lengths, sizeof lengths / sizeof lengths[0]);
    Resolution got = ResolutionFromSize(width, length);
    Resolution expected = Model(width, length);
    if (got.x != expected.x || got.y != expected.y) __builtin_trap();
    return 0;
}
