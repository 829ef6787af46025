// Not built yet: driver name and format catalogue.
#include "../driver/entry_points.h"
#include "../driver/result_codes.h"

extern "C" int32_t KIVAPI ZorAZUZGetName(char*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZGetFormatCount(uint32_t, uint32_t, uint16_t*) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZGetFormatName(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI ZorAZUZGetFormatNameW(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return ERR_NOT_AVAILABLE; }
