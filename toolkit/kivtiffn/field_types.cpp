// Field types of tag data and their conversions.
#include "field_types.h"

#include <cstring>

namespace {

// Indexed by TIFF field type.
const TypeInfo kTypes[] = {
    {Kind::Unknown, 0, false},   // 0
    {Kind::Integer, 1, false},   // BYTE
    {Kind::Bytes, 1, false},     // ASCII
    {Kind::Integer, 2, false},   // SHORT
    {Kind::Integer, 4, false},   // LONG
    {Kind::Rational, 8, false},  // RATIONAL
    {Kind::Integer, 1, true},    // SBYTE
    {Kind::Bytes, 1, false},     // UNDEFINED
    {Kind::Integer, 2, true},    // SSHORT
    {Kind::Integer, 4, true},    // SLONG
    {Kind::Rational, 8, true},   // SRATIONAL
    {Kind::Float, 4, false},     // FLOAT
    {Kind::Double, 8, false},    // DOUBLE
};

}  // namespace

const TypeInfo& Type(uint32_t type) {
    return type < sizeof kTypes / sizeof kTypes[0] ? kTypes[type] : kTypes[0];
}

bool KnownType(uint32_t type) {
    return Type(type).kind != Kind::Unknown;
}

bool Convertible(uint32_t from, uint32_t to) {
    if (from == to) return true;
    Kind a = Type(from).kind;
    Kind b = Type(to).kind;
    return a == b && (a == Kind::Integer || a == Kind::Bytes);
}

int64_t ReadInteger(uint32_t type, const uint8_t* p) {
    const TypeInfo& t = Type(type);
    uint32_t bits = 0;
    std::memcpy(&bits, p, t.size);
    if (!t.isSigned) return bits;
    switch (t.size) {
    case 1: return static_cast<int8_t>(bits);
    case 2: return static_cast<int16_t>(bits);
    default: return static_cast<int32_t>(bits);
    }
}

void WriteInteger(uint32_t type, uint8_t* p, int64_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    std::memcpy(p, &bits, Type(type).size);
}

void Convert(uint32_t from, const uint8_t* source, uint32_t to, uint8_t* target, uint32_t count) {
    if (from == to || Type(from).kind == Kind::Bytes) {
        std::memcpy(target, source, static_cast<size_t>(count) * Type(to).size);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        WriteInteger(to, target + static_cast<size_t>(i) * Type(to).size,
                     ReadInteger(from, source + static_cast<size_t>(i) * Type(from).size));
    }
}
