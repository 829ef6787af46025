#include "memory_document.h"

#include <windows.h>

#include "../host/proc_address.h"
#include "../stream/io_funcs.h"

namespace {

// The library's own stream table: the one the driver's provider also uses.
const IOFuncs* ProviderTable(std::string* why) {
    HMODULE library = LoadLibraryW(L"kivramn");
    if (library == nullptr) {
        *why = "kivramn cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto get = ProcAddress<const IOFuncs*(KIVAPI*)()>(library, "RIOGetIOFuncsW");
    const IOFuncs* table = get != nullptr ? get() : nullptr;
    if (table == nullptr || table->version != IO_VERSION_WIDE) *why = "kivramn hands out no UTF-16 stream table";
    return table != nullptr && table->version == IO_VERSION_WIDE ? table : nullptr;
}

}  // namespace

bool PutMemoryDocument(const std::wstring& name, const std::vector<uint8_t>& bytes, std::string* why) {
    const IOFuncs* table = ProviderTable(why);
    if (table == nullptr) return false;
    int32_t handle = table->Create(name.c_str(), 0, 0, nullptr, 0);
    if (handle <= 0) {
        *why = "kivramn does not create " + std::string(name.begin(), name.end()) + " (" + std::to_string(handle) + ")";
        return false;
    }
    int32_t written = table->Write(handle, bytes.data(), static_cast<int32_t>(bytes.size()));
    int32_t closed = table->Close(handle);
    if (written < 0 || closed < 0) {
        *why = "kivramn does not take the bytes (" + std::to_string(written) + ", " + std::to_string(closed) + ")";
        return false;
    }
    return true;
}

void DropMemoryDocument(const std::wstring& name) {
    std::string why;
    if (const IOFuncs* table = ProviderTable(&why)) (void)table->Delete(name.c_str(), 0);
}
