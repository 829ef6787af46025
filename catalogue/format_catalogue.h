// The driver's name and its format catalogue table, handed by address to the
// host tag library on every catalogue call.
#ifndef CATALOGUE_FORMAT_CATALOGUE_H
#define CATALOGUE_FORMAT_CATALOGUE_H

#include <cstddef>
#include <cstdint>

#include "../host/document_tags.h"
#include "sub_format_description.h"

// "JBIG Files (*.JBG)", NUL, "*.jbg", NUL, NUL: a file-dialog filter list.
constexpr uint32_t DRIVER_NAME_SIZE = 26;  // bytes, both closing NULs counted
extern const char DRIVER_NAME_TEXT[DRIVER_NAME_SIZE];

// The catalogue as the tag library reads it: 32-bit little-endian words, a
// text field being the 32-bit address of NUL-terminated ANSI text.
struct CompressionEntry {
    const char* name;            // display name of the compression
    uint32_t    compressionId;   // TIFF compression number
};

struct SubFormatEntry {
    uint32_t         flag;              // 1 in the first entry, 0 in the others
    const char*      name;              // display name of the sub-format
    uint32_t         subFormatId;       // sub-format id
    uint32_t         compressionCount;  // compression slots in use
    CompressionEntry compressions[KIVT_CATALOGUE_SLOTS];  // unused slots all zero
};

struct FormatCatalogue {
    uint32_t       leadWord;        // KIVT_CATALOGUE_SIGNATURE
    uint32_t       nameSize;        // DRIVER_NAME_SIZE
    const char*    name;            // DRIVER_NAME_TEXT
    uint32_t       formatId;        // JBIG_FORMAT_ID, the driver's value of document tag 2311
    uint32_t       hostParamA;      // 1
    uint32_t       hostParamB;      // 0
    uint32_t       subFormatCount;  // entries in use
    SubFormatEntry subFormats[KIVT_CATALOGUE_SLOTS];  // unused entries all zero
};

static_assert(sizeof(void*) == 4, "the catalogue's text fields are 32-bit addresses");
static_assert(sizeof(CompressionEntry) == 8);
static_assert(offsetof(CompressionEntry, compressionId) == 4);
static_assert(sizeof(SubFormatEntry) == 144);
static_assert(offsetof(SubFormatEntry, name) == 4);
static_assert(offsetof(SubFormatEntry, subFormatId) == 8);
static_assert(offsetof(SubFormatEntry, compressionCount) == 12);
static_assert(offsetof(SubFormatEntry, compressions) == 16);
static_assert(sizeof(FormatCatalogue) == 2332);
static_assert(offsetof(FormatCatalogue, nameSize) == 4);
static_assert(offsetof(FormatCatalogue, name) == 8);
static_assert(offsetof(FormatCatalogue, formatId) == 12);
static_assert(offsetof(FormatCatalogue, hostParamA) == 16);
static_assert(offsetof(FormatCatalogue, hostParamB) == 20);
static_assert(offsetof(FormatCatalogue, subFormatCount) == 24);
static_assert(offsetof(FormatCatalogue, subFormats) == 28);

// Constant for the life of the process; the host may keep its address.
extern const FormatCatalogue JBIG_FORMAT_CATALOGUE;

#endif
