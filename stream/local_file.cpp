// Not built yet: the built-in stream functions and local files.
#include "../driver/result_codes.h"
#include "builtin_streams.h"

extern "C" int32_t KIVAPI StreamCreateW(const wchar_t*, int32_t, int32_t, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamOpenW(const wchar_t*, int32_t, int32_t, const wchar_t*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamDeleteW(const wchar_t*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamClose(int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamWrite(int32_t, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamRead(int32_t, void*, int32_t) { return ERR_NOT_AVAILABLE; }
extern "C" int32_t KIVAPI StreamSeek(int32_t, int32_t, int32_t) { return ERR_NOT_AVAILABLE; }
