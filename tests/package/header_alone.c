/* The public headers as a C host meets them: each on its own, in C99, with
 * every warning an error. Built, never run. */
#include "zorazuz.h"

#include "kivapi.h"
#include "kivlocn.h"
#include "kivramn.h"
#include "kivtiffn.h"

#define NAME_ROW(name, value, meaning) {name, #name, meaning},
static const struct {
    int32_t code;
    const char* name;
    const char* meaning;
} kCodes[] = {ZORAZUZ_RESULT_CODES(NAME_ROW)};
#undef NAME_ROW

int32_t HeaderAloneC(ZorAZUZEntryTable* entries, IOFuncs* io) {
    JBIGInstance* instance = 0;
    int32_t result = entries->New(&instance);
    if (result == 0) result = entries->SetIOFns(instance, io);
    return result == 0 ? kCodes[0].code : ZorAZUZError(instance);
}
