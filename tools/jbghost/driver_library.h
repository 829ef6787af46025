// The driver as a host sees it: ZORAZUZ.dll loaded at run time, its entry
// table filled once by KivIFSetupEx, and nothing but that table used after.
#ifndef JBGHOST_DRIVER_LIBRARY_H
#define JBGHOST_DRIVER_LIBRARY_H

#include <windows.h>

#include <cstdint>
#include <string>

// The driver's public header gives each entry its exact type; this program
// calls none of the exports directly.
#include "../../include/zorazuz.h"

// The entries of the extended table, under their entry-point names.
using DriverEntries = ZorAZUZEntryTable;
static_assert(sizeof(DriverEntries) == ZORAZUZ_ENTRY_COUNT * sizeof(void*),
              "one member per entry of the extended table, in table order");

class DriverLibrary {
public:
    // Loads ZORAZUZ.dll (Windows finds it beside this program) and fills the
    // table. On failure `error` says why and the entries are unusable.
    bool Load(std::string* error);

    const DriverEntries& entries() const { return entries_; }
    int32_t revision() const { return revision_; }

    // The driver's display name through ZorAZUZGetName ("JBIG Files (*.JBG)").
    std::string DisplayName() const;

    // The FileVersion text of the loaded driver's version resource ("1.0.0"),
    // or an empty text when it has none.
    std::string FileVersion() const;

private:
    HMODULE module_ = nullptr;
    int32_t revision_ = 0;
    DriverEntries entries_{};
};

#endif
