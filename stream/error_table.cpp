/*
 * Turns a system error value into a result code by a linear search of one constant table, with the
 * caller's default for a value without a row.
 */
#include "error_table.h"

#include "../include/zorazuz.h"

namespace {

struct ErrorRow {
    uint32_t systemError;  // the system's last error
    int32_t result;        // the result code it becomes
};

// Each system value has one row, so the order is free. Disk full (112) has none: LocalWrite tests
// for it before it maps the error.
const ErrorRow kErrorRows[] = {
    {SYS_ERROR_INVALID_FUNCTION, ERR_INVALID_PARAMETER},
    {SYS_ERROR_INVALID_PARAMETER, ERR_INVALID_PARAMETER},
    {SYS_ERROR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND},
    {SYS_ERROR_PATH_NOT_FOUND, ERR_FILE_NOT_FOUND},
    {SYS_ERROR_NO_MORE_FILES, ERR_FILE_NOT_FOUND},
    {SYS_ERROR_TOO_MANY_OPEN_FILES, ERR_IO_FAILURE},
    {SYS_ERROR_NOT_ENOUGH_MEMORY, ERR_IO_FAILURE},
    {SYS_ERROR_CURRENT_DIRECTORY, ERR_IO_FAILURE},
    {SYS_ERROR_NOT_DOS_DISK, ERR_IO_FAILURE},
    {SYS_ERROR_BROKEN_PIPE, ERR_IO_FAILURE},
    {SYS_ERROR_FILENAME_EXCED_RANGE, ERR_IO_FAILURE},
    {SYS_ERROR_MORE_DATA, ERR_IO_FAILURE},
    {SYS_ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
    {SYS_ERROR_INVALID_ACCESS, ERR_ACCESS_DENIED},
    {SYS_ERROR_INVALID_HANDLE, ERR_INVALID_HANDLE},
    {SYS_ERROR_LOCK_VIOLATION, ERR_LOCK_VIOLATION},
    {SYS_ERROR_SHARING_BUFFER_EXCEEDED, ERR_SHARING_BUFFER_EXCEEDED},
};

}  // namespace

// With default ERR_READ_FAILED, 18 gives ERR_FILE_NOT_FOUND, while 112 gives ERR_READ_FAILED.
int32_t ResultOfSystemError(uint32_t systemError, int32_t defaultCode) {
    for (const ErrorRow& row : kErrorRows) {
        if (row.systemError == systemError) return row.result;
    }
    return defaultCode;
}
