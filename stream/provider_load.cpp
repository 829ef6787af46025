#include "provider_load.h"

#include <cwchar>

namespace {

// The longest path that the wide file functions take, its NUL included.
constexpr DWORD PATH_UNITS = 32768;

constexpr DWORD BESIDE_OWN_MODULE = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
constexpr DWORD PROGRAM_OR_SYSTEM_FOLDER = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

HMODULE OwnModule() {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&OwnModule), &module)) return nullptr;
    return module;
}

// The library from the folder of the module that holds this code, or null.
HMODULE LoadBesideOwnModule(const wchar_t* libraryName) {
    HMODULE own = OwnModule();
    if (own == nullptr) return nullptr;
    auto* path = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, PATH_UNITS * sizeof(wchar_t)));
    if (path == nullptr) return nullptr;
    HMODULE library = nullptr;
    // A length of PATH_UNITS is a path that was cut: its folder is unknown.
    DWORD length = GetModuleFileNameW(own, path, PATH_UNITS);
    size_t folder = length;
    while (folder > 0 && path[folder - 1] != L'\\' && path[folder - 1] != L'/') --folder;
    if (length > 0 && length < PATH_UNITS && folder > 0 && folder + wcslen(libraryName) < PATH_UNITS) {
        wcscpy(path + folder, libraryName);
        library = LoadLibraryExW(path, nullptr, BESIDE_OWN_MODULE);
    }
    LocalFree(path);
    return library;
}

}  // namespace

HMODULE LoadProviderLibrary(const wchar_t* libraryName) {
    // A host that links the library itself keeps its memory files in that
    // copy: a second one loaded from the driver's folder would not see them.
    HMODULE library = nullptr;
    if (GetModuleHandleExW(0, libraryName, &library)) return library;
    library = LoadBesideOwnModule(libraryName);
    if (library == nullptr) library = LoadLibraryExW(libraryName, nullptr, PROGRAM_OR_SYSTEM_FOLDER);
    return library;
}
