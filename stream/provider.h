// Named stream providers: names that begin with a known prefix belong to a
// provider library, which serves them through a stream table of its own.
#ifndef STREAM_PROVIDER_H
#define STREAM_PROVIDER_H

#include <windows.h>

#include <cstdint>

#include "io_funcs.h"

struct StreamObject;

struct ProviderEntry {
    const wchar_t* prefix;       // name prefix that selects the provider; null ends the table
    const wchar_t* libraryName;  // the library to load
    int32_t loadFailed;          // 1 once loading failed or the table was refused
    HMODULE library;             // the loaded library, or 0
    const IOFuncs* functions;    // the table the library handed out, or null
};

// The first entry whose prefix begins the name (case counts), or null.
ProviderEntry* FindProvider(const wchar_t* name);

// Loads the name's provider if needed; returns its entry when it can serve,
// else null. With an object, sets the object's provider when it can serve.
ProviderEntry* ResolveProvider(StreamObject* object, const wchar_t* name);

// The provider branches of the built-in functions, for an object whose
// provider ResolveProvider has set. Create and open return the object's
// handle, or release the object and return the failure code.
int32_t ProviderCreate(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                       const void* baseLocation, int32_t flags);
int32_t ProviderOpen(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                     const wchar_t* baseLocation, int32_t flags);
int32_t ProviderDelete(ProviderEntry* provider, const wchar_t* name, int32_t param);
int32_t ProviderClose(StreamObject* object);  // releases the object after the provider's Close
int32_t ProviderWrite(StreamObject* object, const void* buffer, int32_t count);
int32_t ProviderRead(StreamObject* object, void* buffer, int32_t count);
int32_t ProviderSeek(StreamObject* object, int32_t distance, int32_t method);

#endif
