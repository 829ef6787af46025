#include "driver_library.h"

#include <cwchar>
#include <vector>

#include "console.h"

std::string DisplayName(const DriverLibrary& driver) {
    // The name is a file-dialog filter: "JBIG Files (*.JBG)", NUL, "*.jbg",
    // NUL, NUL. The driver is not told the buffer size; a translation may
    // make it longer than the 26 bytes of the English text, hence the room.
    char buffer[1024] = {};
    driver.GetName(buffer);
    return buffer;
}

std::string FileVersion(const DriverLibrary& driver) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(driver.Module(), path, MAX_PATH);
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
