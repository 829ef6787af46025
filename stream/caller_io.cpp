// Not built yet: caller-supplied stream functions.
#include "../driver/entry_points.h"
#include "../driver/result_codes.h"
#include "builtin_streams.h"

extern "C" int32_t KIVAPI ZorAZUZSetIOFns(JBIGInstance*, const IOFuncs*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZGetIOFns(JBIGInstance*, IOFuncs*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZGetIOFnsW(JBIGInstance*, IOFuncs*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamCreate(const char*, int32_t, int32_t, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamOpen(const char*, int32_t, int32_t, const char*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamDelete(const char*, int32_t) { return ERR_NOT_AVAILABLE; }
