// Loads the driver as a host does and asks it for a format name once, with
// an outdated tag library beside it, so that the driver shows its warning
// through the real MessageBoxA. relay_warning_box.sh runs it under Wine's
// relay log and checks the call. Exit status 0 when the driver refused.
#include <windows.h>

#include <cstdint>
#include <cstdio>

int main() {
    HMODULE driver = LoadLibraryW(L"ZORAZUZ.dll");
    if (driver == nullptr) {
        std::fprintf(stderr, "ZORAZUZ.dll not loaded\n");
        return 2;
    }
    using GetFormatName = int32_t(__stdcall*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    auto getFormatName =
        reinterpret_cast<GetFormatName>(reinterpret_cast<void*>(GetProcAddress(driver, "ZorAZUZGetFormatName")));
    if (getFormatName == nullptr) {
        std::fprintf(stderr, "ZorAZUZGetFormatName not exported\n");
        return 2;
    }
    int32_t result = getFormatName(0xFFFFFFFF, 0, 0, 0, 0);
    std::printf("ZorAZUZGetFormatName: %d\n", static_cast<int>(result));
    return result == -4594 ? 0 : 1;
}
