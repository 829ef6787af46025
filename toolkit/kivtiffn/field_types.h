// The TIFF field types of tag data: their sizes and kinds, and the
// conversions between them that the library allows. No system calls.
#ifndef TOOLKIT_KIVTIFFN_FIELD_TYPES_H
#define TOOLKIT_KIVTIFFN_FIELD_TYPES_H

#include <cstdint>

enum class Kind { Unknown, Integer, Rational, Float, Double, Bytes };

struct TypeInfo {
    Kind kind;
    uint32_t size;  // bytes per element
    bool isSigned;  // integers and rationals
};

// The type's row; Kind::Unknown, size 0, for a number that names none.
const TypeInfo& Type(uint32_t type);

bool KnownType(uint32_t type);

// Integers convert among each other; ASCII and UNDEFINED are both plain
// bytes; everything else converts only to itself.
bool Convertible(uint32_t from, uint32_t to);

// An integer element of the type, sign-extended when the type is signed.
int64_t ReadInteger(uint32_t type, const uint8_t* p);

// Keeps the low bits that fit the type, as a cast would.
void WriteInteger(uint32_t type, uint8_t* p, int64_t value);

// `count` elements from one type to the other; both types are known and
// Convertible(from, to).
void Convert(uint32_t from, const uint8_t* source, uint32_t to, uint8_t* target, uint32_t count);

#endif
