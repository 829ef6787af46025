// Where a module keeps the address of one of its imports: the slot that a
// hook replaces to see, and steer, the calls that the module makes through
// it. Used by the tests' import hooks and by the bench, which counts the
// system calls of the driver it loads.
#ifndef HOSTING_IMPORT_SLOT_H
#define HOSTING_IMPORT_SLOT_H

#include <windows.h>

#include <cstdint>

// The import table slot of `function` (by name, when not null) or of
// `ordinal` from `library` ("kernel32.dll", case ignored) in `module`, or
// null when the module has no such import.
void** ImportSlot(HMODULE module, const char* library, const char* function, uint16_t ordinal);

// Puts `replacement` into the slot and returns what it held.
void* ReplaceImport(void** slot, void* replacement);

#endif
