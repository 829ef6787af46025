// jbghost driver: what a host receives from the driver: the interface
// revision and the entry table, and the document tags of a new instance.
#ifndef JBGHOST_DRIVER_COMMAND_H
#define JBGHOST_DRIVER_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

int RunDriver(const DriverLibrary& driver, const CommandLine& line);

#endif
