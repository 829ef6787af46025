// Loading the Internet library for a stream, and what every use of it shares.
#include "wininet.h"

#include <atomic>
#include <iterator>

#include "../include/zorazuz.h"

namespace {

#define KIV_INTERNET_NAME(id, function) #function,
constexpr const char* INTERNET_FUNCTION_NAMES[] = {KIV_INTERNET_FUNCTIONS(KIV_INTERNET_NAME)};
#undef KIV_INTERNET_NAME
static_assert(std::size(INTERNET_FUNCTION_NAMES) == INTERNET_FUNCTIONS, "a name for every function");

// Only the system folder: a wininet.dll planted beside the program or in
// the current folder must never be loaded into the host.
constexpr wchar_t INTERNET_LIBRARY[] = L"wininet.dll";

// Every wait on a server: connecting, sending, and each receive.
constexpr DWORD WAIT_OPTIONS[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                  INTERNET_OPTION_RECEIVE_TIMEOUT};

// Set once the library could not be loaded; from then on no name of this
// process is tried as a URL. Every writer writes 1, so no lock is needed.
std::atomic<int32_t> inetUnusable{0};

}  // namespace

bool InternetUsable() { return inetUnusable.load(std::memory_order_relaxed) == 0; }

bool LoadInternetLibrary(InternetLibrary* library) {
    // A missing library must not put up the system's error box in the
    // host's process. The mode is this thread's own: a host may open
    // streams on several threads at once, and the process's mode, set and
    // put back by each of them, could be left as one of them set it.
    DWORD previousMode = 0;
    (void)SetThreadErrorMode(SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExW(INTERNET_LIBRARY, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    (void)SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr) {
        inetUnusable.store(1, std::memory_order_relaxed);
        return false;
    }
    library->module = module;
    for (int function = 0; function < INTERNET_FUNCTIONS; ++function) {
        library->functions[function] = GetProcAddress(module, INTERNET_FUNCTION_NAMES[function]);
    }
    return true;
}

void FreeInternetLibrary(InternetLibrary* library) {
    if (library->module != nullptr) (void)FreeLibrary(library->module);
    library->module = nullptr;
}

void CloseInternetHandle(const InternetLibrary& library, HINTERNET* handle) {
    auto closeHandle = library.Get<FN_CLOSE_HANDLE>();
    if (*handle != nullptr && closeHandle != nullptr) (void)closeHandle(*handle);
    *handle = nullptr;
}

void BoundWaits(const InternetLibrary& library, HINTERNET handle) {
    auto setOption = library.Get<FN_SET_OPTION>();
    if (setOption == nullptr) return;
    DWORD wait = URL_WAIT_MS;
    // A library that refuses an option waits its own way; nothing else to do.
    for (DWORD option : WAIT_OPTIONS) (void)setOption(handle, option, &wait, sizeof wait);
}
