// The mapping of system error values to result codes, kept apart from any
// system header so that it reads as the table it is and builds anywhere.
#ifndef STREAM_ERROR_TABLE_H
#define STREAM_ERROR_TABLE_H

#include <cstdint>

// The system error values the mapping knows, as the platform defines them.
constexpr uint32_t SYS_ERROR_SUCCESS                  = 0;
constexpr uint32_t SYS_ERROR_INVALID_FUNCTION         = 1;
constexpr uint32_t SYS_ERROR_FILE_NOT_FOUND           = 2;
constexpr uint32_t SYS_ERROR_PATH_NOT_FOUND           = 3;
constexpr uint32_t SYS_ERROR_TOO_MANY_OPEN_FILES      = 4;
constexpr uint32_t SYS_ERROR_ACCESS_DENIED            = 5;
constexpr uint32_t SYS_ERROR_INVALID_HANDLE           = 6;
constexpr uint32_t SYS_ERROR_NOT_ENOUGH_MEMORY        = 8;
constexpr uint32_t SYS_ERROR_INVALID_ACCESS           = 12;
constexpr uint32_t SYS_ERROR_CURRENT_DIRECTORY        = 16;
constexpr uint32_t SYS_ERROR_NO_MORE_FILES            = 18;
constexpr uint32_t SYS_ERROR_NOT_DOS_DISK             = 26;
constexpr uint32_t SYS_ERROR_LOCK_VIOLATION           = 33;
constexpr uint32_t SYS_ERROR_SHARING_BUFFER_EXCEEDED  = 36;
constexpr uint32_t SYS_ERROR_INVALID_PARAMETER        = 87;
constexpr uint32_t SYS_ERROR_BROKEN_PIPE              = 109;
constexpr uint32_t SYS_ERROR_DISK_FULL                = 112;
constexpr uint32_t SYS_ERROR_FILENAME_EXCED_RANGE     = 206;
constexpr uint32_t SYS_ERROR_MORE_DATA                = 234;

// The result code for a system error value, or defaultCode when the table
// does not list the value (0 included).
int32_t ResultOfSystemError(uint32_t systemError, int32_t defaultCode);

#endif
