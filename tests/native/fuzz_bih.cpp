// Header decoding and the header rules on any 20 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../format/bih.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < BIH_SIZE) return 0;
    uint8_t bytes[BIH_SIZE];
    std::memcpy(bytes, data, BIH_SIZE);
    Bih bih = DecodeBih(bytes);
    BihRule rule = CheckBih(bih);
    (void)BihRuleText(rule);
    (void)BihRuleId(rule);
    // The width as the file holds it, big-endian.
    if (bih.xd != (uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7])) {
        __builtin_trap();
    }
    // A header the rules accept breaks none of them.
    if (rule == BihRule::Accepted &&
        (bih.dl > bih.d || bih.d > 6 || bih.fill != 0 || bih.p < 1 || bih.p > 8 || bih.xd < 16 ||
         bih.l0 > bih.yd || bih.my != 0)) {
        __builtin_trap();
    }
    return 0;
}
