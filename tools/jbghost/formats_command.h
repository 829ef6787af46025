// jbghost formats: the driver's catalogue as a host's "Save as" dialog shows
// it: the format, each sub-format with its compressions, and the tags that
// describe each choice.
#ifndef JBGHOST_FORMATS_COMMAND_H
#define JBGHOST_FORMATS_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

int RunFormats(const DriverLibrary& driver, const CommandLine& line);

#endif
