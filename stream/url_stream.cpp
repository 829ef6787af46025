// Not built yet: the URL backend. No name is tried as a URL.
#include "url_stream.h"

#include "../driver/result_codes.h"

bool TryOpenUrl(StreamObject*, const wchar_t*, const wchar_t*) { return false; }
int32_t UrlRead(StreamObject*, void*, int32_t) { return -1; }
int32_t UrlWrite(StreamObject*, const void*, int32_t) { return ERR_ACCESS_DENIED; }
int32_t UrlSeek(StreamObject*, int32_t, int32_t) { return -1; }
