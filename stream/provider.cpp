// Not built yet: named stream providers. No name belongs to a provider.
#include "provider.h"

#include "../driver/result_codes.h"

ProviderEntry* FindProvider(const wchar_t*) { return nullptr; }
ProviderEntry* ResolveProvider(StreamObject*, const wchar_t*) { return nullptr; }
int32_t ProviderCreate(StreamObject*, const wchar_t*, int32_t, int32_t, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
int32_t ProviderOpen(StreamObject*, const wchar_t*, int32_t, int32_t, const wchar_t*, int32_t) { return ERR_NOT_AVAILABLE; }
int32_t ProviderDelete(ProviderEntry*, const wchar_t*, int32_t) { return ERR_NOT_AVAILABLE; }
int32_t ProviderClose(StreamObject*) { return ERR_NOT_AVAILABLE; }
int32_t ProviderWrite(StreamObject*, const void*, int32_t) { return ERR_NOT_AVAILABLE; }
int32_t ProviderRead(StreamObject*, void*, int32_t) { return ERR_NOT_AVAILABLE; }
int32_t ProviderSeek(StreamObject*, int32_t, int32_t) { return ERR_NOT_AVAILABLE; }
