#include "result_codes.h"

namespace {

struct ResultCodeRow {
    int32_t code;          // the value
    const char* name;      // its constant name
    const char* meaning;   // what a host may tell its user
};

const ResultCodeRow kResultCodes[] = {
    {ERR_SHORT_READ, "ERR_SHORT_READ", "a read delivered fewer bytes than asked for"},
    {ERR_TAG_DATA_UNAVAILABLE, "ERR_TAG_DATA_UNAVAILABLE", "the data of this tag is not handed out"},
    {ERR_UNSUPPORTED_DOCUMENT, "ERR_UNSUPPORTED_DOCUMENT", "the document is not a JBIG file that the driver opens"},
    {ERR_OUT_OF_MEMORY, "ERR_OUT_OF_MEMORY", "not enough memory"},
    {ERR_INVALID_PARAMETER, "ERR_INVALID_PARAMETER", "invalid function or parameter"},
    {ERR_TAG_MISSING, "ERR_TAG_MISSING", "a document tag needed to open the document is missing"},
    {ERR_WRITE_FAILED, "ERR_WRITE_FAILED", "writing failed, or write access was refused"},
    {ERR_CLOSE_FAILED, "ERR_CLOSE_FAILED", "closing the file failed"},
    {ERR_CREATE_FAILED, "ERR_CREATE_FAILED", "the file cannot be created"},
    {ERR_DISK_FULL, "ERR_DISK_FULL", "the disk is full, or a write stopped short"},
    {ERR_INVALID_HANDLE, "ERR_INVALID_HANDLE", "invalid handle"},
    {ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED", "access denied"},
    {ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND", "the file or path does not exist"},
    {ERR_OPEN_FAILED, "ERR_OPEN_FAILED", "the file cannot be opened"},
    {ERR_SEEK_FAILED, "ERR_SEEK_FAILED", "positioning the stream failed"},
    {ERR_NOT_AVAILABLE, "ERR_NOT_AVAILABLE", "a needed function is not available"},
    {ERR_END_OF_DATA, "ERR_END_OF_DATA", "the end of the data is reached"},
    {ERR_IO_FAILURE, "ERR_IO_FAILURE", "the system reported a resource or device failure"},
    {ERR_DELETE_FAILED, "ERR_DELETE_FAILED", "the file cannot be deleted"},
    {ERR_LOCK_VIOLATION, "ERR_LOCK_VIOLATION", "lock violation"},
    {ERR_SHARING_BUFFER_EXCEEDED, "ERR_SHARING_BUFFER_EXCEEDED", "the system's sharing buffer is exceeded"},
    {ERR_READ_FAILED, "ERR_READ_FAILED", "reading the file failed"},
    {ERR_HOST_LIBRARY_TOO_OLD, "ERR_HOST_LIBRARY_TOO_OLD", "the host tag library is too old (51.180 or newer is needed)"},
    {ERR_NO_SUCH_PAGE, "ERR_NO_SUCH_PAGE", "no such page: a JBIG document has one page"},
};

const ResultCodeRow* FindRow(int32_t code) {
    for (const ResultCodeRow& row : kResultCodes) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

const char* ResultCodeName(int32_t code) {
    const ResultCodeRow* row = FindRow(code);
    return row ? row->name : nullptr;
}

const char* ResultCodeMeaning(int32_t code) {
    const ResultCodeRow* row = FindRow(code);
    return row ? row->meaning : nullptr;
}
