// The Internet library (WinInet) as the URL backend uses it: loaded at run
// time from the system folder for each stream, every function looked up
// once by its row below, the waits on a server bounded, and the process-wide
// mark that the library cannot be loaded. Nothing here links against the
// library; its header only lends the exact types of the functions.
#ifndef STREAM_WININET_H
#define STREAM_WININET_H

#include <windows.h>
#include <wininet.h>

#include <cstdint>

// Every function of the library that the backend calls: the row's id names
// the enumerator, and the function's own name gives both the name looked up
// and its type.
#define KIV_INTERNET_FUNCTIONS(X)                 \
    X(COMBINE_URL, InternetCombineUrlW)           \
    X(OPEN, InternetOpenW)                        \
    X(OPEN_URL, InternetOpenUrlW)                 \
    X(READ_FILE, InternetReadFile)                \
    X(SET_FILE_POINTER, InternetSetFilePointer)   \
    X(CLOSE_HANDLE, InternetCloseHandle)          \
    X(QUERY_INFO, HttpQueryInfoW)                 \
    X(CACHE_ENTRY_INFO, GetUrlCacheEntryInfoW)    \
    X(DELETE_CACHE_ENTRY, DeleteUrlCacheEntryW)   \
    X(CRACK_URL, InternetCrackUrlW)               \
    X(CONNECT, InternetConnectW)                  \
    X(OPEN_REQUEST, HttpOpenRequestW)             \
    X(SEND_REQUEST, HttpSendRequestW)             \
    X(SET_OPTION, InternetSetOptionW)             \
    X(QUERY_OPTION, InternetQueryOptionW)         \
    X(CREATE_CACHE_ENTRY, CreateUrlCacheEntryW)   \
    X(COMMIT_CACHE_ENTRY, CommitUrlCacheEntryW)   \
    X(FTP_COMMAND, FtpCommandW)                   \
    X(FTP_OPEN_FILE, FtpOpenFileW)                \
    X(LAST_RESPONSE, InternetGetLastResponseInfoW)

#define KIV_INTERNET_ENUMERATOR(id, function) FN_##id,
enum InternetFunction { KIV_INTERNET_FUNCTIONS(KIV_INTERNET_ENUMERATOR) INTERNET_FUNCTIONS };
#undef KIV_INTERNET_ENUMERATOR

template <InternetFunction F>
struct InternetFunctionType;
#define KIV_INTERNET_TYPE(id, function)            \
    template <>                                    \
    struct InternetFunctionType<FN_##id> {         \
        using Type = decltype(&function);          \
    };
KIV_INTERNET_FUNCTIONS(KIV_INTERNET_TYPE)
#undef KIV_INTERNET_TYPE

// One stream's load of the library.
struct InternetLibrary {
    HMODULE module;                         // the loaded library, or null
    FARPROC functions[INTERNET_FUNCTIONS];  // by InternetFunction; null: the library lacks it

    // The function of the row, typed, or null when the library lacks it.
    template <InternetFunction F>
    typename InternetFunctionType<F>::Type Get() const {
        // Through void*: FARPROC has no arguments, and a direct cast to
        // another function type draws a warning although the address is
        // what we want.
        return reinterpret_cast<typename InternetFunctionType<F>::Type>(reinterpret_cast<void*>(functions[F]));
    }
};

// Whether names may still be tried as URLs in this process: false once a
// load of the library failed.
bool InternetUsable();

// Loads the library from the system folder only, never from the program's
// or the current folder, under the thread's error mode
// SEM_NOOPENFILEERRORBOX (put back at once), and looks up every function.
// False when it cannot be loaded, which marks the library unusable for the
// rest of the process; the library is then untouched.
bool LoadInternetLibrary(InternetLibrary* library);

// Unloads the library; nothing for one that is not loaded.
void FreeInternetLibrary(InternetLibrary* library);

// Closes a handle of the library and forgets it; nothing for a null handle
// or a library without InternetCloseHandle.
void CloseInternetHandle(const InternetLibrary& library, HINTERNET* handle);

// Bounds every wait (connecting, sending, each receive) of a session or
// connection, and of what is opened under it, to URL_WAIT_MS.
void BoundWaits(const InternetLibrary& library, HINTERNET handle);

#endif
