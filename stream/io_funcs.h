// The stream function table and the table calls through which the driver
// reaches any table: an instance's own, one a host installed, a provider's.
#ifndef STREAM_IO_FUNCS_H
#define STREAM_IO_FUNCS_H

#include <cstddef>
#include <cstdint>

#include "../toolkit/kivapi.h"

// Names are the address of NUL-terminated text in the table's form: UTF-16
// for version 4, narrow ANSI text for any other version.
typedef int32_t (KIVAPI *StreamCreateFn)(const void* name, int32_t formatId, int32_t fileType,
                                         const void* baseLocation, int32_t flags);
typedef int32_t (KIVAPI *StreamDeleteFn)(const void* name, int32_t param);
typedef int32_t (KIVAPI *StreamOpenFn)(const void* name, int32_t formatId, int32_t fileType,
                                       const void* baseLocation, int32_t flags);
typedef int32_t (KIVAPI *StreamCloseFn)(int32_t handle);
typedef int32_t (KIVAPI *StreamWriteFn)(int32_t handle, const void* buffer, int32_t count);
typedef int32_t (KIVAPI *StreamReadFn)(int32_t handle, void* buffer, int32_t count);
typedef int32_t (KIVAPI *StreamSeekFn)(int32_t handle, int32_t distance, int32_t method);

constexpr uint16_t IO_VERSION_NARROW = 3;  // names in the ANSI code page
constexpr uint16_t IO_VERSION_WIDE   = 4;  // names in UTF-16

struct IOFuncs {
    uint16_t version;        // 4: UTF-16 names; any other value: narrow names
    uint16_t unused;         // never read; 0 in tables this layer fills
    StreamCreateFn Create;   // create a stream: handle above 0, or a negative code
    StreamDeleteFn Delete;   // delete a named file: 0 or a negative code
    StreamOpenFn Open;       // open an existing stream: handle above 0, or a negative code
    StreamCloseFn Close;     // close a stream: 0 or a negative code
    StreamWriteFn Write;     // write: 0 when all bytes were written, or a negative code
    StreamReadFn Read;       // read: bytes placed in the buffer, or a negative value
    StreamSeekFn Seek;       // position: new offset from the start, or a negative value
    uint32_t reserved[5];    // copied with the table, never called
};
static_assert(sizeof(IOFuncs) == 52, "IOFuncs is a 52-byte interface record");
static_assert(offsetof(IOFuncs, Create) == 4 && offsetof(IOFuncs, Seek) == 28 &&
              offsetof(IOFuncs, reserved) == 32, "IOFuncs slot offsets");

// Offsets and sizes travel as signed 32-bit words: a position beyond this
// one cannot be told apart from a failure, so no stream reports one and no
// document grows past it.
constexpr int32_t IO_LARGEST_POSITION = INT32_MAX;

// Stream positioning methods.
constexpr int32_t SEEK_FROM_START   = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr int32_t SEEK_FROM_END     = 2;

// Table calls. Names (and CallOpen's base location) always come as UTF-16;
// for a table whose version is not 4 they are passed as narrow copies, which
// are released when the slot returns. A copy that cannot be made for lack of
// memory gives ERR_OUT_OF_MEMORY without calling the slot. No slot is checked
// before it is called.
int32_t CallCreate(const IOFuncs* table, const wchar_t* name, int32_t formatId, int32_t fileType,
                   const void* baseLocation, int32_t flags);
int32_t CallOpen(const IOFuncs* table, const wchar_t* name, int32_t formatId, int32_t fileType,
                 const wchar_t* baseLocation, int32_t flags);
int32_t CallDelete(const IOFuncs* table, const wchar_t* name, int32_t param);
int32_t CallClose(const IOFuncs* table, int32_t handle);
int32_t CallWrite(const IOFuncs* table, int32_t handle, const void* buffer, int32_t count);
int32_t CallRead(const IOFuncs* table, int32_t handle, void* buffer, int32_t count);
int32_t CallSeek(const IOFuncs* table, int32_t handle, int32_t distance, int32_t method);

// The built-in table of a new instance: version 4, the built-in functions.
void FillBuiltInTable(IOFuncs* table);

#endif
