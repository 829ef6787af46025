// The driver as a host meets it: loaded by name (DriverLibrary), its entry
// points taken from the table that setup fills, its documents named in the
// document tags.
#ifndef BENCH_DRIVER_HOST_H
#define BENCH_DRIVER_HOST_H

#include <cstdint>
#include <string>

#include "../hosting/driver_library.h"
#include "../include/zorazuz.h"

using DriverEntries = ZorAZUZEntryTable;

// One instance with its document and its page open, as a host holds them.
struct OpenPage {
    JBIGInstance* instance = nullptr;
    JBIGPage* page = nullptr;
};

// New instance, the name in its file-name tag (UTF-16), the stream table `io`
// installed when it is not null, document open, page 0 open in `mode`.
// Returns 0, or the first failure code with nothing left open.
int32_t OpenDocumentPage(const DriverEntries& driver, const std::wstring& name, uint32_t mode,
                         const IOFuncs* io, OpenPage* open);

// Page close, document close, instance free.
void CloseDocumentPage(const DriverEntries& driver, OpenPage* open);

#endif
