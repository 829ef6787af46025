// jbghost's table of commands: a command is one row here and a file of its
// own that runs it.
#ifndef JBGHOST_COMMANDS_H
#define JBGHOST_COMMANDS_H

#include <span>

#include "command_line.h"

// Every command, in the order the usage text lists them.
std::span<const CommandRow> Commands();

#endif
