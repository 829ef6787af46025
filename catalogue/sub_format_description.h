// The description callback: turns one selection from the format catalogue
// into the tag values that describe it. Pure: no system calls, no state.
#ifndef CATALOGUE_SUB_FORMAT_DESCRIPTION_H
#define CATALOGUE_SUB_FORMAT_DESCRIPTION_H

#include <cstddef>
#include <cstdint>

#include "../include/zorazuz.h"

constexpr uint32_t SUBFORMAT_BINARY = 0x00800000;
constexpr uint32_t SUBFORMAT_GRAY2  = 0x01000000;
constexpr uint32_t SUBFORMAT_GRAY3  = 0x02000000;
constexpr uint32_t SUBFORMAT_GRAY4  = 0x03000000;
constexpr uint32_t SUBFORMAT_GRAY5  = 0x04000000;  // described, but not offered in the catalogue

constexpr uint32_t COMPRESSION_JBIG_50009    = 50009;
constexpr uint32_t COMPRESSION_JBIG_50010    = 50010;

// Supplied by the tag library; only the two ids are read.
struct FormatSelection {
    uint32_t hostWords[5];   // the tag library's own fields
    uint32_t subFormatId;    // sub-format id of the selection
    uint32_t compressionId;  // compression id of the selection
};
static_assert(offsetof(FormatSelection, subFormatId) == 20);
static_assert(offsetof(FormatSelection, compressionId) == 24);

struct DescriptionPair {
    uint32_t tag;    // tag number
    uint32_t value;  // its value
};

constexpr int32_t DESCRIPTION_PAIR_COUNT = 8;

// Supplied by the tag library, filled by DescribeSubFormat: 68 bytes.
struct FormatDescription {
    int32_t         pairCount;                       // pairs that follow
    DescriptionPair pairs[DESCRIPTION_PAIR_COUNT];   // tag/value pairs in order
};
static_assert(sizeof(FormatDescription) == 68);
static_assert(offsetof(FormatDescription, pairs) == 4);

// Fills `description` with the eight pairs for the selection and returns 0.
// `unused` is never read. Any sub-format or compression id is accepted: ids
// the catalogue does not offer are described too.
extern "C" int32_t KIVAPI DescribeSubFormat(const FormatSelection* selection, uint32_t unused,
                                            FormatDescription* description);

#endif
