// Result codes: the one place that defines them. 0 is success, a value above
// 0 a count or handle where an operation says so, a negative value a failure.
#ifndef DRIVER_RESULT_CODES_H
#define DRIVER_RESULT_CODES_H

#include <cstdint>

constexpr int32_t ERR_SHORT_READ              = -4415;
constexpr int32_t ERR_TAG_DATA_UNAVAILABLE    = -4433;
constexpr int32_t ERR_UNSUPPORTED_DOCUMENT    = -4453;
constexpr int32_t ERR_OUT_OF_MEMORY           = -4500;
constexpr int32_t ERR_INVALID_PARAMETER       = -4501;
constexpr int32_t ERR_TAG_MISSING             = -4502;
constexpr int32_t ERR_WRITE_FAILED            = -4505;
constexpr int32_t ERR_CLOSE_FAILED            = -4507;
constexpr int32_t ERR_CREATE_FAILED           = -4508;
constexpr int32_t ERR_DISK_FULL               = -4509;
constexpr int32_t ERR_INVALID_HANDLE          = -4510;
constexpr int32_t ERR_ACCESS_DENIED           = -4513;
constexpr int32_t ERR_FILE_NOT_FOUND          = -4514;
constexpr int32_t ERR_OPEN_FAILED             = -4515;
constexpr int32_t ERR_SEEK_FAILED             = -4517;
constexpr int32_t ERR_NOT_AVAILABLE           = -4518;
constexpr int32_t ERR_END_OF_DATA             = -4522;
constexpr int32_t ERR_IO_FAILURE              = -4523;
constexpr int32_t ERR_DELETE_FAILED           = -4524;
constexpr int32_t ERR_LOCK_VIOLATION          = -4542;
constexpr int32_t ERR_SHARING_BUFFER_EXCEEDED = -4543;
constexpr int32_t ERR_READ_FAILED             = -4546;
constexpr int32_t ERR_HOST_LIBRARY_TOO_OLD    = -4594;
constexpr int32_t ERR_NO_SUCH_PAGE            = -4607;

// The constant name of a driver result code ("ERR_SHORT_READ"), or null for
// a value that is not one of the codes above.
const char* ResultCodeName(int32_t code);

// A short English sentence saying what the code means, or null for a value
// that is not one of the codes above.
const char* ResultCodeMeaning(int32_t code);

#endif
