/*
 * Finds a result code's constant name or meaning by a linear search of a table expanded from
 * ZORAZUZ_RESULT_CODES; an unlisted code gives null.
 */
#include "result_codes.h"

namespace {

struct ResultCodeRow {
    int32_t code;          // the value
    const char* name;      // its constant name
    const char* meaning;   // what a host may tell its user
};

// The constant itself supplies the code and its stringised form the name; the value argument goes
// unused.
#define RESULT_CODE_ROW(name, value, meaning) {name, #name, meaning},
const ResultCodeRow kResultCodes[] = {
    ZORAZUZ_RESULT_CODES(RESULT_CODE_ROW)
};
#undef RESULT_CODE_ROW

const ResultCodeRow* FindRow(int32_t code) {
    for (const ResultCodeRow& row : kResultCodes) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

const char* ResultCodeName(int32_t code) {
    const ResultCodeRow* row = FindRow(code);
    return row ? row->name : nullptr;
}

const char* ResultCodeMeaning(int32_t code) {
    const ResultCodeRow* row = FindRow(code);
    return row ? row->meaning : nullptr;
}
