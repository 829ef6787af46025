// Not built yet: page open and page data.
#include "entry_points.h"
#include "result_codes.h"

extern "C" int32_t KIVAPI ZorAZUZPageOpen(JBIGInstance*, JBIGPage**, int32_t, uint32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZPageReset(JBIGPage*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZPageClose(JBIGPage*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZPageRead(JBIGPage*, void*, uint32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZPageWrite(JBIGPage*, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZPageGetData(JBIGPage*, KivtTag, uint32_t, uint32_t, uint32_t, void*) { return ERR_NOT_AVAILABLE; }
