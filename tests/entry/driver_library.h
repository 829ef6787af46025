// The driver loaded as a host loads it: by LoadLibrary, its entry table
// filled by KivIFSetupEx.
#ifndef TESTS_ENTRY_DRIVER_LIBRARY_H
#define TESTS_ENTRY_DRIVER_LIBRARY_H

#include <windows.h>

#include <cstdint>

#include "../../driver/entry_points.h"

class DriverLibrary {
public:
    static constexpr int kEntries = 26;

    DriverLibrary() : module_(LoadLibraryW(L"ZORAZUZ.dll")) {
        auto setupEx = Named<decltype(&KivIFSetupEx)>("KivIFSetupEx");
        if (setupEx != nullptr) setupResult_ = setupEx(&revision_, entries_, kEntries);
    }
    ~DriverLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr && setupResult_ == 0; }
    HMODULE Module() const { return module_; }

    template <typename Fn>
    Fn Named(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    void* Entry(int index) const { return entries_[index]; }

    // The entry points of the instance, from the entry table.
    decltype(&ZorAZUZNew) New() const { return reinterpret_cast<decltype(&ZorAZUZNew)>(entries_[0]); }
    decltype(&ZorAZUZNew2) New2() const { return reinterpret_cast<decltype(&ZorAZUZNew2)>(entries_[1]); }
    decltype(&ZorAZUZFree) Free() const { return reinterpret_cast<decltype(&ZorAZUZFree)>(entries_[2]); }
    decltype(&ZorAZUZError) Error() const { return reinterpret_cast<decltype(&ZorAZUZError)>(entries_[3]); }
    // Entries 6 and 14 are one routine that reads the tag set of any record
    // laid out like an instance or a page; the tests hand it either.
    using RecordTags = KivtSet(KIVAPI*)(void* record);
    RecordTags DocTags() const { return reinterpret_cast<RecordTags>(entries_[ZORAZUZ_ENTRY_DOC_TAGS]); }
    RecordTags PageTags() const { return reinterpret_cast<RecordTags>(entries_[ZORAZUZ_ENTRY_PAGE_TAGS]); }

private:
    HMODULE module_;
    int32_t revision_ = 0;
    int32_t setupResult_ = -1;
    void* entries_[kEntries] = {};
};

#endif
