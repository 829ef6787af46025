// Load and unload notification: it only counts attachments. Nothing is set
// up at load and nothing torn down at unload; process-wide state is filled
// on first need by the code that owns it.
#include <windows.h>

#include <cstdint>

#include "attach.h"

namespace {
int32_t attachCount = 0;
}

int32_t AttachCount() {
    return attachCount;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        ++attachCount;
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (attachCount == 0) return FALSE;
        --attachCount;
        return TRUE;
    default:
        return TRUE;
    }
}
