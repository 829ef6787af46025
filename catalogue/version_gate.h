// The host library version gate: the tag library's file version, read once
// per process from its version resource and judged on every catalogue call.
#ifndef CATALOGUE_VERSION_GATE_H
#define CATALOGUE_VERSION_GATE_H

#include <atomic>
#include <cstdint>

#include "host_version.h"

// The cached version (see HostVersion): -1.-1 until the first gate call,
// then kept for the life of the process. Both numbers are stored and loaded
// together, as one 8-byte word.
extern std::atomic<HostVersion> cachedHostVersion;

// Fills the cached version from the loaded kivtiffn.dll.
void ReadHostLibraryVersion();

// 0 when a catalogue operation may proceed; ERR_HOST_LIBRARY_TOO_OLD after
// showing the warning, which names `driverName` (NUL-terminated, the
// localised driver name).
int32_t CheckHostLibraryVersion(const char* driverName);

#endif
