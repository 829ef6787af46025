/*
 * Expands the given paths into one list of documents. FindDocuments asks the system what each path
 * is: one that names nothing goes to the missing list, a file is taken as it stands, and a folder
 * goes to Search, which calls itself for the folders below. Search appends to the shared list, a
 * folder's own files before those of its subfolders. A file reached through two of the paths is
 * listed twice.
 */
#include "file_search.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace {

// The length test comes first because the index below subtracts from an unsigned size, which would
// wrap around for a shorter name.
bool EndsWithJbg(const std::wstring& name) {
    static const wchar_t kExtension[] = L".jbg";
    const size_t length = 4;
    if (name.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::towlower(name[name.size() - length + i]) != kExtension[i]) return false;
    }
    return true;
}

// Serves as a sort key only; the reported names keep their own letter case.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void Search(const std::wstring& folder, wchar_t separator, std::vector<std::wstring>* files) {
    std::vector<std::wstring> names, folders;
    WIN32_FIND_DATAW found;
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += separator;
    HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        // Following these two entries would search the same folder, or its parent, again without
        // end.
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(name);
        } else if (EndsWithJbg(name)) {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    // Closed before the recursion below, so a deep tree never holds more than one search handle
    // open.
    FindClose(search);
    // The system hands names out in no promised order; reports should not
    // change from one run to the next.
    auto byName = [](const std::wstring& a, const std::wstring& b) { return Lower(a) < Lower(b); };
    std::sort(names.begin(), names.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    for (const std::wstring& name : names) files->push_back(pattern + name);
    for (const std::wstring& name : folders) Search(pattern + name, separator, files);
}

}  // namespace

FoundFiles FindDocuments(const std::vector<std::wstring>& paths) {
    FoundFiles found;
    for (const std::wstring& path : paths) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            found.missing.push_back(path);
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // "C:\scans" is continued with a backslash; "C:/scans", a mixed path and a bare
            // "scans" are continued with a slash.
            bool backslashes =
                path.find(L'\\') != std::wstring::npos && path.find(L'/') == std::wstring::npos;
            Search(path, backslashes ? L'\\' : L'/', &found.files);
        } else {
            found.files.push_back(path);
        }
    }
    return found;
}
