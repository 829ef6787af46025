// jbghost copy SOURCE DEST: the page data read through one instance and
// written through a new document of a second, page tags carried over, the
// header completed by the driver at page close; DEST then verified.
#ifndef JBGHOST_COPY_COMMAND_H
#define JBGHOST_COPY_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

int RunCopy(const DriverLibrary& driver, const CommandLine& line);

#endif
