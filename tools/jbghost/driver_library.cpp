#include "driver_library.h"

#include <cstring>

#include "../../host/proc_address.h"

bool DriverLibrary::Load(std::string* error) {
    module_ = LoadLibraryW(L"ZORAZUZ.dll");
    if (module_ == nullptr) {
        *error = "cannot load ZORAZUZ.dll (system error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto setup = ProcAddress<decltype(&KivIFSetupEx)>(module_, "KivIFSetupEx");
    if (setup == nullptr) {
        *error = "ZORAZUZ.dll does not export KivIFSetupEx";
        return false;
    }
    void* table[HOST_ENTRY_COUNT] = {};
    int32_t result = setup(&revision_, table, HOST_ENTRY_COUNT);
    if (result != 0) {
        *error = "KivIFSetupEx failed with " + std::to_string(result);
        return false;
    }
    if (revision_ != HOST_INTERFACE_REVISION) {
        *error = "the driver speaks interface revision " + std::to_string(revision_) +
                 "; this host needs " + std::to_string(HOST_INTERFACE_REVISION);
        return false;
    }
    for (int32_t i = 0; i < HOST_ENTRY_COUNT; ++i) {
        if (table[i] == nullptr) {
            *error = "the driver's entry table leaves entry " + std::to_string(i) + " empty";
            return false;
        }
    }
    // The members of DriverEntries follow the table entry by entry.
    std::memcpy(&entries_, table, sizeof(entries_));
    return true;
}

std::string DriverLibrary::DisplayName() const {
    // The name is a file-dialog filter: "JBIG Files (*.JBG)", NUL, "*.jbg",
    // NUL, NUL. The driver is not told the buffer size; a translation may
    // make it longer than the 26 bytes of the English text, hence the room.
    char buffer[1024] = {};
    entries_.GetName(buffer);
    return buffer;
}
