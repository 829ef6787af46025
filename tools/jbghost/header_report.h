// The 20-byte JBIG header as jbghost shows it: its fields, their flags, and
// which of the driver's header rules a refused header breaks. Pure.
#ifndef JBGHOST_HEADER_REPORT_H
#define JBGHOST_HEADER_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "../../format/bih.h"

// The header decoded from its file bytes (XD, YD, L0 in host order) and
// the first rule it breaks.
struct HeaderReading {
    Bih bih;
    BihRule rule;
};
HeaderReading DecodeHeader(const uint8_t (&bytes)[BIH_SIZE]);

struct HeaderField {
    const char* name;     // field name: "DL", "XD", "order"
    uint32_t value;       // its value
    std::string meaning;  // what it says ("width in pixels", the flag names)
};

// The header's fields in file order (BIH_FIELDS).
std::vector<HeaderField> HeaderFields(const Bih& bih);

// A stable identifier of a rule for scripts ("too-many-layers"); "accepted"
// for a header that meets every rule.
const char* RuleId(BihRule rule);

// The rule and the values that break it:
// "D <= 6: at most 6 differential layers (D is 7)".
std::string RuleExplanation(const Bih& bih, BihRule rule);

// Identifier and explanation of a file too short to hold the header.
constexpr const char* SHORT_FILE_RULE = "short-file";
std::string ShortFileExplanation(uint32_t bytes);

#endif
