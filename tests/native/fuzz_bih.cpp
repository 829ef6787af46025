// Header decoding and the header rules on any 20 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../driver/bih.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < BIH_SIZE) return 0;
    Bih bih;
    std::memcpy(&bih, data, BIH_SIZE);
    SwapBihFields(&bih);
    BihRule rule = CheckBih(bih);
    (void)BihRuleText(rule);
    // Decoding is its own inverse: the header in file order comes back.
    Bih again = bih;
    SwapBihFields(&again);
    if (std::memcmp(&again, data, BIH_SIZE) != 0) __builtin_trap();
    // A header the rules accept breaks none of them.
    if (rule == BihRule::Accepted &&
        (bih.dl > bih.d || bih.d > 6 || bih.fill != 0 || bih.p < 1 || bih.p > 8 || bih.xd < 16 ||
         bih.l0 > bih.yd || bih.my != 0)) {
        __builtin_trap();
    }
    return 0;
}
