// Table calls: the only way the driver reaches a stream table. A table of
// any version but 4 takes narrow names, so names are converted for it.
#include <new>
#include <optional>
#include <string>

#include "../include/zorazuz.h"
#include "io_funcs.h"
#include "kivmem.h"

namespace {

bool TakesWideNames(const IOFuncs* table) {
    return table->version == IO_VERSION_WIDE;
}

// The narrow copy of a name, or nothing for lack of memory: the converted
// block may be refused, and so may the strings around it, which must not
// let std::bad_alloc out through a stream call.
std::optional<std::string> NarrowCopy(const wchar_t* text) {
    try {
        return NarrowString(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

int32_t CallCreate(const IOFuncs* table, const wchar_t* name, int32_t formatId, int32_t fileType,
                   const void* baseLocation, int32_t flags) {
    if (TakesWideNames(table)) return table->Create(name, formatId, fileType, baseLocation, flags);
    std::optional<std::string> narrowName = NarrowCopy(name);
    if (!narrowName) return ERR_OUT_OF_MEMORY;
    // The base location passes as it came: Create does not read it.
    return table->Create(narrowName->c_str(), formatId, fileType, baseLocation, flags);
}

int32_t CallOpen(const IOFuncs* table, const wchar_t* name, int32_t formatId, int32_t fileType,
                 const wchar_t* baseLocation, int32_t flags) {
    if (TakesWideNames(table)) return table->Open(name, formatId, fileType, baseLocation, flags);
    std::optional<std::string> narrowName = NarrowCopy(name);
    if (!narrowName) return ERR_OUT_OF_MEMORY;
    std::optional<std::string> narrowBase;
    if (baseLocation != nullptr) {
        narrowBase = NarrowCopy(baseLocation);
        if (!narrowBase) return ERR_OUT_OF_MEMORY;
    }
    return table->Open(narrowName->c_str(), formatId, fileType,
                       narrowBase ? narrowBase->c_str() : nullptr, flags);
}

int32_t CallDelete(const IOFuncs* table, const wchar_t* name, int32_t param) {
    if (TakesWideNames(table)) return table->Delete(name, param);
    std::optional<std::string> narrowName = NarrowCopy(name);
    if (!narrowName) return ERR_OUT_OF_MEMORY;
    return table->Delete(narrowName->c_str(), param);
}

int32_t CallClose(const IOFuncs* table, int32_t handle) {
    return table->Close(handle);
}

int32_t CallWrite(const IOFuncs* table, int32_t handle, const void* buffer, int32_t count) {
    return table->Write(handle, buffer, count);
}

int32_t CallRead(const IOFuncs* table, int32_t handle, void* buffer, int32_t count) {
    return table->Read(handle, buffer, count);
}

int32_t CallSeek(const IOFuncs* table, int32_t handle, int32_t distance, int32_t method) {
    return table->Seek(handle, distance, method);
}
