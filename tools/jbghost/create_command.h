// jbghost create DATA DEST --width W --length L: an encoded JBIG stream
// written as a new document, whose header width and length the driver
// patches from the page's ImageWidth and ImageLength tags.
#ifndef JBGHOST_CREATE_COMMAND_H
#define JBGHOST_CREATE_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

int RunCreate(const DriverLibrary& driver, const CommandLine& line);

#endif
