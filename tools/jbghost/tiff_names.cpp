/*
 * Turns TIFF tag numbers, field types and tag values into names by scanning small constant tables.
 * The lookups return null, or 0 for a size, when nothing matches; the two label functions build on
 * them and put text in place of null. Returned pointers refer to string literals, so callers must
 * not free them.
 */
#include "tiff_names.h"

namespace {

struct TagName {
    uint32_t number;   // TIFF tag number
    const char* name;  // its TIFF name
};

// The tags a page of the driver carries, and the ones a host commonly adds.
const TagName kTagNames[] = {
    {254, "NewSubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {274, "Orientation"},
    {277, "SamplesPerPixel"},
    {282, "XResolution"},
    {283, "YResolution"},
    {296, "ResolutionUnit"},
};

struct TypeRow {
    uint32_t type;     // TIFF field type
    const char* name;  // its TIFF name
    uint32_t size;     // bytes per element
};

const TypeRow kTypes[] = {
    {1, "BYTE", 1},     {2, "ASCII", 1},     {3, "SHORT", 2},      {4, "LONG", 4},
    {5, "RATIONAL", 8}, {6, "SBYTE", 1},     {7, "UNDEFINED", 1},  {8, "SSHORT", 2},
    {9, "SLONG", 4},    {10, "SRATIONAL", 8}, {11, "FLOAT", 4},    {12, "DOUBLE", 8},
};

struct ValueName {
    uint32_t number;   // tag number
    uint32_t value;    // value of that tag
    const char* name;  // what the value means
};

// Keyed by tag and value together, since one value means different things: 1 is "none" under 259
// but "BlackIsZero" under 262.
const ValueName kValueNames[] = {
    {259, 1, "none"},
    {259, 34661, "JBIG"},
    {262, 0, "WhiteIsZero"},
    {262, 1, "BlackIsZero"},
    {274, 1, "top left"},
    {296, 1, "none"},
    {296, 2, "inch"},
    {296, 3, "centimetre"},
};

// Shared by the name and size lookups, so both know the same types.
const TypeRow* FindType(uint32_t type) {
    for (const TypeRow& row : kTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

}  // namespace

const char* TiffTagName(uint32_t number) {
    for (const TagName& row : kTagNames) {
        if (row.number == number) return row.name;
    }
    return nullptr;
}

const char* TiffTypeName(uint32_t type) {
    const TypeRow* row = FindType(type);
    return row ? row->name : nullptr;
}

// Test for 0 before dividing by the result.
uint32_t TiffTypeSize(uint32_t type) {
    const TypeRow* row = FindType(type);
    return row ? row->size : 0;
}

const char* TiffValueName(uint32_t number, uint32_t value) {
    for (const ValueName& row : kValueNames) {
        if (row.number == number && row.value == value) return row.name;
    }
    return nullptr;
}

std::string TiffTagLabel(uint32_t number) {
    const char* name = TiffTagName(number);
    // A std::string must not be built from null, hence the test. Tag 266, absent from the table,
    // gives "unknown".
    return name ? name : "unknown";
}

std::string TiffTypeLabel(uint32_t type) {
    const char* name = TiffTypeName(type);
    // An unlisted type keeps its number: 13 gives "type 13".
    return name ? name : "type " + std::to_string(type);
}
