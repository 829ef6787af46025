#include "header_report.h"

#include <cstring>
#include <iterator>

namespace {

struct Flag {
    uint8_t bit;       // bit of the order or options byte
    const char* name;  // its name in T.82
};

const Flag kOrderFlags[] = {{0x08, "HITOLO"}, {0x04, "SEQ"}, {0x02, "ILEAVE"}, {0x01, "SMID"}};
const Flag kOptionFlags[] = {{0x40, "LRLTWO"}, {0x20, "VLENGTH"}, {0x10, "TPDON"},
                             {0x08, "TPBON"}, {0x04, "DPON"}};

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

std::string Is(const char* name, uint32_t value) {
    return std::string(name) + " is " + std::to_string(value);
}

struct RuleRow {
    BihRule rule;
    const char* id;                       // identifier for scripts
    std::string (*values)(const Bih&);    // the values the rule looks at
};

const RuleRow kRules[] = {
    {BihRule::Accepted, "accepted", [](const Bih&) { return std::string(); }},
    {BihRule::LayersOrder, "layers-order",
     [](const Bih& b) { return Is("DL", b.dl) + ", " + Is("D", b.d); }},
    {BihRule::TooManyLayers, "too-many-layers", [](const Bih& b) { return Is("D", b.d); }},
    {BihRule::FillNotZero, "fill-not-zero", [](const Bih& b) { return Is("fill", b.fill); }},
    {BihRule::TooManyPlanes, "too-many-planes", [](const Bih& b) { return Is("P", b.p); }},
    {BihRule::NoPlanes, "no-planes", [](const Bih& b) { return Is("P", b.p); }},
    {BihRule::TooNarrow, "too-narrow", [](const Bih& b) { return Is("XD", b.xd); }},
    {BihRule::StripeTooLong, "stripe-too-long",
     [](const Bih& b) { return Is("L0", b.l0) + ", " + Is("YD", b.yd); }},
    {BihRule::MyNotZero, "my-not-zero", [](const Bih& b) { return Is("MY", b.my); }},
    {BihRule::IconHeader, "icon-header", [](const Bih&) { return std::string(); }},
};

const RuleRow& FindRule(BihRule rule) {
    for (const RuleRow& row : kRules) {
        if (row.rule == rule) return row;
    }
    return kRules[0];
}

}  // namespace

HeaderReading DecodeHeader(const uint8_t (&bytes)[BIH_SIZE]) {
    HeaderReading reading;
    std::memcpy(&reading.bih, bytes, BIH_SIZE);
    SwapBihFields(&reading.bih);
    reading.rule = CheckBih(reading.bih);
    return reading;
}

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

const char* RuleId(BihRule rule) { return FindRule(rule).id; }

std::string RuleExplanation(const Bih& bih, BihRule rule) {
    std::string text = BihRuleText(rule);
    std::string values = FindRule(rule).values(bih);
    if (!values.empty()) text += " (" + values + ")";
    return text;
}

std::string ShortFileExplanation(uint32_t bytes) {
    return "the file holds " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
           ", fewer than the 20 bytes of a JBIG header";
}
