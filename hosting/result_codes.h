// Result codes. Their values, names and meanings are defined once, in the
// driver's public header; this module looks them up by value.
#ifndef HOSTING_RESULT_CODES_H
#define HOSTING_RESULT_CODES_H

#include <cstdint>

#include "../include/zorazuz.h"

// The constant name of a driver result code ("ERR_SHORT_READ"), or null for
// a value that is not one of the codes of ZORAZUZ_RESULT_CODES.
const char* ResultCodeName(int32_t code);

// A short English sentence saying what the code means, or null for a value
// that is not one of the codes of ZORAZUZ_RESULT_CODES.
const char* ResultCodeMeaning(int32_t code);

#endif
