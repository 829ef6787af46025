// kivramn.dll: named files held in memory for the life of the process.
//
// A memory file is a run of bytes under a name. Names are NUL-terminated
// UTF-16 text of at least one unit, compared unit for unit ("A" and "a" are
// two files); any text is a valid name. Nothing reaches the disk, and every
// file is gone when the process ends.
//
// Files are reached in two ways:
//   - through the stream function table that RIOGetIOFuncsW hands out. A
//     file driver routes names that begin with "mem:" to this table and
//     passes the whole name, prefix included: the driver's document
//     "mem:scan.jbg" is the memory file named "mem:scan.jbg";
//   - through the host functions KivrFilePut and KivrFileGet, which put bytes
//     under a name and take them out again without opening a stream, so that
//     a host can hand a driver a document that lives only in memory, or keep
//     one that a driver wrote.
//
// Every function is safe to call from several threads at once; one lock
// guards all state. Operations on one stream from two threads are each
// whole, in some order.
//
// Results: a handle (above 0), a count, a position or 0 on success; one of
// the negative KIVR_ERR_ codes below on failure. A function that fails
// changes nothing: no file is made, emptied or removed, no position moves, no
// output is written.
//
// Exports (ordinal: name): 1 RIOGetIOFuncsW, 2 KivrFilePut, 3 KivrFileGet.
#ifndef KIVRAMN_H
#define KIVRAMN_H

#include <stdint.h>
#include <wchar.h>

#include "kivapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Failure codes of this library.
enum {
    KIVR_ERR_ARGUMENT  = -7101,  // null or empty name, negative count or size, null buffer with a count above 0, unknown seek method
    KIVR_ERR_NOT_FOUND = -7102,  // no memory file has that name
    KIVR_ERR_EXISTS    = -7103,  // Create with KIVR_CREATE_NEW on a name that exists
    KIVR_ERR_HANDLE    = -7104,  // 0, negative, closed or made-up stream handle
    KIVR_ERR_ACCESS    = -7105,  // read from a stream opened for writing only, or write to one opened for reading only
    KIVR_ERR_SEEK      = -7106,  // the position asked for is before the start or beyond 2^31 - 1
    KIVR_ERR_TOO_LARGE = -7107,  // a write would carry the file beyond 2^31 - 1 bytes
    KIVR_ERR_MEMORY    = -7108   // memory could not be had
};

// Bits of the flags of Create.
enum {
    KIVR_CREATE_NEW = 0x8000  // fail with KIVR_ERR_EXISTS when the name exists; without it an existing file is emptied
};

// Bits 0 and 1 of the flags of Open: the access of the stream.
enum {
    KIVR_OPEN_READ       = 0,  // reading only
    KIVR_OPEN_WRITE      = 1,  // writing only
    KIVR_OPEN_READ_WRITE = 2   // reading and writing (3 means the same)
};

// Seek methods.
enum {
    KIVR_SEEK_START   = 0,  // distance counts from the start of the file
    KIVR_SEEK_CURRENT = 1,  // from the stream's position
    KIVR_SEEK_END     = 2   // from the end of the file
};

// The stream function table, 52 bytes, in the layout that file drivers take
// from a provider library. All functions use the KIVAPI convention.
typedef struct KivrIOFuncs {
    uint16_t version;  // 4: the names that Create, Delete and Open take are UTF-16
    uint16_t unused;   // 0

    // Makes the file, or empties the one of that name (streams already open
    // on it see it empty), and opens a stream on it for reading and writing
    // at position 0. flags: KIVR_CREATE_NEW; other bits are ignored. formatId,
    // fileType and baseLocation are not read. Returns the stream's handle, or
    // KIVR_ERR_ARGUMENT, KIVR_ERR_EXISTS, KIVR_ERR_MEMORY.
    int32_t (KIVAPI *Create)(const wchar_t* name, int32_t formatId, int32_t fileType,
                             const void* baseLocation, int32_t flags);

    // Removes the name. Streams open on the file keep reading and writing its
    // bytes until they are closed; a file made later under the same name is
    // another file. param is not read. Returns 0, or KIVR_ERR_ARGUMENT,
    // KIVR_ERR_NOT_FOUND.
    int32_t (KIVAPI *Delete)(const wchar_t* name, int32_t param);

    // Opens a stream at position 0 on an existing file, with the access of
    // flags bits 0 and 1 (KIVR_OPEN_); other bits are ignored: memory files
    // are always shared. formatId, fileType and baseLocation are not read.
    // Returns the stream's handle, or KIVR_ERR_ARGUMENT, KIVR_ERR_NOT_FOUND,
    // KIVR_ERR_MEMORY.
    int32_t (KIVAPI *Open)(const wchar_t* name, int32_t formatId, int32_t fileType,
                           const wchar_t* baseLocation, int32_t flags);

    // Closes the stream; its handle names nothing afterwards. Returns 0, or
    // KIVR_ERR_HANDLE.
    int32_t (KIVAPI *Close)(int32_t handle);

    // Writes count bytes at the stream's position and moves it past them. A
    // write past the end grows the file; a gap between the old end and the
    // position reads as zeros. Returns 0 when all count bytes were written
    // (never fewer), or KIVR_ERR_HANDLE, KIVR_ERR_ACCESS, KIVR_ERR_ARGUMENT,
    // KIVR_ERR_TOO_LARGE, KIVR_ERR_MEMORY.
    int32_t (KIVAPI *Write)(int32_t handle, const void* buffer, int32_t count);

    // Reads up to count bytes from the stream's position and moves it past
    // them. Returns the number of bytes placed in the buffer: fewer than
    // count only at the end of the file, 0 at or beyond the end. Or
    // KIVR_ERR_HANDLE, KIVR_ERR_ACCESS, KIVR_ERR_ARGUMENT.
    int32_t (KIVAPI *Read)(int32_t handle, void* buffer, int32_t count);

    // Moves the stream's position by distance from the start, the position
    // or the end (KIVR_SEEK_). A position beyond the end is allowed; the file
    // grows only when it is written there. Returns the new position, or
    // KIVR_ERR_HANDLE, KIVR_ERR_ARGUMENT, KIVR_ERR_SEEK.
    int32_t (KIVAPI *Seek)(int32_t handle, int32_t distance, int32_t method);

    uint32_t reserved[5];  // 0
} KivrIOFuncs;

// The library's table, version 4. It is the same for every call and stays
// valid while the library is loaded; the caller must not change it.
const KivrIOFuncs* KIVAPI RIOGetIOFuncsW(void);

// Makes the file name, or replaces the bytes of the one of that name, with
// the size bytes at data (data may be null when size is 0). Streams open on
// the file see the new bytes; their positions do not move. Returns 0, or
// KIVR_ERR_ARGUMENT, KIVR_ERR_MEMORY.
int32_t KIVAPI KivrFilePut(const wchar_t* name, const void* data, int32_t size);

// Copies the first bytes of the file name, as many as it holds but at most
// capacity, into buffer (buffer may be null when capacity is 0) and returns
// the file's whole size, which may exceed capacity: call once with
// capacity 0 to learn the size. Returns the size, or KIVR_ERR_ARGUMENT,
// KIVR_ERR_NOT_FOUND. To remove a file, call the table's Delete.
int32_t KIVAPI KivrFileGet(const wchar_t* name, void* buffer, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
