// The description callback and its template.
#include "sub_format_description.h"

namespace {

// The host tag library's own tags, which a description carries beside the
// TIFF ones. Their meaning is the host's: the driver only supplies the
// values its host expects, and knows of each no more than when it changes.
constexpr uint32_t HOST_TAG_1687 = 1687;  // 1 for every selection
constexpr uint32_t HOST_TAG_1824 = 1824;  // 3; 2 under compressions 50009 and 50010
constexpr uint32_t HOST_TAG_1826 = 1826;  // 0; 1 under 50010 and Enhanced JBIG, the compressions it tells apart
constexpr uint32_t HOST_TAG_1685 = 1685;  // 1 for every selection

// Where the pairs that selections change stand in the template.
constexpr int PAIR_BITS_PER_SAMPLE = 3;
constexpr int PAIR_PHOTOMETRIC     = 4;
constexpr int PAIR_1824            = 5;
constexpr int PAIR_1826            = 6;

constexpr FormatDescription DESCRIPTION_TEMPLATE = {
    DESCRIPTION_PAIR_COUNT,
    {
        {PAGE_TAG_COMPRESSION, COMPRESSION_JBIG},  // the host's JBIG codec, whatever is selected
        {HOST_TAG_1687, 1},
        {PAGE_TAG_SAMPLES_PER_PIXEL, 1},
        {PAGE_TAG_BITS_PER_SAMPLE, 1},
        {PAGE_TAG_PHOTOMETRIC, PHOTOMETRIC_MIN_IS_BLACK},
        {HOST_TAG_1824, 3},
        {HOST_TAG_1826, 0},
        {HOST_TAG_1685, 1},
    },
};
static_assert(DESCRIPTION_TEMPLATE.pairs[PAIR_1824].tag == HOST_TAG_1824 &&
                  DESCRIPTION_TEMPLATE.pairs[PAIR_1826].tag == HOST_TAG_1826 &&
                  DESCRIPTION_TEMPLATE.pairs[PAIR_BITS_PER_SAMPLE].tag == PAGE_TAG_BITS_PER_SAMPLE &&
                  DESCRIPTION_TEMPLATE.pairs[PAIR_PHOTOMETRIC].tag == PAGE_TAG_PHOTOMETRIC,
              "the pair indices name the pairs they change");

struct PairChange {
    int      pair;   // index into the template's pairs
    uint32_t value;  // its new value
};

struct SubFormatRow {
    uint32_t   subFormatId;
    PairChange change;
};

const SubFormatRow kSubFormatChanges[] = {
    {SUBFORMAT_BINARY, {PAIR_PHOTOMETRIC, PHOTOMETRIC_MIN_IS_WHITE}},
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

const CompressionRow kCompressionChanges[] = {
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
    for (const SubFormatRow& row : kSubFormatChanges) {
        if (row.subFormatId == selection->subFormatId) {
            description->pairs[row.change.pair].value = row.change.value;
        }
    }
    for (const CompressionRow& row : kCompressionChanges) {
        if (row.compressionId != selection->compressionId) continue;
        for (int i = 0; i < row.changeCount; ++i) {
            description->pairs[row.changes[i].pair].value = row.changes[i].value;
        }
    }
    return 0;
}
