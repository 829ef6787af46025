// Named stream providers: a name that begins with a known prefix is served by
// the stream table of a provider library, loaded on the first such name.
#include "provider.h"

#include <cwchar>

#include "../host/proc_address.h"
#include "../include/zorazuz.h"
#include "map_last_error.h"
#include "provider_load.h"
#include "stream_backend.h"
#include "stream_object.h"

ProviderEntry ProviderTable[] = {
    {L"mem:", L"kivramn", 0, nullptr, nullptr, INIT_ONCE_STATIC_INIT},
    {nullptr, nullptr, 0, nullptr, nullptr, INIT_ONCE_STATIC_INIT},
};

namespace {

using GetIOFuncsFn = const IOFuncs*(KIVAPI*)();

constexpr DWORD LOAD_ERROR_MODE = SEM_NOOPENFILEERRORBOX;

const IOFuncs* LookUpTable(HMODULE library) {
    auto getFunctions = ProcAddress<GetIOFuncsFn>(library, "RIOGetIOFuncsW");
    if (getFunctions == nullptr) getFunctions = ProcAddress<GetIOFuncsFn>(library, "RIOGetIOFuncs");
    return getFunctions == nullptr ? nullptr : getFunctions();
}

// The provider's table is read afresh for every call: it belongs to the
// library, not to the stream.
const IOFuncs* TableOf(const StreamObject* object) {
    return object->provider->functions;
}

// An empty slot makes no system call, yet its result is the mapping of
// whatever last error an earlier call left on the thread, ERR_NOT_AVAILABLE
// when none is listed: the result the driver has given hosts for an empty
// provider slot, which they may compare against, so the mapping stays.
int32_t EmptySlot() {
    return MapLastError(ERR_NOT_AVAILABLE);
}

bool FitsStreamName(const wchar_t* name) {
    return wcslen(name) < static_cast<size_t>(STREAM_NAME_UNITS);
}

}  // namespace

ProviderEntry* FindProvider(const wchar_t* name) {
    for (ProviderEntry* entry = ProviderTable; entry->prefix != nullptr; ++entry) {
        size_t units = wcslen(entry->prefix);
        // wcsncmp stops at the name's NUL, so a shorter name never matches.
        if (wcsncmp(name, entry->prefix, units) == 0) return entry;
    }
    return nullptr;
}

namespace {

// Loads the entry's library and takes its table, or refuses it. True once
// the entry is settled for good: in use, or refused; false while a library
// without either export stays loaded, so that the next name with the prefix
// runs this again and looks the exports up anew.
//
// The steps run under the entry's one-time initialisation, one thread at a
// time. Run by threads together, each would find the entry unloaded and
// load the library, which would then be held once for each of them and
// released at most once; and with a table below version 3, one thread could
// take the table that another is about to refuse, call into it, and still
// be calling when the other unloads the library under it.
BOOL CALLBACK SettleProvider(PINIT_ONCE, PVOID parameter, PVOID*) {
    ProviderEntry* entry = static_cast<ProviderEntry*>(parameter);
    if (entry->library == nullptr && entry->loadFailed == 0) {
        // Keeps the system from showing its box for a library that is absent.
        // The mode is the loading thread's own: the process's mode, set and
        // put back here, would race with another thread that sets it for a
        // load of its own, and the last to put it back could leave the
        // host's mode lost.
        DWORD previousMode = 0;
        (void)SetThreadErrorMode(LOAD_ERROR_MODE, &previousMode);
        entry->library = LoadProviderLibrary(entry->libraryName);
        (void)SetThreadErrorMode(previousMode, nullptr);
        if (entry->library == nullptr) entry->loadFailed = 1;
    }

    if (entry->library != nullptr && entry->functions == nullptr) {
        const IOFuncs* functions = LookUpTable(entry->library);
        if (functions != nullptr && functions->version < IO_VERSION_NARROW) {
            FreeLibrary(entry->library);
            entry->loadFailed = 1;
            entry->library = nullptr;
        } else {
            entry->functions = functions;
        }
    }
    return entry->functions != nullptr || entry->loadFailed != 0;
}

}  // namespace

ProviderEntry* ResolveProvider(StreamObject* object, const wchar_t* name) {
    ProviderEntry* entry = FindProvider(name);
    if (entry == nullptr) return nullptr;

    // Waits while another thread settles the entry; once it is settled, the
    // entry is only read. Its result says no more than the entry's fields.
    (void)InitOnceExecuteOnce(&entry->settled, SettleProvider, entry, nullptr);

    if (entry->functions == nullptr) return nullptr;
    if (object != nullptr) object->provider = entry;
    return entry;
}

namespace {

// The stream keeps its whole name: one that does not fit is refused, never
// cut, before the provider makes anything that would then be left behind.
int32_t RefuseLongName(StreamObject* object, int32_t defaultCode) {
    ReleaseStream(object);
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return MapLastError(defaultCode);
}

// The provider handed out its stream: the object keeps the name and stands
// for the stream from now on.
int32_t Served(StreamObject* object, const wchar_t* name) {
    (void)KeepStreamName(object, name);  // fits: checked before the provider was called
    object->backend = &PROVIDER_BACKEND;
    return HandleOfStream(object);
}

}  // namespace

int32_t ProviderCreate(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                       const void* baseLocation, int32_t flags) {
    const IOFuncs* functions = TableOf(object);
    if (!FitsStreamName(name)) return RefuseLongName(object, ERR_CREATE_FAILED);
    if (functions->Create != nullptr) {
        object->providerHandle = CallCreate(functions, name, formatId, fileType, baseLocation, flags);
    }
    if (object->providerHandle > 0) return Served(object, name);
    // The provider's own code is not passed on: a create fails as a create.
    int32_t result = MapLastError(ERR_CREATE_FAILED);  // before the release can touch the last error
    ReleaseStream(object);
    return result;
}

int32_t ProviderOpen(StreamObject* object, const wchar_t* name, int32_t formatId, int32_t fileType,
                     const wchar_t* baseLocation, int32_t flags) {
    const IOFuncs* functions = TableOf(object);
    if (!FitsStreamName(name)) return RefuseLongName(object, ERR_OPEN_FAILED);
    // The provider receives the flags with all their bits; the access and
    // sharing worked out for local files mean nothing to it.
    if (functions->Open != nullptr) {
        object->providerHandle = CallOpen(functions, name, formatId, fileType, baseLocation, flags);
    }
    if (object->providerHandle > 0) return Served(object, name);
    ReleaseStream(object);
    return ERR_OPEN_FAILED;
}

int32_t ProviderDelete(ProviderEntry* provider, const wchar_t* name, int32_t param) {
    const IOFuncs* functions = provider->functions;
    if (functions->Delete == nullptr) return EmptySlot();
    return CallDelete(functions, name, param);
}

int32_t ProviderClose(StreamObject* object) {
    const IOFuncs* functions = TableOf(object);
    // Without a Close the provider's stream stays open, so the object and
    // its handle stay too.
    if (functions->Close == nullptr) return EmptySlot();
    int32_t result = CallClose(functions, object->providerHandle);
    ReleaseStream(object);
    return result;
}

int32_t ProviderWrite(StreamObject* object, const void* buffer, int32_t count) {
    const IOFuncs* functions = TableOf(object);
    if (functions->Write == nullptr) return EmptySlot();
    return CallWrite(functions, object->providerHandle, buffer, count);
}

int32_t ProviderRead(StreamObject* object, void* buffer, int32_t count) {
    const IOFuncs* functions = TableOf(object);
    if (functions->Read == nullptr) return EmptySlot();
    return CallRead(functions, object->providerHandle, buffer, count);
}

int32_t ProviderSeek(StreamObject* object, int32_t distance, int32_t method) {
    const IOFuncs* functions = TableOf(object);
    if (functions->Seek == nullptr) return EmptySlot();
    return CallSeek(functions, object->providerHandle, distance, method);
}

namespace {

// The provider decides what its stream holds.
bool HoldsProviderStream(const StreamObject*) {
    return true;
}

}  // namespace

const StreamBackend PROVIDER_BACKEND = {&ProviderClose, &ProviderWrite, &ProviderRead, &ProviderSeek,
                                        &HoldsProviderStream, true};
