// Looking up a function of a loaded library by name, typed.
#ifndef HOST_PROC_ADDRESS_H
#define HOST_PROC_ADDRESS_H

#include <windows.h>

// The function's address as the given function-pointer type, or null.
template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
    // Through void*: FARPROC has no arguments, and a direct cast to another
    // function type draws a warning although the address is what we want.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

#endif
