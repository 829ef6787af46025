/*
 * Puts replacements in the place of seven Windows calls, which count, record or fail them and
 * otherwise pass them on to the real functions. A replacement gets no context argument, so it
 * finds the living SystemWatch through the file-wide watch pointer and the real functions in
 * originals. The constructor sets watch, makes the hooks and then fills originals from them; the
 * destructor drops the hooks before it clears watch. One watch may live at a time, as a second
 * would take over both variables.
 */
#include "system_watch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "../support/import_hook.h"

namespace {

SystemWatch* watch = nullptr;

// The constructor fills this by position, so the order of the fields must match its list.
// MessageBoxA is absent because its replacement does not pass the call on.
struct Originals {
    decltype(&GetModuleHandleA) moduleHandle;
    decltype(&GetModuleFileNameA) moduleFileName;
    decltype(&GetFileVersionInfoSizeA) versionSize;
    decltype(&GetFileVersionInfoA) versionInfo;
    decltype(&VerQueryValueA) query;
    decltype(&GetProcAddress) procAddress;
} originals;

// Answers IDOK at once, so that a test does not wait for a click. Both texts are copied into
// strings and must not be null.
int WINAPI RecordBox(HWND owner, LPCSTR message, LPCSTR caption, UINT style) {
    watch->boxes.push_back({owner == nullptr, message, caption, style});
    return IDOK;
}

// A null name asks for the program itself and goes straight through. The lookup is counted before
// it is failed, so failed ones count too.
HMODULE WINAPI WatchModuleHandle(LPCSTR name) {
    if (name != nullptr && lstrcmpiA(name, "kivtiffn.dll") == 0) {
        ++watch->libraryLookups;
        if (watch->failing == VersionStep::FIND_LIBRARY) return nullptr;
    }
    return originals.moduleHandle(name);
}

DWORD WINAPI WatchModuleFileName(HMODULE module, LPSTR name, DWORD size) {
    if (watch->failing == VersionStep::FILE_NAME) return 0;
    return originals.moduleFileName(module, name, size);
}

DWORD WINAPI WatchVersionSize(LPCSTR name, LPDWORD handle) {
    ++watch->resourceSizes;
    if (watch->failing == VersionStep::RESOURCE_SIZE) return 0;
    return originals.versionSize(name, handle);
}

BOOL WINAPI WatchVersionInfo(LPCSTR name, DWORD handle, DWORD size, LPVOID block) {
    if (watch->failing == VersionStep::FETCH_RESOURCE) return FALSE;
    return originals.versionInfo(name, handle, size, block);
}

// Queries other than the translation's count as the version text. An empty value is a successful
// query whose length is then set to 0.
BOOL WINAPI WatchQuery(LPCVOID block, LPCSTR query, LPVOID* value, PUINT length) {
    bool translation = lstrcmpiA(query, "\\VarFileInfo\\Translation") == 0;
    VersionStep fail = translation ? VersionStep::TRANSLATION_QUERY : VersionStep::VERSION_QUERY;
    VersionStep empty = translation ? VersionStep::TRANSLATION_EMPTY : VersionStep::VERSION_EMPTY;
    if (watch->failing == fail) return FALSE;
    BOOL found = originals.query(block, query, value, length);
    if (found && watch->failing == empty) *length = 0;
    // Comes after the emptying, so a replaced text wins over VERSION_EMPTY. The caller gets a
    // pointer into the watch, with the terminator counted in the length.
    if (found && !translation && watch->replaceText) {
        *value = const_cast<char*>(watch->versionText.c_str());
        *length = static_cast<UINT>(watch->versionText.size() + 1);
    }
    return found;
}

FARPROC WINAPI WatchProcAddress(HMODULE module, LPCSTR name) {
    // Ordinals are passed as small numbers in place of a name.
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) != 0 && lstrcmpA(name, "GetFormatNameProcExW") == 0) {
        ++watch->wideNameLookups;
    }
    return originals.procAddress(module, name);
}

}  // namespace

// Defined here, where ImportHook is known, and destroyed by the destructor below, since unique_ptr
// needs the complete type for that.
struct SystemWatch::Hooks {
    ImportHook box{"user32.dll", "MessageBoxA", reinterpret_cast<void*>(&RecordBox)};
    ImportHook moduleHandle{"kernel32.dll", "GetModuleHandleA", reinterpret_cast<void*>(&WatchModuleHandle)};
    ImportHook moduleFileName{"kernel32.dll", "GetModuleFileNameA", reinterpret_cast<void*>(&WatchModuleFileName)};
    ImportHook versionSize{"version.dll", "GetFileVersionInfoSizeA", reinterpret_cast<void*>(&WatchVersionSize)};
    ImportHook versionInfo{"version.dll", "GetFileVersionInfoA", reinterpret_cast<void*>(&WatchVersionInfo)};
    ImportHook query{"version.dll", "VerQueryValueA", reinterpret_cast<void*>(&WatchQuery)};
    ImportHook procAddress{"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&WatchProcAddress)};
};

SystemWatch::SystemWatch() {
    watch = this;
    hooks_ = std::make_unique<Hooks>();
    originals = {hooks_->moduleHandle.original<decltype(&GetModuleHandleA)>(),
                 hooks_->moduleFileName.original<decltype(&GetModuleFileNameA)>(),
                 hooks_->versionSize.original<decltype(&GetFileVersionInfoSizeA)>(),
                 hooks_->versionInfo.original<decltype(&GetFileVersionInfoA)>(),
                 hooks_->query.original<decltype(&VerQueryValueA)>(),
                 hooks_->procAddress.original<decltype(&GetProcAddress)>()};
}

SystemWatch::~SystemWatch() {
    hooks_.reset();
    watch = nullptr;
}
