#include "driver_library.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "../../host/proc_address.h"
#include "console.h"

bool DriverLibrary::Load(std::string* error) {
    module_ = LoadLibraryW(L"ZORAZUZ.dll");
    if (module_ == nullptr) {
        *error = "cannot load ZORAZUZ.dll (system error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto setup = ProcAddress<decltype(&KivIFSetupEx)>(module_, "KivIFSetupEx");
    if (setup == nullptr) {
        *error = "ZORAZUZ.dll does not export KivIFSetupEx";
        return false;
    }
    void* table[ZORAZUZ_ENTRY_COUNT] = {};
    int32_t result = setup(&revision_, table, ZORAZUZ_ENTRY_COUNT);
    if (result != 0) {
        *error = "KivIFSetupEx failed with " + std::to_string(result);
        return false;
    }
    if (revision_ != ZORAZUZ_INTERFACE_REVISION) {
        *error = "the driver speaks interface revision " + std::to_string(revision_) +
                 "; this host needs " + std::to_string(ZORAZUZ_INTERFACE_REVISION);
        return false;
    }
    for (int32_t i = 0; i < ZORAZUZ_ENTRY_COUNT; ++i) {
        if (table[i] == nullptr) {
            *error = "the driver's entry table leaves entry " + std::to_string(i) + " empty";
            return false;
        }
    }
    // The members of DriverEntries follow the table entry by entry.
    std::memcpy(&entries_, table, sizeof(entries_));
    return true;
}

std::string DriverLibrary::DisplayName() const {
    // The name is a file-dialog filter: "JBIG Files (*.JBG)", NUL, "*.jbg",
    // NUL, NUL. The driver is not told the buffer size; a translation may
    // make it longer than the 26 bytes of the English text, hence the room.
    char buffer[1024] = {};
    entries_.GetName(buffer);
    return buffer;
}

std::string DriverLibrary::FileVersion() const {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module_, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return "";
    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &unused);
    if (size == 0) return "";
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return "";
    // The strings are kept per language and code page; the first pair that
    // the resource lists names its block.
    WORD* translation = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &bytes) ||
        bytes < 2 * sizeof(WORD)) {
        return "";
    }
    wchar_t query[64];
    std::swprintf(query, sizeof query / sizeof query[0], L"\\StringFileInfo\\%04x%04x\\FileVersion",
                  translation[0], translation[1]);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&text), &bytes) || bytes == 0) return "";
    return Utf8(text);
}
