// The 20-byte bi-level image header (BIH) at the start of a JBIG file, and
// the rules a document's header must meet. No system calls here: the driver
// and the host program both judge headers by these rules.
#ifndef FORMAT_BIH_H
#define FORMAT_BIH_H

#include <cstddef>
#include <cstdint>

constexpr uint32_t BIH_SIZE = 20;

// The header's fields; XD, YD and L0 are big-endian in the file.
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

static_assert(sizeof(Bih) == BIH_SIZE, "each field of Bih stands at its offset in the file");

// The header's fields in file order, a row a field:
//
//     X(field, name, member, meaning)
//
// field: its enumerator of BihField; name: as the header format writes it;
// member: its member of Bih, which stands at the field's file offset;
// meaning: what it says, as jbghost's header report shows it.
#define BIH_FIELDS(X)                                                           \
    X(DL, "DL", dl, "lowest resolution layer")                                 \
    X(D, "D", d, "differential layers")                                        \
    X(P, "P", p, "bit planes")                                                 \
    X(Fill, "fill", fill, "reserved")                                          \
    X(XD, "XD", xd, "width in pixels")                                         \
    X(YD, "YD", yd, "length in pixels")                                        \
    X(L0, "L0", l0, "lines per stripe at the lowest resolution")               \
    X(MX, "MX", mx, "largest horizontal adaptive-template offset")             \
    X(MY, "MY", my, "largest vertical adaptive-template offset")               \
    X(Order, "order", order, "order flags")                                    \
    X(Options, "options", options, "option flags")

// Where XD and YD stand in the file: the fields that page close patches
// with the page's width and length.
constexpr uint32_t BIH_XD_OFFSET = offsetof(Bih, xd);
constexpr uint32_t BIH_YD_OFFSET = offsetof(Bih, yd);
constexpr uint32_t BIH_L0_OFFSET = offsetof(Bih, l0);

// The bits of the order byte and of the options byte, as the header format
// names them; a row a bit: X(name, bit, meaning). Each gives a constant
// BIH_ORDER_<name> or BIH_OPTION_<name>.
#define BIH_ORDER_BITS(X)                                                       \
    X(HITOLO, 0x08, "layers from the highest resolution to the lowest")        \
    X(SEQ, 0x04, "all stripes of a layer before the next layer")               \
    X(ILEAVE, 0x02, "bit planes interleaved within a stripe")                  \
    X(SMID, 0x01, "stripes outermost")
#define BIH_OPTION_BITS(X)                                                      \
    X(LRLTWO, 0x40, "a two-line template at the lowest resolution")            \
    X(VLENGTH, 0x20, "the length may be changed by a NEWLEN marker")           \
    X(TPDON, 0x10, "typical prediction in the differential layers")            \
    X(TPBON, 0x08, "typical prediction at the lowest resolution")              \
    X(DPON, 0x04, "deterministic prediction")                                  \
    X(DPPRIV, 0x02, "with a table of the encoder's own")                       \
    X(DPLAST, 0x01, "the table of the previous image, not in this stream")

#define BIH_ORDER_CONSTANT(name, bit, meaning) constexpr uint8_t BIH_ORDER_##name = bit;
#define BIH_OPTION_CONSTANT(name, bit, meaning) constexpr uint8_t BIH_OPTION_##name = bit;
BIH_ORDER_BITS(BIH_ORDER_CONSTANT)
BIH_OPTION_BITS(BIH_OPTION_CONSTANT)
#undef BIH_ORDER_CONSTANT
#undef BIH_OPTION_CONSTANT

// The header of a new page: 1728 by 2200, one plane, 128 lines per stripe.
constexpr Bih DEFAULT_BIH = {0, 0, 1, 0, 1728, 2200, 128, 0, 0, 0, 0};

// The driver knows a JBIG file by its header alone, and these limits are
// part of how it tells one: they are stricter than the header format, which
// allows up to 255 layers and 255 planes, and than what encoders write. A
// header beyond them is refused, even where the host's codec would decode
// the file.
constexpr uint8_t BIH_LARGEST_D = 6;      // highest resolution layer
constexpr uint8_t BIH_LARGEST_P = 8;      // bit planes, one per bit of a gray level
constexpr uint32_t BIH_SMALLEST_XD = 16;  // pixels: a narrower page is taken for no JBIG file

// The header's fields, and None, which ends a list of them.
#define BIH_FIELD_ENUMERATOR(field, name, member, meaning) field,
enum class BihField { None, BIH_FIELDS(BIH_FIELD_ENUMERATOR) };
#undef BIH_FIELD_ENUMERATOR

// The field's name as the header format writes it ("DL", "fill"), its
// meaning, and its value in a decoded header.
const char* BihFieldName(BihField field);
const char* BihFieldMeaning(BihField field);
uint32_t BihFieldValue(const Bih& bih, BihField field);

// The start of a Windows icon file, which passes every other rule.
bool IsIconHeader(const Bih& b);

// The header rules, in the order they are applied; a row a rule:
//
//     X(rule, id, text, broken, fields...)
//
// rule: its enumerator of BihRule; id: its name for scripts; text: what it
// asks of the header; broken: when a decoded header b breaks it; fields:
// the fields whose values explain a refusal, in the order they are told.
#define BIH_RULES(X)                                                                                      \
    X(LayersOrder, "layers-order", "DL <= D: the lowest layer may not lie above the highest",             \
      b.dl > b.d, BihField::DL, BihField::D)                                                              \
    X(TooManyLayers, "too-many-layers", "D <= 6: at most 6 differential layers", b.d > BIH_LARGEST_D,     \
      BihField::D)                                                                                        \
    X(FillNotZero, "fill-not-zero", "fill = 0: the reserved byte 3 must be 0", b.fill != 0,               \
      BihField::Fill)                                                                                     \
    X(TooManyPlanes, "too-many-planes", "P <= 8: at most 8 bit planes", b.p > BIH_LARGEST_P, BihField::P) \
    X(NoPlanes, "no-planes", "P >= 1: at least one bit plane", b.p < 1, BihField::P)                      \
    X(TooNarrow, "too-narrow", "XD >= 16: the page must be at least 16 pixels wide",                      \
      b.xd < BIH_SMALLEST_XD, BihField::XD)                                                               \
    X(StripeTooLong, "stripe-too-long", "L0 <= YD: a stripe may not be longer than the page",             \
      b.l0 > b.yd, BihField::L0, BihField::YD)                                                            \
    X(MyNotZero, "my-not-zero", "MY = 0: no vertical adaptive-template offset", b.my != 0, BihField::MY)  \
    X(IconHeader, "icon-header", "the file is a Windows icon, not a JBIG file", IsIconHeader(b))

// Why a header is refused: Accepted, or the first rule it breaks.
#define BIH_RULE_ENUMERATOR(rule, id, text, broken, ...) rule,
enum class BihRule { Accepted, BIH_RULES(BIH_RULE_ENUMERATOR) };
#undef BIH_RULE_ENUMERATOR

// The header as the file holds it, decoded.
Bih DecodeBih(const uint8_t (&bytes)[BIH_SIZE]);

// The first rule that the decoded header breaks, or BihRule::Accepted.
BihRule CheckBih(const Bih& bih);

// A short English description of a rule ("D <= 6: at most 6 layers").
const char* BihRuleText(BihRule rule);

// The rule's name for scripts ("too-many-layers", "accepted").
const char* BihRuleId(BihRule rule);

// The fields that explain a refusal by the rule, ending at BihField::None;
// none for Accepted.
constexpr size_t BIH_RULE_FIELDS = 2;
const BihField* BihRuleFields(BihRule rule);

// A 32-bit value as four big-endian bytes.
void WriteBigEndian32(uint32_t value, uint8_t* bytes);

#endif
