// An Internet library that cannot be loaded: its initialisation fails, so
// LoadLibrary fails as it does for a library that is missing or broken. The
// module is gone after each attempt, so the attempts are counted in the
// process environment, which outlives it.
#include <windows.h>

#include <cwchar>

#include "scripted_wininet.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t text[16];
    long attempts = 1;
    if (GetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, text, 16) != 0) {
        attempts += std::wcstol(text, nullptr, 10);
    }
    std::swprintf(text, 16, L"%ld", attempts);
    SetEnvironmentVariableW(SCRIPTED_WININET_LOAD_ATTEMPTS, text);
    return FALSE;
}
