// jbghost tiff: a document's page as a TIFF file that TIFF readers decode.
#ifndef JBGHOST_TIFF_COMMAND_H
#define JBGHOST_TIFF_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

int RunTiff(const DriverLibrary& driver, const CommandLine& line);

#endif
