// The attach count kept by the load and unload notification.
#ifndef ENTRY_ATTACH_H
#define ENTRY_ATTACH_H

#include <windows.h>

#include <cstdint>

int32_t AttachCount();

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
