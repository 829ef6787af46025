// The built-in stream table that every new instance starts with.
#include <cstring>

#include "builtin_streams.h"
#include "io_funcs.h"

void FillBuiltInTable(IOFuncs* table) {
    std::memset(table, 0, sizeof(IOFuncs));
    table->version = IO_VERSION_WIDE;
    table->Create = reinterpret_cast<StreamCreateFn>(&StreamCreateW);
    table->Delete = reinterpret_cast<StreamDeleteFn>(&StreamDeleteW);
    table->Open = reinterpret_cast<StreamOpenFn>(&StreamOpenW);
    table->Close = &StreamClose;
    table->Write = &StreamWrite;
    table->Read = &StreamRead;
    table->Seek = &StreamSeek;
}
