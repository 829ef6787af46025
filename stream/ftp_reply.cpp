// The URL backend's rules on ftp replies (ftp_reply.h).
#include "ftp_reply.h"

#include <algorithm>
#include <cwchar>

#include "http_answer.h"

namespace {

// The one reply that answers SIZE and MDTM: "213 " and its value.
constexpr wchar_t FILE_STATUS[] = L"213 ";
constexpr size_t FILE_STATUS_UNITS = 4;

constexpr int64_t PAST_EVERY_POSITION = static_cast<int64_t>(INT32_MAX) + 1;

constexpr size_t TIME_DIGITS = 14;

constexpr wchar_t LENGTH_HEADER[] = L"Content-Length: ";
constexpr wchar_t MODIFIED_HEADER[] = L"\r\nFtp-Modified: ";
constexpr wchar_t HEADERS_END[] = L"\r\n\r\n";
constexpr wchar_t MODIFIED_NAME[] = L"ftp-modified:";  // as FindHeader looks for it

// The fields of an MDTM time: where each begins, how many digits, and its range.
struct TimeField {
    size_t at;
    size_t digits;
    int least;
    int most;
};
constexpr TimeField TIME_FIELDS[] = {
    {0, 4, 0, 9999},  // year
    {4, 2, 1, 12},    // month
    {6, 2, 1, 31},    // day
    {8, 2, 0, 23},    // hour
    {10, 2, 0, 59},   // minute
    {12, 2, 0, 60},   // second, a leap second included
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The reply's units up to a NUL, at most units of them.
size_t Length(const wchar_t* reply, size_t units) {
    return static_cast<size_t>(std::find(reply, reply + units, L'\0') - reply);
}

// The value of a 213 reply, [*from, *to): what follows "213 " up to the
// line ends and spaces that close it. False for any other reply, or one
// with no value.
bool FileStatusValue(const wchar_t* reply, size_t units, size_t* from, size_t* to) {
    const size_t length = Length(reply, units);
    if (length <= FILE_STATUS_UNITS || !std::equal(FILE_STATUS, FILE_STATUS + FILE_STATUS_UNITS, reply)) return false;
    size_t end = length;
    while (end > FILE_STATUS_UNITS && (reply[end - 1] == L' ' || reply[end - 1] == L'\r' || reply[end - 1] == L'\n')) {
        --end;
    }
    if (end == FILE_STATUS_UNITS) return false;
    *from = FILE_STATUS_UNITS;
    *to = end;
    return true;
}

int Number(const wchar_t* digits, size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 10 + (digits[i] - L'0');
    return value;
}

}  // namespace

int64_t ParseSizeReply(const wchar_t* reply, size_t units) {
    size_t from = 0;
    size_t to = 0;
    if (!FileStatusValue(reply, units, &from, &to)) return -1;
    int64_t size = 0;
    for (size_t at = from; at < to; ++at) {
        if (!IsDigit(reply[at])) return -1;
        size = std::min(size * 10 + (reply[at] - L'0'), PAST_EVERY_POSITION);
    }
    return size;
}

bool ParseModifiedReply(const wchar_t* reply, size_t units, wchar_t* out) {
    size_t from = 0;
    size_t to = 0;
    if (!FileStatusValue(reply, units, &from, &to) || to - from < TIME_DIGITS) return false;
    const wchar_t* time = reply + from;
    if (!std::all_of(time, time + TIME_DIGITS, IsDigit)) return false;
    for (const TimeField& field : TIME_FIELDS) {
        const int value = Number(time + field.at, field.digits);
        if (value < field.least || value > field.most) return false;
    }
    const size_t rest = to - from - TIME_DIGITS;
    if (rest != 0) {
        const wchar_t* fraction = time + TIME_DIGITS;
        if (rest < 2 || rest > 1 + FTP_TIME_FRACTION_DIGITS || fraction[0] != L'.' ||
            !std::all_of(fraction + 1, fraction + rest, IsDigit)) {
            return false;
        }
    }
    std::copy(time, reply + to, out);
    out[to - from] = L'\0';
    return true;
}

bool FtpEntryHeaders(int64_t size, const wchar_t* modified, wchar_t* out, size_t room) {
    if (size < 0) return false;
    const DecimalText digits(size);
    const wchar_t* parts[] = {LENGTH_HEADER, digits.text, MODIFIED_HEADER, modified, HEADERS_END};
    size_t units = 1;
    for (const wchar_t* part : parts) units += wcslen(part);
    if (units > room) return false;
    out[0] = L'\0';
    for (const wchar_t* part : parts) wcscat(out, part);
    return true;
}

bool FtpEntryMatches(const wchar_t* headers, size_t units, int64_t size, const wchar_t* modified) {
    size_t from = 0;
    size_t to = 0;
    return AnnouncedLength(headers, units) == size && FindHeader(headers, units, MODIFIED_NAME, &from, &to) &&
           to - from == wcslen(modified) && std::equal(headers + from, headers + to, modified);
}

bool FtpPathIsSafe(const wchar_t* path) {
    for (; *path != L'\0'; ++path) {
        if (*path == L'\r' || *path == L'\n') return false;
    }
    return true;
}
