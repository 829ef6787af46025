// The driver as jbghost sees it: ZORAZUZ.dll loaded as any host loads it,
// through the loader our host programs share, and nothing but its entry
// table used after.
#ifndef JBGHOST_DRIVER_LIBRARY_H
#define JBGHOST_DRIVER_LIBRARY_H

#include <string>

#include "../../hosting/driver_library.h"

// The entries of the extended table, under their entry-point names.
using DriverEntries = ZorAZUZEntryTable;

// The driver's display name through ZorAZUZGetName ("JBIG Files (*.JBG)").
std::string DisplayName(const DriverLibrary& driver);

// The FileVersion text of the loaded driver's version resource ("1.0.0"),
// or an empty text when it has none.
std::string FileVersion(const DriverLibrary& driver);

#endif
