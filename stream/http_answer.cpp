// The URL backend's rules on names and answers (http_answer.h).
#include "http_answer.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "../include/zorazuz.h"
#include "ascii_prefix.h"

namespace {

#define KIV_SCHEME_ROW(scheme) scheme,
constexpr const wchar_t* URL_SCHEMES[] = {ZORAZUZ_URL_SCHEMES(KIV_SCHEME_ROW)};
#undef KIV_SCHEME_ROW

// What the schemes of the http family begin with, and the one of them that
// is sent over TLS.
constexpr wchar_t HTTP_FAMILY[] = L"http";
constexpr wchar_t SECURE_SCHEME[] = L"https:";

constexpr uint32_t REDIRECT_STATUSES[] = {301, 302, 303, 307, 308};
constexpr uint32_t PARTIAL_STATUS = 206;
constexpr uint32_t NOT_MODIFIED_STATUS = 304;

// Past every position a stream can name: as good as any larger number.
constexpr int64_t PAST_EVERY_POSITION = static_cast<int64_t>(INT32_MAX) + 1;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads decimal digits at *text into *value, moving *text past them. False
// when there are none or the number passes the INT64 range.
bool ReadNumber(const wchar_t** text, int64_t* value) {
    const wchar_t* at = *text;
    int64_t number = 0;
    for (; IsDigit(*at); ++at) {
        const int digit = *at - L'0';
        if (number > (INT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    if (at == *text) return false;
    *text = at;
    *value = number;
    return true;
}

}  // namespace

bool IsUrlScheme(const wchar_t* text) {
    return std::any_of(std::begin(URL_SCHEMES), std::end(URL_SCHEMES),
                       [text](const wchar_t* scheme) { return BeginsWithAscii(text, scheme); });
}

bool IsHttpScheme(const wchar_t* text) { return IsUrlScheme(text) && BeginsWithAscii(text, HTTP_FAMILY); }

bool IsSecureScheme(const wchar_t* text) { return BeginsWithAscii(text, SECURE_SCHEME); }

bool IsForwardOnlyScheme(const wchar_t* text) { return IsUrlScheme(text) && !IsHttpScheme(text); }

AnswerKind KindOfAnswer(uint32_t status) {
    if (status == PARTIAL_STATUS) return AnswerKind::PARTIAL;
    if (status >= 200 && status <= 299) return AnswerKind::DOCUMENT;
    if (status == NOT_MODIFIED_STATUS) return AnswerKind::NOT_MODIFIED;
    if (std::find(std::begin(REDIRECT_STATUSES), std::end(REDIRECT_STATUSES), status) !=
        std::end(REDIRECT_STATUSES)) {
        return AnswerKind::REDIRECT;
    }
    return AnswerKind::REFUSED;
}

bool ParseContentRange(const wchar_t* text, ContentRange* range) {
    if (!BeginsWithAscii(text, L"bytes")) return false;
    text += 5;
    while (*text == L' ') ++text;
    ContentRange parsed = {};
    if (!ReadNumber(&text, &parsed.first) || *text++ != L'-') return false;
    if (!ReadNumber(&text, &parsed.last) || *text++ != L'/') return false;
    if (*text == L'*') {
        parsed.total = -1;
        ++text;
    } else if (!ReadNumber(&text, &parsed.total)) {
        return false;
    }
    // A part past the end it states is no part of that document.
    if (*text != L'\0' || parsed.last < parsed.first || (parsed.total >= 0 && parsed.last >= parsed.total)) {
        return false;
    }
    *range = parsed;
    return true;
}

bool IsWholeRange(const ContentRange& range) {
    return range.first == 0 && range.total > 0 && range.last == range.total - 1;
}

int64_t ParseContentLength(const wchar_t* text) {
    int64_t length = 0;
    const wchar_t* digit = text;
    for (; IsDigit(*digit); ++digit) {
        length = std::min(length * 10 + (*digit - L'0'), PAST_EVERY_POSITION);
    }
    return digit != text && *digit == L'\0' ? length : -1;
}

bool FindHeader(const wchar_t* headers, size_t units, const wchar_t* name, size_t* from, size_t* to) {
    const size_t nameUnits = wcslen(name);
    for (size_t at = 0; at + nameUnits <= units; ++at) {
        if ((at != 0 && headers[at - 1] != L'\n') || !BeginsWithAscii(headers + at, name)) continue;
        size_t start = at + nameUnits;
        while (start < units && headers[start] == L' ') ++start;
        size_t end = start;
        while (end < units && headers[end] != L'\r' && headers[end] != L'\n' && headers[end] != L'\0') ++end;
        if (end == start) continue;
        *from = start;
        *to = end;
        return true;
    }
    return false;
}

int64_t AnnouncedLength(const wchar_t* headers, size_t units) {
    // No value that is not all digits, and no digits past the room: the
    // text is copied out to be read as a whole.
    constexpr size_t LENGTH_DIGITS = 20;
    size_t from = 0;
    size_t to = 0;
    if (!FindHeader(headers, units, L"content-length:", &from, &to) || to - from > LENGTH_DIGITS) return -1;
    wchar_t text[LENGTH_DIGITS + 1];
    std::copy(headers + from, headers + to, text);
    text[to - from] = L'\0';
    return ParseContentLength(text);
}

bool StatusLineIsNot200(const wchar_t* headers, size_t units) {
    constexpr wchar_t PROTOCOL[] = L"http/";
    constexpr size_t PROTOCOL_UNITS = std::size(PROTOCOL) - 1;
    if (units < PROTOCOL_UNITS || !BeginsWithAscii(headers, PROTOCOL)) return false;
    size_t at = PROTOCOL_UNITS;
    while (at < units && headers[at] != L' ' && headers[at] != L'\r' && headers[at] != L'\n') ++at;
    while (at < units && headers[at] == L' ') ++at;
    return !(at + 3 <= units && headers[at] == L'2' && headers[at + 1] == L'0' && headers[at + 2] == L'0' &&
             (at + 3 == units || !IsDigit(headers[at + 3])));
}

bool ValidatorHeader(const wchar_t* headers, size_t units, wchar_t* out, size_t room) {
    struct Row {
        const wchar_t* answer;   // the answer's header, with its colon, in small letters
        const wchar_t* request;  // the request's header that sends it back
    };
    constexpr Row ROWS[] = {{L"etag:", L"If-None-Match: "}, {L"last-modified:", L"If-Modified-Since: "}};
    for (const Row& row : ROWS) {
        size_t from = 0;
        size_t to = 0;
        if (!FindHeader(headers, units, row.answer, &from, &to)) continue;
        const size_t requestUnits = wcslen(row.request);
        if (requestUnits + (to - from) + 3 > room) return false;
        wmemcpy(out, row.request, requestUnits);
        wmemcpy(out + requestUnits, headers + from, to - from);
        wmemcpy(out + requestUnits + (to - from), L"\r\n", 3);
        return true;
    }
    return false;
}

namespace {

// A validator's value that may go into a header line.
bool Usable(const wchar_t* value) {
    return value != nullptr && value[0] != L'\0' && wcspbrk(value, L"\r\n") == nullptr;
}

// Text put together in room of a fixed size; `fits` is false once a piece
// did not fit, and the text is then never taken.
struct Writer {
    wchar_t* out;
    size_t room;
    size_t used = 0;
    bool fits = true;

    void Put(const wchar_t* piece) {
        const size_t units = wcslen(piece);
        if (!fits || used + units + 1 > room) {
            fits = false;
            return;
        }
        wmemcpy(out + used, piece, units + 1);
        used += units;
    }
    void Line(const wchar_t* name, const wchar_t* value) {
        Put(name);
        Put(value);
        Put(L"\r\n");
    }
};

}  // namespace

DecimalText::DecimalText(int64_t number) {
    size_t at = std::size(units) - 1;
    units[at] = L'\0';
    do {
        units[--at] = static_cast<wchar_t>(L'0' + number % 10);
        number /= 10;
    } while (number != 0);
    text = units + at;
}

bool RangeHeader(int64_t first, int64_t last, wchar_t* out, size_t room) {
    if (first < 0 || (last >= 0 && last < first)) return false;
    Writer writer{out, room};
    writer.Put(L"Range: bytes=");
    writer.Put(DecimalText(first).text);
    writer.Put(L"-");
    if (last >= 0) writer.Put(DecimalText(last).text);
    writer.Put(L"\r\n");
    return writer.fits;
}

const wchar_t* RangeValidator(const Validators& validators) {
    const bool strong = Usable(validators.etag) && wcsncmp(validators.etag, L"W/", 2) != 0;
    const wchar_t* value = strong ? validators.etag : validators.lastModified;
    return Usable(value) ? value : nullptr;
}

bool IfRangeHeader(const Validators& validators, wchar_t* out, size_t room) {
    const wchar_t* value = RangeValidator(validators);
    if (value == nullptr) return false;
    Writer writer{out, room};
    writer.Line(L"If-Range: ", value);
    return writer.fits;
}

bool EntryHeaders(const Validators& validators, int64_t size, wchar_t* out, size_t room) {
    const bool etag = Usable(validators.etag);
    const bool lastModified = Usable(validators.lastModified);
    if ((!etag && !lastModified) || size < 0) return false;
    Writer writer{out, room};
    writer.Put(L"HTTP/1.1 200 OK\r\n");
    writer.Line(L"Content-Length: ", DecimalText(size).text);
    if (etag) writer.Line(L"ETag: ", validators.etag);
    if (lastModified) writer.Line(L"Last-Modified: ", validators.lastModified);
    writer.Put(L"\r\n");
    return writer.fits;
}

bool WithoutCredentials(const wchar_t* url, wchar_t* out, size_t room) {
    // The user information is what the authority holds before its last
    // "@"; the authority runs from the "//" after the scheme to the first
    // "/", "?" or "#".
    size_t from = 0;
    size_t to = 0;
    const wchar_t* colon = wcschr(url, L':');
    if (colon != nullptr && colon[1] == L'/' && colon[2] == L'/') {
        const size_t start = static_cast<size_t>(colon - url) + 3;
        const size_t end = start + wcscspn(url + start, L"/?#");
        for (size_t at = start; at < end; ++at) {
            if (url[at] == L'@') {
                from = start;
                to = at + 1;
            }
        }
    }
    const size_t units = wcslen(url) - (to - from);
    if (units + 1 > room) {
        if (room != 0) out[0] = L'\0';
        return false;
    }
    wmemcpy(out, url, from);
    wmemcpy(out + from, url + to, units - from + 1);
    return true;
}

bool RedirectAllowed(const wchar_t* from, const wchar_t* to) {
    return IsHttpScheme(to) && (!IsSecureScheme(from) || IsSecureScheme(to));
}
