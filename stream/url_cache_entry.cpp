// Making and committing the files of cache entries that the stream writes.
#include "url_cache_entry.h"

#include <cwchar>

bool MakeEntryFile(const InternetLibrary& library, const wchar_t* url, int64_t size, wchar_t* path) {
    // The size is only the library's hint for room; a body past 4 GiB is
    // no document a stream can name anyway.
    const DWORD expected = size >= 0 && size <= INT32_MAX ? static_cast<DWORD>(size) : 0;
    path[0] = L'\0';
    if (!library.Get<FN_CREATE_CACHE_ENTRY>()(url, expected, nullptr, path, 0)) return false;
    path[MAX_PATH] = L'\0';
    return path[0] != L'\0';
}

void KeepAsEntry(const InternetLibrary& library, const wchar_t* url, const wchar_t* path, const wchar_t* headers) {
    const FILETIME unknown = {};
    // The library's type takes the headers as writable text; it only reads them.
    if (!library.Get<FN_COMMIT_CACHE_ENTRY>()(url, path, unknown, unknown, NORMAL_CACHE_ENTRY,
                                               const_cast<wchar_t*>(headers), static_cast<DWORD>(wcslen(headers)),
                                               nullptr, nullptr)) {
        (void)DeleteFileW(path);
    }
}
