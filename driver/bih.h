// The 20-byte bi-level image header (BIH) at the start of a JBIG file, and
// the rules a document's header must meet. No system calls here.
#ifndef DRIVER_BIH_H
#define DRIVER_BIH_H

#include <cstddef>
#include <cstdint>

constexpr uint32_t BIH_SIZE = 20;

// The header in file order; XD, YD and L0 in host byte order once decoded.
struct Bih {
    uint8_t dl;        // lowest resolution layer
    uint8_t d;         // highest resolution layer
    uint8_t p;         // number of bit planes
    uint8_t fill;      // reserved, 0
    uint32_t xd;       // page width in pixels
    uint32_t yd;       // page length in pixels
    uint32_t l0;       // lines per stripe at the lowest resolution
    uint8_t mx;        // largest horizontal adaptive-template offset
    uint8_t my;        // largest vertical adaptive-template offset, 0
    uint8_t order;     // order flags
    uint8_t options;   // option flags
};
static_assert(sizeof(Bih) == BIH_SIZE, "the BIH copy is the 20 header bytes");

// Where XD and YD stand in the file: the fields that page close patches
// with the page's width and length.
constexpr uint32_t BIH_XD_OFFSET = 4;
constexpr uint32_t BIH_YD_OFFSET = 8;
static_assert(offsetof(Bih, xd) == BIH_XD_OFFSET && offsetof(Bih, yd) == BIH_YD_OFFSET,
              "the BIH copy keeps the fields where the file has them");

// The header of a new page: 1728 by 2200, one plane, 128 lines per stripe.
constexpr Bih DEFAULT_BIH = {0, 0, 1, 0, 1728, 2200, 128, 0, 0, 0, 0};

// Why a header is refused, in the order the rules are applied.
enum class BihRule {
    Accepted,
    LayersOrder,      // DL <= D
    TooManyLayers,    // D <= 6
    FillNotZero,      // fill = 0
    TooManyPlanes,    // P <= 8
    NoPlanes,         // P >= 1
    TooNarrow,        // XD >= 16
    StripeTooLong,    // L0 <= YD
    MyNotZero,        // MY = 0
    IconHeader,       // the start of a Windows icon file, not a JBIG header
};

// Converts XD, YD and L0 of a header read in file order to host byte order
// in place (and back: the conversion is its own inverse).
void SwapBihFields(Bih* bih);

// The first rule that the decoded header breaks, or BihRule::Accepted.
BihRule CheckBih(const Bih& bih);

// A short English description of a rule ("D <= 6: at most 6 layers").
const char* BihRuleText(BihRule rule);

// A 32-bit value as four big-endian bytes.
void WriteBigEndian32(uint32_t value, uint8_t* bytes);

#endif
