// Header decoding and the rules a JBIG document's header must meet.
#include "bih.h"

namespace {

struct RuleRow {
    BihRule rule;
    const char* id;
    const char* text;
    BihField fields[BIH_RULE_FIELDS + 1];  // ends at BihField::None
};

#define BIH_RULE_ROW(rule, id, text, broken, ...) {BihRule::rule, id, text, {__VA_ARGS__}},
const RuleRow kRules[] = {
    {BihRule::Accepted, "accepted", "the header meets every rule", {}},
    BIH_RULES(BIH_RULE_ROW)
};
#undef BIH_RULE_ROW

const RuleRow* FindRule(BihRule rule) {
    for (const RuleRow& row : kRules) {
        if (row.rule == rule) return &row;
    }
    return nullptr;
}

struct FieldRow {
    BihField field;
    const char* name;               // as the header format writes it
    uint32_t (*value)(const Bih&);  // the field's value in a decoded header
};

const FieldRow kFields[] = {
    {BihField::DL, "DL", [](const Bih& b) -> uint32_t { return b.dl; }},
    {BihField::D, "D", [](const Bih& b) -> uint32_t { return b.d; }},
    {BihField::P, "P", [](const Bih& b) -> uint32_t { return b.p; }},
    {BihField::Fill, "fill", [](const Bih& b) -> uint32_t { return b.fill; }},
    {BihField::XD, "XD", [](const Bih& b) { return b.xd; }},
    {BihField::YD, "YD", [](const Bih& b) { return b.yd; }},
    {BihField::L0, "L0", [](const Bih& b) { return b.l0; }},
    {BihField::MY, "MY", [](const Bih& b) -> uint32_t { return b.my; }},
};

const FieldRow* FindField(BihField field) {
    for (const FieldRow& row : kFields) {
        if (row.field == field) return &row;
    }
    return nullptr;
}

// The first 16 bytes of a Windows icon file with one 32 by 32 image in 16
// colours, decoded as a header.
constexpr uint32_t ICON_XD = 0x01002020;
constexpr uint32_t ICON_YD = 0x10000000;
constexpr uint32_t ICON_L0 = 0x0000E802;

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

const char* BihFieldName(BihField field) {
    const FieldRow* row = FindField(field);
    return row != nullptr ? row->name : "";
}

uint32_t BihFieldValue(const Bih& bih, BihField field) {
    const FieldRow* row = FindField(field);
    return row != nullptr ? row->value(bih) : 0;
}

bool IsIconHeader(const Bih& b) {
    return b.dl == 0 && b.d == 0 && b.p == 1 && b.xd == ICON_XD && b.yd == ICON_YD && b.l0 == ICON_L0;
}

void WriteBigEndian32(uint32_t value, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

Bih DecodeBih(const uint8_t (&bytes)[BIH_SIZE]) {
    // The one-byte fields stand in file order around the three words.
    Bih bih;
    bih.dl = bytes[0];
    bih.d = bytes[1];
    bih.p = bytes[2];
    bih.fill = bytes[3];
    bih.xd = ReadBigEndian32(bytes + BIH_XD_OFFSET);
    bih.yd = ReadBigEndian32(bytes + BIH_YD_OFFSET);
    bih.l0 = ReadBigEndian32(bytes + BIH_L0_OFFSET);
    bih.mx = bytes[16];
    bih.my = bytes[17];
    bih.order = bytes[18];
    bih.options = bytes[19];
    return bih;
}

BihRule CheckBih(const Bih& b) {
#define BIH_RULE_CHECK(rule, id, text, broken, ...) \
    if (broken) return BihRule::rule;
    BIH_RULES(BIH_RULE_CHECK)
#undef BIH_RULE_CHECK
    return BihRule::Accepted;
}

const char* BihRuleText(BihRule rule) {
    const RuleRow* row = FindRule(rule);
    return row != nullptr ? row->text : "unknown rule";
}

const char* BihRuleId(BihRule rule) {
    const RuleRow* row = FindRule(rule);
    return row != nullptr ? row->id : "unknown";
}

const BihField* BihRuleFields(BihRule rule) {
    static const BihField none[] = {BihField::None};
    const RuleRow* row = FindRule(rule);
    return row != nullptr ? row->fields : none;
}
