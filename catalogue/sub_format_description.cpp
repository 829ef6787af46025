// The description callback and its template.
#include "sub_format_description.h"

namespace {

constexpr int PAIR_BITS_PER_SAMPLE = 3;
constexpr int PAIR_PHOTOMETRIC     = 4;
constexpr int PAIR_1824            = 5;
constexpr int PAIR_1826            = 6;

const FormatDescription DESCRIPTION_TEMPLATE = {
    DESCRIPTION_PAIR_COUNT,
    {
        {259, COMPRESSION_JBIG},  // Compression: the host's JBIG codec, whatever is selected
        {1687, 1},
        {277, 1},                 // SamplesPerPixel
        {258, 1},                 // BitsPerSample
        {262, 1},                 // PhotometricInterpretation: BlackIsZero
        {1824, 3},
        {1826, 0},
        {1685, 1},
    },
};

struct PairChange {
    int      pair;   // index into the template's pairs
    uint32_t value;  // its new value
};

struct SubFormatRow {
    uint32_t   subFormatId;
    PairChange change;
};

const SubFormatRow SUBFORMAT_CHANGES[] = {
    {SUBFORMAT_BINARY, {PAIR_PHOTOMETRIC, 0}},  // WhiteIsZero
    {SUBFORMAT_GRAY2, {PAIR_BITS_PER_SAMPLE, 2}},
    {SUBFORMAT_GRAY3, {PAIR_BITS_PER_SAMPLE, 3}},
    {SUBFORMAT_GRAY4, {PAIR_BITS_PER_SAMPLE, 4}},
    {SUBFORMAT_GRAY5, {PAIR_BITS_PER_SAMPLE, 5}},
};

struct CompressionRow {
    uint32_t   compressionId;
    PairChange changes[2];
    int        changeCount;
};

const CompressionRow COMPRESSION_CHANGES[] = {
    {COMPRESSION_JBIG_50009, {{PAIR_1824, 2}}, 1},
    {COMPRESSION_JBIG_50010, {{PAIR_1826, 1}, {PAIR_1824, 2}}, 2},
    {COMPRESSION_ENHANCED_JBIG, {{PAIR_1826, 1}}, 1},
};

}  // namespace

extern "C" int32_t KIVAPI DescribeSubFormat(const FormatSelection* selection, uint32_t,
                                            FormatDescription* description) {
    description->pairCount = DESCRIPTION_TEMPLATE.pairCount;
    for (int32_t i = 0; i < DESCRIPTION_TEMPLATE.pairCount; ++i) {
        description->pairs[i] = DESCRIPTION_TEMPLATE.pairs[i];
    }
    for (const SubFormatRow& row : SUBFORMAT_CHANGES) {
        if (row.subFormatId == selection->subFormatId) {
            description->pairs[row.change.pair].value = row.change.value;
        }
    }
    for (const CompressionRow& row : COMPRESSION_CHANGES) {
        if (row.compressionId != selection->compressionId) continue;
        for (int i = 0; i < row.changeCount; ++i) {
            description->pairs[row.changes[i].pair].value = row.changes[i].value;
        }
    }
    return 0;
}
