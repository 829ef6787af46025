// Header decoding and the rules a JBIG document's header must meet.
#include "bih.h"

#include <initializer_list>

namespace {

struct RuleText {
    BihRule rule;      // the rule
    const char* text;  // what it asks of the header
};

const RuleText kRuleTexts[] = {
    {BihRule::Accepted, "the header meets every rule"},
    {BihRule::LayersOrder, "DL <= D: the lowest layer may not lie above the highest"},
    {BihRule::TooManyLayers, "D <= 6: at most 6 differential layers"},
    {BihRule::FillNotZero, "fill = 0: the reserved byte 3 must be 0"},
    {BihRule::TooManyPlanes, "P <= 8: at most 8 bit planes"},
    {BihRule::NoPlanes, "P >= 1: at least one bit plane"},
    {BihRule::TooNarrow, "XD >= 16: the page must be at least 16 pixels wide"},
    {BihRule::StripeTooLong, "L0 <= YD: a stripe may not be longer than the page"},
    {BihRule::MyNotZero, "MY = 0: no vertical adaptive-template offset"},
    {BihRule::IconHeader, "the file is a Windows icon, not a JBIG file"},
};

// The driver knows a JBIG file by its header alone, and these limits are
// part of how it tells one: they are stricter than the header format, which
// allows up to 255 layers and 255 planes, and than what encoders write. A
// header beyond them is refused, even where the host's codec would decode
// the file.
constexpr uint8_t LARGEST_D = 6;  // highest resolution layer
constexpr uint8_t LARGEST_P = 8;  // bit planes, one per bit of a gray level

// The first 16 bytes of a Windows icon file with one 32 by 32 image in 16
// colours, decoded as a header: it passes every rule, yet is no JBIG file.
constexpr uint32_t ICON_XD = 0x01002020;
constexpr uint32_t ICON_YD = 0x10000000;
constexpr uint32_t ICON_L0 = 0x0000E802;

}  // namespace

void WriteBigEndian32(uint32_t value, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

void SwapBihFields(Bih* bih) {
    for (uint32_t* field : {&bih->xd, &bih->yd, &bih->l0}) {
        uint8_t bytes[4];
        WriteBigEndian32(*field, bytes);
        // The bytes of a big-endian value, read back in host (little-endian) order.
        *field = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                 (uint32_t{bytes[3]} << 24);
    }
}

BihRule CheckBih(const Bih& bih) {
    if (bih.dl > bih.d) return BihRule::LayersOrder;
    if (bih.d > LARGEST_D) return BihRule::TooManyLayers;
    if (bih.fill != 0) return BihRule::FillNotZero;
    if (bih.p > LARGEST_P) return BihRule::TooManyPlanes;
    if (bih.p < 1) return BihRule::NoPlanes;
    if (bih.xd < 16) return BihRule::TooNarrow;
    if (bih.l0 > bih.yd) return BihRule::StripeTooLong;
    if (bih.my != 0) return BihRule::MyNotZero;
    if (bih.dl == 0 && bih.d == 0 && bih.p == 1 && bih.xd == ICON_XD && bih.yd == ICON_YD &&
        bih.l0 == ICON_L0) {
        return BihRule::IconHeader;
    }
    return BihRule::Accepted;
}

const char* BihRuleText(BihRule rule) {
    for (const RuleText& row : kRuleTexts) {
        if (row.rule == rule) return row.text;
    }
    return "unknown rule";
}
