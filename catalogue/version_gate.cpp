// Reading the tag library's file version and showing the outdated-library
// warning.
#include "version_gate.h"

#include <windows.h>

#include "../include/zorazuz.h"
#include "../host/document_tags.h"
#include "../stream/kivmem.h"
#include "host_version.h"
#include "localised_text.h"
#include "warning.h"

// Both numbers live in one word. Were they stored one after the other, a
// thread arriving in between would read the new major with the old minor, a
// pair such as 51.-1 that the library never had; judged outdated, it would
// show the warning and refuse a host whose library is recent enough. Threads
// that arrive before the first reading is stored each read the version
// themselves and store the same pair, so the word needs no lock.
std::atomic<HostVersion> cachedHostVersion{HOST_VERSION_NOT_READ};
static_assert(std::atomic<HostVersion>::is_always_lock_free, "the cached version is one word, without a lock");

namespace {

// The FileVersion text of a fetched version block, or the state it leaves:
// HOST_VERSION_UNREADABLE when a query fails, 0.0 when a value is empty.
HostVersion QueryVersion(const void* block, char* query) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length)) return HOST_VERSION_UNREADABLE;
    if (length == 0) return {0, 0};
    // A language id, then a code page: the first pair names the string table.
    const WORD* translation = static_cast<const WORD*>(value);
    // The query's length is fixed (37 characters), well within the buffer.
    (void)wsprintfA(query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    if (!VerQueryValueA(block, query, &value, &length)) return HOST_VERSION_UNREADABLE;
    if (length == 0) return {0, 0};
    return ParseVersionText(static_cast<const char*>(value), length);
}

// The version of the loaded tag library, as the cache keeps it.
HostVersion ReadVersion() {
    // Only a library already loaded counts: the gate never loads one.
    HMODULE library = GetModuleHandleA(TAG_LIBRARY_MODULE);
    if (library == nullptr) return HOST_VERSION_UNREADABLE;
    // The file name buffer serves again for the version query.
    char name[MAX_PATH];
    if (GetModuleFileNameA(library, name, sizeof name) == 0) return HOST_VERSION_UNREADABLE;
    DWORD handle = 0;
    // The whole size is used: a version resource above 64 KiB gets a block
    // that holds all of it.
    DWORD size = GetFileVersionInfoSizeA(name, &handle);
    if (size == 0) return HOST_VERSION_UNREADABLE;
    void* block = MemAlloc(size, 1);
    if (block == nullptr) return HOST_VERSION_UNREADABLE;
    HostVersion version{0, 0};
    if (GetFileVersionInfoA(name, handle, size, block)) version = QueryVersion(block, name);
    (void)MemFree(block);
    return version;
}

}  // namespace

void ReadHostLibraryVersion() {
    cachedHostVersion.store(ReadVersion());
}

int32_t CheckHostLibraryVersion(const char* driverName) {
    HostVersion version = cachedHostVersion.load();
    if (version.major == -1 && version.minor == -1) {
        ReadHostLibraryVersion();
        version = cachedHostVersion.load();
    }
    HostVersionVerdict verdict = JudgeHostVersion(version);
    if (verdict == HostVersionVerdict::PASS) return 0;

    LibraryLocaliser localiser;
    char message[WARNING_MESSAGE_SIZE];
    const char* caption = ComposeWarning(driverName, version, verdict, localiser, message);
    // One OK button and the exclamation icon; the answer changes nothing.
    (void)MessageBoxA(nullptr, message, caption, MB_OK | MB_ICONEXCLAMATION);
    return ERR_HOST_LIBRARY_TOO_OLD;
}
