// The driver as a host sees it: ZORAZUZ.dll loaded at run time, its entry
// table filled once by KivIFSetupEx, and nothing but that table used after.
#ifndef JBGHOST_DRIVER_LIBRARY_H
#define JBGHOST_DRIVER_LIBRARY_H

#include <windows.h>

#include <cstdint>
#include <string>

// The driver's own declarations give each entry its exact type; this
// program calls none of them directly.
#include "../../driver/entry_points.h"

constexpr int32_t HOST_INTERFACE_REVISION = 482;  // the revision this host speaks
constexpr int32_t HOST_ENTRY_COUNT = 26;          // the extended table, entries 0 to 25

// The entries of the table, under their entry-point names.
struct DriverEntries {
    decltype(&ZorAZUZNew) New;
    decltype(&ZorAZUZNew2) New2;
    decltype(&ZorAZUZFree) Free;
    decltype(&ZorAZUZError) Error;
    decltype(&ZorAZUZDocOpen) DocOpen;
    decltype(&ZorAZUZDocClose) DocClose;
    decltype(&ZorAZUZDocTags) DocTags;
    decltype(&ZorAZUZDocPageCount) DocPageCount;
    decltype(&ZorAZUZDocPageCheck) DocPageCheck;
    decltype(&ZorAZUZDocPageMove) DocPageMove;
    decltype(&ZorAZUZDocPageDelete) DocPageDelete;
    decltype(&ZorAZUZPageOpen) PageOpen;
    decltype(&ZorAZUZPageReset) PageReset;
    decltype(&ZorAZUZPageClose) PageClose;
    decltype(&ZorAZUZDocTags) PageTags;
    decltype(&ZorAZUZPageRead) PageRead;
    decltype(&ZorAZUZPageWrite) PageWrite;
    decltype(&ZorAZUZPageGetData) PageGetData;
    decltype(&ZorAZUZGetName) GetName;
    decltype(&ZorAZUZSetIOFns) SetIOFns;
    decltype(&ZorAZUZGetIOFns) GetIOFns;
    decltype(&ZorAZUZGetFormatCount) GetFormatCount;
    decltype(&ZorAZUZGetFormatName) GetFormatName;
    decltype(&ZorAZUZGetIOFnsW) GetIOFnsW;
    decltype(&ZorAZUZGetFormatNameW) GetFormatNameW;
    decltype(&ZorAZUZSetIOFns) SetIOFnsW;
};
static_assert(sizeof(DriverEntries) == HOST_ENTRY_COUNT * sizeof(void*),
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

private:
    HMODULE module_ = nullptr;
    int32_t revision_ = 0;
    DriverEntries entries_{};
};

#endif
