/*
 * Turns the raw header bytes into fields, flag names and explanations that the commands can print.
 * DecodeHeader comes first: it decodes the bytes and checks the result, and the other functions
 * work from the Bih and the rule it returns. The decoding and the rules themselves come from the
 * format code, so the report and the rule check cannot disagree about a field's value.
 */
#include "header_report.h"

#include <iterator>

namespace {

struct Flag {
    uint8_t bit;       // bit of the order or options byte
    const char* name;  // its name in T.82
};

// The order of the entries is the order of the names in the output, highest bit first.
const Flag kOrderFlags[] = {{0x08, "HITOLO"}, {0x04, "SEQ"}, {0x02, "ILEAVE"}, {0x01, "SMID"}};
const Flag kOptionFlags[] = {{0x40, "LRLTWO"}, {0x20, "VLENGTH"}, {0x10, "TPDON"},
                             {0x08, "TPBON"}, {0x04, "DPON"}};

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

// The names point to string literals and outlive the call; the meanings are strings of their own
// because the last two are put together from the flags.
std::vector<HeaderField> HeaderFields(const Bih& b) {
    return {
        {"DL", b.dl, "lowest resolution layer"},
        {"D", b.d, "differential layers"},
        {"P", b.p, "bit planes"},
        {"fill", b.fill, "reserved"},
        {"XD", b.xd, "width in pixels"},
        {"YD", b.yd, "length in pixels"},
        {"L0", b.l0, "lines per stripe at the lowest resolution"},
        {"MX", b.mx, "largest horizontal adaptive-template offset"},
        {"MY", b.my, "largest vertical adaptive-template offset"},
        {"order", b.order, FlagNames(b.order, kOrderFlags, std::size(kOrderFlags))},
        {"options", b.options, FlagNames(b.options, kOptionFlags, std::size(kOptionFlags))},
    };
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
