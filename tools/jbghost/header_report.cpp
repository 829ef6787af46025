#include "header_report.h"

#include <iterator>

namespace {

struct Flag {
    uint8_t bit;       // bit of the order or options byte
    const char* name;  // its name in T.82
};

#define FLAG_ROW(name, bit, meaning) {bit, #name},
const Flag kOrderFlags[] = {BIH_ORDER_BITS(FLAG_ROW)};
const Flag kOptionFlags[] = {BIH_OPTION_BITS(FLAG_ROW)};
#undef FLAG_ROW

// Names the set bits and gathers every bit the table knows, so that leftovers can be told apart.
// With the options table, 0x48 gives "LRLTWO TPBON", 0x0B gives "TPBON and unknown bits", 0x03
// gives "unknown bits" and 0 gives "none".
std::string FlagNames(uint8_t value, const Flag* flags, size_t count) {
    std::string names;
    uint8_t known = 0;
    for (size_t i = 0; i < count; ++i) {
        known |= flags[i].bit;
        if ((value & flags[i].bit) == 0) continue;
        if (!names.empty()) names += ' ';
        names += flags[i].name;
    }
    if ((value & ~known) != 0) names += names.empty() ? "unknown bits" : " and unknown bits";
    return names.empty() ? "none" : names;
}

// "DL is 4, D is 3": the values that the rule looks at.
std::string RuleValues(const Bih& bih, BihRule rule) {
    std::string values;
    // The field list ends with BihField::None, which stands in for a length.
    for (const BihField* field = BihRuleFields(rule); *field != BihField::None; ++field) {
        if (!values.empty()) values += ", ";
        values += std::string(BihFieldName(*field)) + " is " + std::to_string(BihFieldValue(bih, *field));
    }
    return values;
}

}  // namespace

// The fields are filled in even when a rule is broken, so a refused header can still be shown.
HeaderReading DecodeHeader(const uint8_t (&bytes)[BIH_SIZE]) {
    HeaderReading reading;
    reading.bih = DecodeBih(bytes);
    reading.rule = CheckBih(reading.bih);
    return reading;
}

std::vector<HeaderField> HeaderFields(const Bih& b) {
#define FIELD_ENUMERATOR(field, name, member, meaning) BihField::field,
    static const BihField fields[] = {BIH_FIELDS(FIELD_ENUMERATOR)};
#undef FIELD_ENUMERATOR
    std::vector<HeaderField> shown;
    for (BihField field : fields) {
        std::string meaning = BihFieldMeaning(field);
        // The two bytes of flags say which bits they hold.
        if (field == BihField::Order) meaning = FlagNames(b.order, kOrderFlags, std::size(kOrderFlags));
        if (field == BihField::Options) meaning = FlagNames(b.options, kOptionFlags, std::size(kOptionFlags));
        shown.push_back({BihFieldName(field), BihFieldValue(b, field), meaning});
    }
    return shown;
}

const char* RuleId(BihRule rule) { return BihRuleId(rule); }

std::string RuleExplanation(const Bih& bih, BihRule rule) {
    std::string text = BihRuleText(rule);
    std::string values = RuleValues(bih, rule);
    // A rule that looks at no field gets its text alone, without empty parentheses.
    if (!values.empty()) text += " (" + values + ")";
    return text;
}

std::string ShortFileExplanation(uint32_t bytes) {
    return "the file holds " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
           ", fewer than the 20 bytes of a JBIG header";
}
