// jbghost info NAME...: what the driver makes of each document.
#ifndef JBGHOST_INFO_COMMAND_H
#define JBGHOST_INFO_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

// Prints the report of every document; returns EXIT_ALL_GOOD when the
// driver accepted all of them, else EXIT_REFUSED.
int RunInfo(const DriverLibrary& driver, const CommandLine& line);

#endif
