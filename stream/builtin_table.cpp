// The built-in stream table that every new instance starts with.
#include "builtin_streams.h"
#include "io_funcs.h"

void FillBuiltInTable(IOFuncs* table) {
    *table = StreamTable(IO_VERSION_WIDE, &StreamCreateW, &StreamDeleteW, &StreamOpenW, &StreamClose, &StreamWrite,
                         &StreamRead, &StreamSeek);
}
