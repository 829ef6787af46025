// What an http server's answer makes of a URL open: only a success (a status
// from 200 to 299) brings the document. Any other answer comes with the
// server's own page about it, which must never pass for the document. Kept
// apart from any system header, as the table it is.
#ifndef STREAM_HTTP_STATUS_H
#define STREAM_HTTP_STATUS_H

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "../include/zorazuz.h"

struct HttpStatusRow {
    uint32_t status;  // the answer's status code
    int32_t result;   // what the open gives for it
};

// Answers with a code of their own; every other answer that is not a success
// gives ERR_OPEN_FAILED.
inline constexpr HttpStatusRow HTTP_STATUS_RESULTS[] = {
    {401, ERR_ACCESS_DENIED},   // Unauthorized
    {403, ERR_ACCESS_DENIED},   // Forbidden
    {404, ERR_FILE_NOT_FOUND},  // Not Found
    {407, ERR_ACCESS_DENIED},   // Proxy Authentication Required
    {410, ERR_FILE_NOT_FOUND},  // Gone
};

// 0 when the answer brings the document, else the open's failure code.
inline int32_t ResultOfHttpStatus(uint32_t status) {
    if (status >= 200 && status <= 299) return 0;
    const HttpStatusRow* row = std::find_if(std::begin(HTTP_STATUS_RESULTS), std::end(HTTP_STATUS_RESULTS),
                                            [status](const HttpStatusRow& r) { return r.status == status; });
    return row != std::end(HTTP_STATUS_RESULTS) ? row->result : ERR_OPEN_FAILED;
}

#endif
