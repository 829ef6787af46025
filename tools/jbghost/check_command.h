// jbghost check PATH...: every .jbg file under the paths, one line each,
// then a summary table.
#ifndef JBGHOST_CHECK_COMMAND_H
#define JBGHOST_CHECK_COMMAND_H

#include "command_line.h"
#include "driver_library.h"

// EXIT_ALL_GOOD when every document was accepted and every path exists,
// else EXIT_REFUSED.
int RunCheck(const DriverLibrary& driver, const CommandLine& line);

#endif
