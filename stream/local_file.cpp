// The local-file backend: the file operations of a stream that holds a file
// of the system.
#include "local_file.h"

#include "../include/zorazuz.h"
#include "ascii_prefix.h"
#include "flag_tables.h"
#include "io_funcs.h"
#include "map_last_error.h"
#include "stream_backend.h"
#include "stream_object.h"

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

constexpr wchar_t FILE_PREFIX[] = L"file://";
static_assert(sizeof FILE_PREFIX / sizeof FILE_PREFIX[0] == FILE_PREFIX_UNITS + 1, "the prefix's units");

bool HoldsFile(const StreamObject* object) {
    return object->file != nullptr && object->file != INVALID_HANDLE_VALUE;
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

// Where the file stands. The stream keeps the position its own calls left,
// so that a write or a seek costs no extra system call; after a failure
// that may have moved the file, it is asked again.
bool KnownPosition(StreamObject* object, int64_t* position) {
    if (object->filePosition >= 0) {
        *position = object->filePosition;
        return true;
    }
    return FilePosition(object->file, position);
}

}  // namespace

bool HasFilePrefix(const wchar_t* name) { return BeginsWithAscii(name, FILE_PREFIX); }

HANDLE OpenExisting(const wchar_t* name, DWORD access, DWORD shareMode) {
    return CreateFileW(name, access, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int32_t LocalWrite(StreamObject* object, const void* buffer, int32_t count) {
    int64_t position = 0;
    // The reopen asks the system itself: the new handle must stand exactly
    // where the old one stood.
    bool known = object->reopenForWrite == 1 ? FilePosition(object->file, &position)
                                              : KnownPosition(object, &position);
    if (!known) return MapLastError(ERR_SEEK_FAILED);
    // Bytes beyond the largest 32-bit offset could never be reached again and
    // would leave the file with a size no stream can report: such a write is
    // refused whole, before anything is written or reopened. The count is
    // taken as WriteFile takes it.
    if (position + static_cast<DWORD>(count) > IO_LARGEST_POSITION) return ERR_WRITE_FAILED;
    if (object->reopenForWrite == 1) {
        object->filePosition = -1;
        int32_t result = GainWriteAccess(object, position);
        if (result != 0) return result;
    }
    DWORD written = 0;
    if (!WriteFile(object->file, buffer, static_cast<DWORD>(count), &written, nullptr)) {
        object->filePosition = -1;
        if (GetLastError() == ERROR_DISK_FULL) return ERR_DISK_FULL;
        return MapLastError(ERR_WRITE_FAILED);
    }
    object->filePosition = position + written;
    if (written != static_cast<DWORD>(count)) return ERR_DISK_FULL;
    object->reopenForWrite = 0;
    return 0;
}

int32_t LocalRead(StreamObject* object, void* buffer, int32_t count) {
    DWORD got = 0;
    if (!ReadFile(object->file, buffer, static_cast<DWORD>(count), &got, nullptr)) {
        object->filePosition = -1;
        return MapLastError(ERR_READ_FAILED);
    }
    if (object->filePosition >= 0) object->filePosition += got;
    return static_cast<int32_t>(got);
}

int32_t LocalSeek(StreamObject* object, int32_t distance, int32_t method) {
    // Where the stream stood, for the way back from a landing beyond the
    // largest offset. A seek from the start needs none: its distance, in
    // 32 bits, lands at the largest offset at most.
    int64_t before = -1;
    if (method != FILE_BEGIN && !KnownPosition(object, &before)) return MapLastError(ERR_SEEK_FAILED);
    // The high part carries the sign, so that a negative distance moves back.
    LONG high = distance < 0 ? -1 : 0;
    DWORD low = 0;
    if (!MoveFilePointer(object->file, distance, &high, static_cast<DWORD>(method), &low)) {
        object->filePosition = -1;
        return MapLastError(ERR_SEEK_FAILED);
    }
    // A landing beyond the largest 32-bit offset is a failure: its low 32
    // bits would pass for another position (a 4 GiB and 30-byte file for a
    // 30-byte one) or for a failure code. The stream goes back where it
    // stood, as after any other failed seek.
    if (JoinedPosition(high, low) > IO_LARGEST_POSITION) {
        // A position the file held a moment ago.
        object->filePosition = PlaceFilePointer(object->file, before) ? before : -1;
        return ERR_SEEK_FAILED;
    }
    object->filePosition = low;
    return static_cast<int32_t>(low);
}

int32_t LocalClose(StreamObject* object) {
    if (HoldsFile(object) && !CloseHandle(object->file)) return MapLastError(ERR_CLOSE_FAILED);
    ReleaseStream(object);
    return 0;
}

const StreamBackend LOCAL_BACKEND = {&LocalClose, &LocalWrite, &LocalRead, &LocalSeek, &HoldsFile, false};
