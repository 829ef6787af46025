// The built-in stream functions: each lets a provider claim the name first,
// StreamOpenW then tries it as a URL, and what neither takes is a local file.
// The handle operations check what every backend shares, then go to the
// backend that the stream object names.
#include "builtin_streams.h"

#include <windows.h>

#include <cwchar>

#include "../include/zorazuz.h"
#include "error_table.h"
#include "flag_tables.h"
#include "local_file.h"
#include "map_last_error.h"
#include "provider.h"
#include "stream_backend.h"
#include "stream_object.h"
#include "url_stream.h"

extern "C" int32_t KIVAPI StreamCreateW(const wchar_t* name, int32_t formatId, int32_t fileType,
                                        const void* baseLocation, int32_t flags) {
    StreamObject* object = NewStreamObject();
    if (object == nullptr) return MapLastError(ERR_OUT_OF_MEMORY);
    if (ResolveProvider(object, name) != nullptr) {
        return ProviderCreate(object, name, formatId, fileType, baseLocation, flags);
    }

    // A created file is never reopened and its name is not kept, but a name
    // that no open can take is refused here too: otherwise a document made
    // under it could not be opened again, and a host's open with OPEN_CREATE
    // would fall through to a create that empties the existing file.
    if (wcslen(name) >= static_cast<size_t>(STREAM_NAME_UNITS)) {
        LocalFree(object);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return ResultOfSystemError(SYS_ERROR_FILENAME_EXCED_RANGE, ERR_CREATE_FAILED);
    }
    object->reopenForWrite = 0;
    object->file = CreateFileW(name, CreateAccess(flags), SHARE_BOTH, nullptr, CreateDisposition(flags),
                               CreateAttributes(flags), nullptr);
    if (object->file == INVALID_HANDLE_VALUE) {
        int32_t result = MapLastError(ERR_CREATE_FAILED);  // before LocalFree can touch the last error
        LocalFree(object);
        return result;
    }
    object->backend = &LOCAL_BACKEND;
    return HandleOfStream(object);
}

extern "C" int32_t KIVAPI StreamOpenW(const wchar_t* name, int32_t formatId, int32_t fileType,
                                      const wchar_t* baseLocation, int32_t flags) {
    DWORD access = OpenAccess(flags);
    DWORD shareMode = OpenShareMode(flags);

    StreamObject* object = NewStreamObject();
    if (object == nullptr) return MapLastError(ERR_OUT_OF_MEMORY);

    // Write access is asked for at the first write, so that a stream that is
    // only read never holds the file for writing.
    object->reopenForWrite = 0;
    object->access = access;
    object->shareMode = shareMode;
    DWORD firstAccess = access;
    if (access & GENERIC_WRITE) {
        firstAccess = GENERIC_READ;
        object->reopenForWrite = 1;
    }

    if (ResolveProvider(object, name) != nullptr) {
        return ProviderOpen(object, name, formatId, fileType, baseLocation, flags);
    }
    DWORD urlCause = ERROR_SUCCESS;
    if (int32_t urlResult = TryOpenUrl(object, name, baseLocation, &urlCause); urlResult != URL_NOT_TAKEN) {
        return urlResult;
    }

    const wchar_t* path = HasFilePrefix(name) ? name + FILE_PREFIX_UNITS : name;
    // The reopen for writing opens the kept name again, so a name that does
    // not fit is refused whole: a cut name could open another file.
    if (!KeepStreamName(object, path)) {
        ReleaseStream(object);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return ResultOfSystemError(SYS_ERROR_FILENAME_EXCED_RANGE, ERR_OPEN_FAILED);
    }
    object->file = OpenExisting(object->name, firstAccess, shareMode);
    if (object->file == INVALID_HANDLE_VALUE) {
        ReleaseStream(object);
        // Why the URL did not open says more to the host than the missing
        // local file of the same name.
        if (urlCause != ERROR_SUCCESS) SetLastError(urlCause);
        return ERR_OPEN_FAILED;
    }
    object->backend = &LOCAL_BACKEND;
    return HandleOfStream(object);
}

extern "C" int32_t KIVAPI StreamDeleteW(const wchar_t* name, int32_t param) {
    if (ProviderEntry* provider = ResolveProvider(nullptr, name)) return ProviderDelete(provider, name, param);
    // The name as given: a "file://" prefix stays part of it.
    if (!DeleteFileW(name)) return MapLastError(ERR_DELETE_FAILED);
    return 0;
}

extern "C" int32_t KIVAPI StreamClose(int32_t handle) {
    if (handle == 0) return 0;
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr) return ERR_INVALID_HANDLE;
    return object->backend->close(object);
}

extern "C" int32_t KIVAPI StreamWrite(int32_t handle, const void* buffer, int32_t count) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr || !object->backend->holds(object)) return ERR_INVALID_HANDLE;
    return object->backend->write(object, buffer, count);
}

extern "C" int32_t KIVAPI StreamRead(int32_t handle, void* buffer, int32_t count) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr) return ERR_INVALID_HANDLE;
    // A bad count is reported as such, also on a stream that holds nothing
    // any more.
    if (count < 0 && !object->backend->takesAnyCount) return ERR_INVALID_PARAMETER;
    if (!object->backend->holds(object)) return ERR_INVALID_HANDLE;
    return object->backend->read(object, buffer, count);
}

extern "C" int32_t KIVAPI StreamSeek(int32_t handle, int32_t distance, int32_t method) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr || !object->backend->holds(object)) return ERR_INVALID_HANDLE;
    return object->backend->seek(object, distance, method);
}
