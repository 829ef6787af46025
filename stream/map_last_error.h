// MapLastError: how every backend of the stream layer turns the system's
// last error into a result code.
#ifndef STREAM_MAP_LAST_ERROR_H
#define STREAM_MAP_LAST_ERROR_H

#include <cstdint>

// Reads the calling thread's last system error and gives its result code
// (ResultOfSystemError), or defaultCode when the error is not one the
// mapping lists. Call it right after the failing system call: an error left
// over from an earlier call decides the code where the failing step set none.
int32_t MapLastError(int32_t defaultCode);

#endif
