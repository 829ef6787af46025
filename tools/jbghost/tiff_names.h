// Names of TIFF tags, field types and the values a page's tags carry. Pure.
#ifndef JBGHOST_TIFF_NAMES_H
#define JBGHOST_TIFF_NAMES_H

#include <cstdint>
#include <string>

// The TIFF name of a tag number ("ImageWidth"), or null for one not listed.
const char* TiffTagName(uint32_t number);

// The TIFF name of a field type ("SHORT"), or null for an unknown type.
const char* TiffTypeName(uint32_t type);

// Bytes per element of a field type, 0 for an unknown type.
uint32_t TiffTypeSize(uint32_t type);

// The name, or "unknown" / "type N" for one not listed.
std::string TiffTagLabel(uint32_t number);
std::string TiffTypeLabel(uint32_t type);

// What a value of a tag means ("JBIG" for Compression 34661), or null.
const char* TiffValueName(uint32_t number, uint32_t value);

#endif
