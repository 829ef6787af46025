// Named stream providers: names that begin with a known prefix belong to a
// provider library, which serves them through a stream table of its own.
#ifndef STREAM_PROVIDER_H
#define STREAM_PROVIDER_H

#include <windows.h>

#include <cstdint>

#include "io_funcs.h"

struct StreamBackend;
struct StreamObject;

struct ProviderEntry {
    const wchar_t* prefix;       // name prefix that selects the provider; null ends the table
    const wchar_t* libraryName;  // the library to load
    int32_t loadFailed;          // 1 once loading failed or the table was refused
    HMODULE library;             // the loaded library, or 0
    const IOFuncs* functions;    // the table the library handed out, or null
    INIT_ONCE settled;           // done once the entry is in use or refused for good
};

// The process-wide providers, in the order they are tried: "mem:" names
// belong to the library "kivramn". Each entry is loaded, from where
// LoadProviderLibrary looks (beside the driver, never the current folder),
// on the first name with its prefix and is then in use or refused for the
// rest of the process; nothing unloads an accepted library. Loading,
// looking up and refusing run on one thread at a time, so that threads
// meeting a provider's first name together see it loaded once and either
// serving or refused.
extern ProviderEntry ProviderTable[];

// The first entry whose prefix begins the name (case counts), or null.
ProviderEntry* FindProvider(const wchar_t* name);

// Loads the name's provider if needed (once; a library that cannot be loaded
// or whose table is below version 3 is refused for good, a library without
// the lookup export is asked again next time); returns its entry when it can
// serve, else null. With an object, sets the object's provider when it can
// serve.
ProviderEntry* ResolveProvider(StreamObject* object, const wchar_t* name);

// The backend of a provider's stream: the operations below. Its reads take
// any count, negative too, to the provider unchanged.
extern const StreamBackend PROVIDER_BACKEND;

// The provider branches of the built-in functions, for an object whose
// provider ResolveProvider has set; the whole name, prefix included, goes to
// the provider. Create and open return the object's handle, or release the
// object and return MapLastError(ERR_CREATE_FAILED) or ERR_OPEN_FAILED: the
// provider's own code is not passed on, and a result of 0 is a failure too.
// A name too long for the object's name field is refused before the
// provider is called. The other operations return the provider's result
// unchanged, or MapLastError(ERR_NOT_AVAILABLE) without a call when the
// provider leaves the slot empty.
int32_t ProviderCreate(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                       const void* baseLocation, int32_t flags);
int32_t ProviderOpen(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                     const wchar_t* baseLocation, int32_t flags);
int32_t ProviderDelete(ProviderEntry* provider, const wchar_t* name, int32_t param);
// Releases the object after the provider's Close, whatever it returned; keeps
// it when the provider has no Close.
int32_t ProviderClose(StreamObject* object);
int32_t ProviderWrite(StreamObject* object, const void* buffer, int32_t count);
int32_t ProviderRead(StreamObject* object, void* buffer, int32_t count);
int32_t ProviderSeek(StreamObject* object, int32_t distance, int32_t method);

#endif
