// Header decoding and the rules a JBIG document's header must meet.
#include "bih.h"

#include <cstring>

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
    const char* name;     // as the header format writes it
    const char* meaning;  // what it says
    uint32_t offset;      // in the file, and in Bih
    uint32_t size;        // bytes: 1, or 4 for a big-endian word
};

#define BIH_FIELD_ROW(field, name, member, meaning) \
    {BihField::field, name, meaning, offsetof(Bih, member), sizeof(Bih::member)},
const FieldRow kFields[] = {BIH_FIELDS(BIH_FIELD_ROW)};
#undef BIH_FIELD_ROW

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

const char* BihFieldMeaning(BihField field) {
    const FieldRow* row = FindField(field);
    return row != nullptr ? row->meaning : "";
}

uint32_t BihFieldValue(const Bih& bih, BihField field) {
    const FieldRow* row = FindField(field);
    if (row == nullptr) return 0;
    const auto* at = reinterpret_cast<const uint8_t*>(&bih) + row->offset;
    uint32_t value = at[0];
    if (row->size == sizeof(uint32_t)) std::memcpy(&value, at, sizeof value);
    return value;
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
    // Each field stands in Bih where it stands in the file; the words are
    // turned from big-endian to host order.
    Bih bih;
    auto* into = reinterpret_cast<uint8_t*>(&bih);
    for (const FieldRow& row : kFields) {
        if (row.size == sizeof(uint32_t)) {
            uint32_t value = ReadBigEndian32(bytes + row.offset);
            std::memcpy(into + row.offset, &value, sizeof value);
        } else {
            into[row.offset] = bytes[row.offset];
        }
    }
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
