// The stream function table and the table calls through which the driver
// reaches any table: an instance's own, one a host installed, a provider's.
#ifndef STREAM_IO_FUNCS_H
#define STREAM_IO_FUNCS_H

#include <cstddef>
#include <cstdint>

#include "../include/zorazuz.h"

// The table is exchanged with hosts and provider libraries byte for byte.
static_assert(sizeof(IOFuncs) == 52, "IOFuncs is a 52-byte interface record");
static_assert(offsetof(IOFuncs, Create) == 4 && offsetof(IOFuncs, Seek) == 28 &&
              offsetof(IOFuncs, reserved) == 32, "IOFuncs slot offsets");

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

// A table of `version` holding the seven functions in slot order, every
// other field 0. Create, Delete and Open take their name as the version
// says (UTF-16 for IO_VERSION_WIDE, narrow text otherwise) and are stored
// as the slots' name-neutral types.
template <typename CreateFn, typename DeleteFn, typename OpenFn>
IOFuncs StreamTable(uint16_t version, CreateFn* create, DeleteFn* remove, OpenFn* open, StreamCloseFn close,
                    StreamWriteFn write, StreamReadFn read, StreamSeekFn seek) {
    IOFuncs table{};
    table.version = version;
    table.Create = reinterpret_cast<StreamCreateFn>(create);
    table.Delete = reinterpret_cast<StreamDeleteFn>(remove);
    table.Open = reinterpret_cast<StreamOpenFn>(open);
    table.Close = close;
    table.Write = write;
    table.Read = read;
    table.Seek = seek;
    return table;
}

// The built-in table of a new instance: version 4, the built-in functions.
void FillBuiltInTable(IOFuncs* table);

#endif
