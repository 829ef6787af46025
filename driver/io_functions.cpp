// The instance's stream function table: what a host installs and reads back.
#include <cstring>

#include "../stream/builtin_streams.h"
#include "../stream/io_funcs.h"
#include "entry_points.h"

namespace {

// The built-in functions as a table of narrow names.
void FillNarrowTable(IOFuncs* table) {
    *table = StreamTable(IO_VERSION_NARROW, &StreamCreate, &StreamDelete, &StreamOpen, &StreamClose, &StreamWrite,
                         &StreamRead, &StreamSeek);
}

}  // namespace

// Exported as ZorAZUZSetIOFns and ZorAZUZSetIOFnsW: the table's version, not
// the name it came through, decides the form of names it receives.
extern "C" int32_t KIVAPI ZorAZUZSetIOFns(JBIGInstance* instance, const IOFuncs* table) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (table == nullptr) return ERR_INVALID_PARAMETER;
    instance->defaultIO = 0;
    std::memcpy(&instance->io, table, sizeof(IOFuncs));
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZGetIOFns(JBIGInstance* instance, IOFuncs* table) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (table == nullptr) return ERR_INVALID_PARAMETER;
    if (instance->defaultIO == 1 && instance->io.version == IO_VERSION_WIDE) {
        FillNarrowTable(table);
    } else {
        std::memcpy(table, &instance->io, sizeof(IOFuncs));
    }
    return 0;
}

extern "C" int32_t KIVAPI ZorAZUZGetIOFnsW(JBIGInstance* instance, IOFuncs* table) {
    if (instance == nullptr) return ERR_INVALID_HANDLE;
    if (table == nullptr) return ERR_INVALID_PARAMETER;
    std::memcpy(table, &instance->io, sizeof(IOFuncs));
    return 0;
}
