// The description callback on any selection, against the template and its
// changes written out here: a buffer that holds exactly the 68 bytes the
// callback may write catches a write beyond them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fuzzer/FuzzedDataProvider.h>

#include "../../catalogue/sub_format_description.h"

namespace {

void Model(uint32_t subFormat, uint32_t compression, uint32_t (&pairs)[8][2]) {
    const uint32_t base[8][2] = {{259, 34661}, {1687, 1}, {277, 1}, {258, 1},
                                 {262, 1},     {1824, 3}, {1826, 0}, {1685, 1}};
    std::memcpy(pairs, base, sizeof base);
    if (subFormat == 0x00800000) pairs[4][1] = 0;
    if (subFormat == 0x01000000) pairs[3][1] = 2;
    if (subFormat == 0x02000000) pairs[3][1] = 3;
    if (subFormat == 0x03000000) pairs[3][1] = 4;
    if (subFormat == 0x04000000) pairs[3][1] = 5;
    if (compression == 50009 || compression == 50010) pairs[5][1] = 2;
    if (compression == 50010 || compression == 50011) pairs[6][1] = 1;
}

// Ids near the ones that change the template, so that each row is met.
uint32_t PickId(FuzzedDataProvider& input, const uint32_t* near, size_t count) {
    if (input.ConsumeBool()) return input.ConsumeIntegral<uint32_t>();
    return near[input.ConsumeIntegralInRange<size_t>(0, count - 1)] + input.ConsumeIntegralInRange<int32_t>(-1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint32_t subFormats[] = {0x00800000, 0x01000000, 0x02000000, 0x03000000, 0x04000000, 0};
    const uint32_t compressions[] = {34661, 50009, 50010, 50011, 0};
    auto* selection = new FormatSelection;
    for (uint32_t& word : selection->hostWords) word = input.ConsumeIntegral<uint32_t>();
    selection->subFormatId = PickId(input, subFormats, 6);
    selection->compressionId = PickId(input, compressions, 5);
    auto* description = new FormatDescription;
    std::memset(description, 0xA5, sizeof *description);

    if (DescribeSubFormat(selection, input.ConsumeIntegral<uint32_t>(), description) != 0) __builtin_trap();
    uint32_t expected[8][2];
    Model(selection->subFormatId, selection->compressionId, expected);
    if (description->pairCount != 8) __builtin_trap();
    for (int i = 0; i < 8; ++i) {
        if (description->pairs[i].tag != expected[i][0] || description->pairs[i].value != expected[i][1]) {
            __builtin_trap();
        }
    }
    delete description;
    delete selection;
    return 0;
}
