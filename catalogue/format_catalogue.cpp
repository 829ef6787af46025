// The driver name text and the catalogue table.
#include "format_catalogue.h"

// Spelled out with its inner NUL: the text is a list of two strings, and the
// array's own terminator is the list's closing empty string.
const char DRIVER_NAME_TEXT[DRIVER_NAME_SIZE] = "JBIG Files (*.JBG)\0*.jbg\0";

namespace {

const char NAME_BINARY[]        = "Binary";
const char NAME_GRAY2[]         = "2 bit Gray";
const char NAME_GRAY3[]         = "3 bit Gray";
const char NAME_GRAY4[]         = "4 bit Gray";
const char NAME_JBIG[]          = "JBIG";
const char NAME_ENHANCED_JBIG[] = "Enhanced JBIG";

}  // namespace

const FormatCatalogue JBIG_FORMAT_CATALOGUE = {
    KIVT_CATALOGUE_SIGNATURE,
    DRIVER_NAME_SIZE,
    DRIVER_NAME_TEXT,
    JBIG_FORMAT_ID,
    1,  // hostParamA
    0,  // hostParamB
    4,  // subFormatCount
    {
        {1, NAME_BINARY, SUBFORMAT_BINARY, 2,
         {{NAME_JBIG, COMPRESSION_JBIG}, {NAME_ENHANCED_JBIG, COMPRESSION_ENHANCED_JBIG}}},
        {0, NAME_GRAY2, SUBFORMAT_GRAY2, 2,
         {{NAME_JBIG, COMPRESSION_JBIG}, {NAME_ENHANCED_JBIG, COMPRESSION_ENHANCED_JBIG}}},
        {0, NAME_GRAY3, SUBFORMAT_GRAY3, 2,
         {{NAME_JBIG, COMPRESSION_JBIG}, {NAME_ENHANCED_JBIG, COMPRESSION_ENHANCED_JBIG}}},
        {0, NAME_GRAY4, SUBFORMAT_GRAY4, 2,
         {{NAME_JBIG, COMPRESSION_JBIG}, {NAME_ENHANCED_JBIG, COMPRESSION_ENHANCED_JBIG}}},
    },
};
