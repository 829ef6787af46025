// The built-in stream functions: each lets a provider claim the name first,
// StreamOpenW then tries it as a URL, and what neither takes is a local file.
// The handle operations follow what the stream object holds.
#include <windows.h>

#include <cwchar>

#include "../driver/result_codes.h"
#include "ascii_prefix.h"
#include "builtin_streams.h"
#include "error_table.h"
#include "flag_tables.h"
#include "map_last_error.h"
#include "provider.h"
#include "stream_object.h"
#include "url_stream.h"

static_assert(SYS_GENERIC_READ == GENERIC_READ && SYS_GENERIC_WRITE == GENERIC_WRITE &&
                  SYS_FILE_SHARE_READ == FILE_SHARE_READ && SYS_FILE_SHARE_WRITE == FILE_SHARE_WRITE &&
                  SYS_FILE_ATTRIBUTE_READONLY == FILE_ATTRIBUTE_READONLY &&
                  SYS_FILE_ATTRIBUTE_HIDDEN == FILE_ATTRIBUTE_HIDDEN &&
                  SYS_FILE_ATTRIBUTE_SYSTEM == FILE_ATTRIBUTE_SYSTEM &&
                  SYS_FILE_ATTRIBUTE_NORMAL == FILE_ATTRIBUTE_NORMAL && SYS_CREATE_NEW == CREATE_NEW &&
                  SYS_CREATE_ALWAYS == CREATE_ALWAYS,
              "the flag tables' values are the system's");
static_assert(SEEK_FROM_START == FILE_BEGIN && SEEK_FROM_CURRENT == FILE_CURRENT && SEEK_FROM_END == FILE_END,
              "seek methods pass to the system unchanged");

namespace {

constexpr DWORD SHARE_BOTH = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A local name may come as "file://" and a path; the path is what opens.
constexpr wchar_t FILE_PREFIX[] = L"file://";
constexpr int FILE_PREFIX_UNITS = 7;
static_assert(sizeof FILE_PREFIX / sizeof FILE_PREFIX[0] == FILE_PREFIX_UNITS + 1, "the prefix's units");

bool HasFilePrefix(const wchar_t* name) { return BeginsWithAscii(name, FILE_PREFIX); }

bool HoldsFile(const StreamObject* object) {
    return object->file != nullptr && object->file != INVALID_HANDLE_VALUE;
}

HANDLE OpenExisting(const wchar_t* name, DWORD access, DWORD shareMode) {
    return CreateFileW(name, access, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// SetFilePointer with the check that tells a failure from a position whose
// low part happens to be INVALID_SET_FILE_POINTER. The last error is cleared
// first, so that one left over from an earlier call cannot pass for this
// call's failure.
bool MoveFilePointer(HANDLE file, LONG low, LONG* high, DWORD method, DWORD* newLow) {
    SetLastError(NO_ERROR);
    *newLow = SetFilePointer(file, low, high, method);
    return !(*newLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

int64_t JoinedPosition(LONG high, DWORD low) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

// The file's whole 64-bit position, high part included.
bool FilePosition(HANDLE file, int64_t* position) {
    LONG high = 0;
    DWORD low = 0;
    if (!MoveFilePointer(file, 0, &high, FILE_CURRENT, &low)) return false;
    *position = JoinedPosition(high, low);
    return true;
}

bool PlaceFilePointer(HANDLE file, int64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = 0;
    return MoveFilePointer(file, static_cast<LONG>(static_cast<DWORD>(position)), &high, FILE_BEGIN, &low);
}

// Trades the read-only handle of a stream opened for writing for one with
// the access asked, and puts the new handle at the old one's position. 0
// when write access is held now, else the write's failure code.
int32_t GainWriteAccess(StreamObject* object, int64_t position) {
    if (!CloseHandle(object->file)) return MapLastError(ERR_CLOSE_FAILED);
    // The old handle is gone: whatever follows, it must never be used again.
    object->file = INVALID_HANDLE_VALUE;

    bool refused = false;
    HANDLE file = OpenExisting(object->name, object->access, object->shareMode);
    if (file == INVALID_HANDLE_VALUE) {
        object->access = GENERIC_READ;
        file = OpenExisting(object->name, GENERIC_READ, object->shareMode);
        if (file == INVALID_HANDLE_VALUE) return MapLastError(ERR_OPEN_FAILED);
        refused = true;
    }
    object->file = file;

    if (!PlaceFilePointer(object->file, position)) return MapLastError(ERR_SEEK_FAILED);
    // reopenForWrite stays 1: the next write asks again.
    if (refused) return ERR_WRITE_FAILED;
    return 0;
}

int32_t LocalWrite(StreamObject* object, const void* buffer, int32_t count) {
    if (!HoldsFile(object)) return ERR_INVALID_HANDLE;
    int64_t position = 0;
    if (!FilePosition(object->file, &position)) return MapLastError(ERR_SEEK_FAILED);
    // Bytes beyond the largest 32-bit offset could never be reached again and
    // would leave the file with a size no stream can report: such a write is
    // refused whole, before anything is written or reopened. The count is
    // taken as WriteFile takes it.
    if (position + static_cast<DWORD>(count) > IO_LARGEST_POSITION) return ERR_WRITE_FAILED;
    if (object->reopenForWrite == 1) {
        int32_t result = GainWriteAccess(object, position);
        if (result != 0) return result;
    }
    DWORD written = 0;
    if (!WriteFile(object->file, buffer, static_cast<DWORD>(count), &written, nullptr)) {
        if (GetLastError() == ERROR_DISK_FULL) return ERR_DISK_FULL;
        return MapLastError(ERR_WRITE_FAILED);
    }
    if (written != static_cast<DWORD>(count)) return ERR_DISK_FULL;
    object->reopenForWrite = 0;
    return 0;
}

int32_t LocalRead(StreamObject* object, void* buffer, int32_t count) {
    if (!HoldsFile(object)) return ERR_INVALID_HANDLE;
    // ReadFile would take a negative count as one near 4 GiB and fill the
    // caller's buffer far beyond what it offered.
    if (count < 0) return ERR_INVALID_PARAMETER;
    DWORD got = 0;
    if (!ReadFile(object->file, buffer, static_cast<DWORD>(count), &got, nullptr)) {
        return MapLastError(ERR_READ_FAILED);
    }
    return static_cast<int32_t>(got);
}

int32_t LocalSeek(StreamObject* object, int32_t distance, int32_t method) {
    if (!HoldsFile(object)) return ERR_INVALID_HANDLE;
    int64_t before = 0;
    if (!FilePosition(object->file, &before)) return MapLastError(ERR_SEEK_FAILED);
    // The high part carries the sign, so that a negative distance moves back.
    LONG high = distance < 0 ? -1 : 0;
    DWORD low = 0;
    if (!MoveFilePointer(object->file, distance, &high, static_cast<DWORD>(method), &low)) {
        return MapLastError(ERR_SEEK_FAILED);
    }
    // A landing beyond the largest 32-bit offset is a failure: its low 32
    // bits would pass for another position (a 4 GiB and 30-byte file for a
    // 30-byte one) or for a failure code. The stream goes back where it
    // stood, as after any other failed seek.
    if (JoinedPosition(high, low) > IO_LARGEST_POSITION) {
        (void)PlaceFilePointer(object->file, before);  // a position the file held a moment ago
        return ERR_SEEK_FAILED;
    }
    return static_cast<int32_t>(low);
}

int32_t LocalClose(StreamObject* object) {
    if (HoldsFile(object) && !CloseHandle(object->file)) return MapLastError(ERR_CLOSE_FAILED);
    ReleaseStream(object);
    return 0;
}

}  // namespace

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
    if (int32_t urlResult = TryOpenUrl(object, name, baseLocation); urlResult != URL_NOT_TAKEN) return urlResult;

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
        // Also unloads an Internet library that the URL attempt loaded.
        ReleaseStream(object);
        return ERR_OPEN_FAILED;
    }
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
    if (object->provider != nullptr) return ProviderClose(object);
    if (object->url != nullptr) {
        ReleaseStream(object);
        return 0;
    }
    return LocalClose(object);
}

extern "C" int32_t KIVAPI StreamWrite(int32_t handle, const void* buffer, int32_t count) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr) return ERR_INVALID_HANDLE;
    if (object->provider != nullptr) return ProviderWrite(object, buffer, count);
    if (object->url != nullptr) return UrlWrite(object, buffer, count);
    return LocalWrite(object, buffer, count);
}

extern "C" int32_t KIVAPI StreamRead(int32_t handle, void* buffer, int32_t count) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr) return ERR_INVALID_HANDLE;
    if (object->provider != nullptr) return ProviderRead(object, buffer, count);
    if (object->url != nullptr) return UrlRead(object, buffer, count);
    return LocalRead(object, buffer, count);
}

extern "C" int32_t KIVAPI StreamSeek(int32_t handle, int32_t distance, int32_t method) {
    StreamObject* object = StreamOfHandle(handle);
    if (object == nullptr) return ERR_INVALID_HANDLE;
    if (object->provider != nullptr) return ProviderSeek(object, distance, method);
    if (object->url != nullptr) return UrlSeek(object, distance, method);
    return LocalSeek(object, distance, method);
}
