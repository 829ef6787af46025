// The driver loaded as a host loads it: ZORAZUZ.dll beside the program by
// LoadLibraryW (or from the path and with the flags given to
// LoadLibraryExW), its entry table filled by KivIFSetupEx, the interface
// revision checked. The loader is the filled table itself, so that jbghost,
// a test or the bench calls driver.New(&instance) as a host calls its
// table; the library is freed with the loader.
#ifndef HOSTING_DRIVER_LIBRARY_H
#define HOSTING_DRIVER_LIBRARY_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../include/zorazuz.h"

#define DRIVER_LIBRARY_MEMBER_AT_INDEX(index, constant, name, member, arguments, ordinal) \
    static_assert(offsetof(ZorAZUZEntryTable, member) == (constant) * sizeof(void*), #member " at entry " #index);
ZORAZUZ_ENTRIES(DRIVER_LIBRARY_MEMBER_AT_INDEX)
#undef DRIVER_LIBRARY_MEMBER_AT_INDEX
static_assert(sizeof(ZorAZUZEntryTable) == ZORAZUZ_ENTRY_COUNT * sizeof(void*),
              "one member per entry of the extended table");

// The export names of the entries, in table order.
#define DRIVER_LIBRARY_EXPORT_NAME(index, constant, name, member, arguments, ordinal) #name,
inline constexpr const char* kEntryExportNames[ZORAZUZ_ENTRY_COUNT] = {
    ZORAZUZ_ENTRIES(DRIVER_LIBRARY_EXPORT_NAME)};
#undef DRIVER_LIBRARY_EXPORT_NAME

class DriverLibrary : public ZorAZUZEntryTable {
public:
    explicit DriverLibrary(const wchar_t* path = L"ZORAZUZ.dll", DWORD flags = 0)
        : ZorAZUZEntryTable{}, module_(LoadLibraryExW(path, nullptr, flags)) {
        if (module_ == nullptr) {
            failure_ = "cannot load ZORAZUZ.dll (system error " + std::to_string(GetLastError()) + ")";
            return;
        }
        auto setupEx = Named<KivIFSetupExEntry*>("KivIFSetupEx");
        if (setupEx == nullptr) {
            failure_ = "ZORAZUZ.dll does not export KivIFSetupEx";
            return;
        }
        void* table[ZORAZUZ_ENTRY_COUNT] = {};
        int32_t result = setupEx(&revision_, table, ZORAZUZ_ENTRY_COUNT);
        if (result != 0) {
            failure_ = "KivIFSetupEx failed with " + std::to_string(result);
            return;
        }
        if (revision_ != ZORAZUZ_INTERFACE_REVISION) {
            failure_ = "the driver speaks interface revision " + std::to_string(revision_) + "; this host needs " +
                       std::to_string(ZORAZUZ_INTERFACE_REVISION);
            return;
        }
        for (int i = 0; i < ZORAZUZ_ENTRY_COUNT; ++i) {
            if (table[i] == nullptr) {
                failure_ = "the driver's entry table leaves entry " + std::to_string(i) + " (" +
                           kEntryExportNames[i] + ") empty";
                return;
            }
        }
        std::memcpy(static_cast<ZorAZUZEntryTable*>(this), table, sizeof(ZorAZUZEntryTable));
    }
    ~DriverLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // Loaded, the revision known and every entry filled; otherwise Failure()
    // says why and the entries are null.
    bool Loaded() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }
    HMODULE Module() const { return module_; }
    int32_t Revision() const { return revision_; }

    void* Entry(int index) const {
        return reinterpret_cast<void* const*>(static_cast<const ZorAZUZEntryTable*>(this))[index];
    }

    // An export looked up by name (null when there is none).
    template <typename Fn>
    Fn Named(const char* name) const {
        if (module_ == nullptr) return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
    int32_t revision_ = 0;
    std::string failure_;
};

#endif
