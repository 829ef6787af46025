// Loads the driver as a host does and asks it for a format name once, with
// an outdated tag library beside it, so that the driver shows its warning
// through the real MessageBoxA. relay_warning_box.sh runs it under Wine's
// relay log and checks the call. Exit status 0 when the driver refused.
#include <cstdint>
#include <cstdio>

#include "../../hosting/driver_library.h"

int main() {
    DriverLibrary driver;
    if (!driver.Loaded()) {
        std::fprintf(stderr, "%s\n", driver.Failure().c_str());
        return 2;
    }
    int32_t result = driver.GetFormatName(0xFFFFFFFF, 0, 0, 0, 0);
    std::printf("ZorAZUZGetFormatName: %d\n", static_cast<int>(result));
    return result == ERR_HOST_LIBRARY_TOO_OLD ? 0 : 1;
}
