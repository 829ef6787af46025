// Not built yet: document open and close.
#include "entry_points.h"
#include "result_codes.h"

extern "C" int32_t KIVAPI ZorAZUZDocOpen(JBIGInstance*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZDocClose(JBIGInstance*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZDocPageCount(JBIGInstance*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZDocPageCheck(JBIGInstance*, int32_t, int32_t*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZDocPageMove(JBIGInstance*, int32_t, int32_t, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZDocPageDelete(JBIGInstance*, int32_t, int32_t) { return ERR_NOT_AVAILABLE; }
