// The rules the URL backend applies to names and to a server's answers:
// which names are URLs, what an answer's status and headers make of it.
// Pure: no system header, so that the rules build natively for fuzz runs.
#ifndef STREAM_HTTP_ANSWER_H
#define STREAM_HTTP_ANSWER_H

#include <cstddef>
#include <cstdint>

// Whether text begins with one of the URL schemes (ZORAZUZ_URL_SCHEMES),
// compared without regard to case.
bool IsUrlScheme(const wchar_t* text);
// Whether text begins with a URL scheme of the http family (http:, https:).
bool IsHttpScheme(const wchar_t* text);
// Whether text begins with "https:".
bool IsSecureScheme(const wchar_t* text);
// Whether text is a URL whose resource the library cannot position: a URL
// scheme outside the http family (ftp:).
bool IsForwardOnlyScheme(const wchar_t* text);

// What a status makes of an answer to a plain or conditional GET.
enum class AnswerKind {
    DOCUMENT,      // the body is the document: 2xx but 206
    PARTIAL,       // 206: a part, the document only when its range is the whole
    NOT_MODIFIED,  // 304: the cached copy is current (only to a conditional request)
    REDIRECT,      // 301, 302, 303, 307, 308: the document is elsewhere
    REFUSED,       // anything else: the body is the server's page about a failure
};
AnswerKind KindOfAnswer(uint32_t status);

// A Content-Range header's value, "bytes first-last/total".
struct ContentRange {
    int64_t first;  // the first byte of the part
    int64_t last;   // its last byte
    int64_t total;  // the whole document's length; -1 for "*"
};
// False when the text is no such value (or its numbers pass INT64 range),
// or its last byte lies past the total it gives.
bool ParseContentRange(const wchar_t* text, ContentRange* range);
// Whether the part is the whole document: from 0 to its last byte.
bool IsWholeRange(const ContentRange& range);

// A Content-Length header's value, as decimal digits alone: the length,
// with any length past 0x7FFFFFFF given as 0x80000000 (past every position
// a stream can name); -1 when the text is no length.
int64_t ParseContentLength(const wchar_t* text);

// The value of a header in an answer's raw headers (lines ended by CR LF,
// as a cache entry keeps them): the first line whose name is the given one
// (small letters, colon included), without the spaces after the colon, as
// [*from, *to) in units of headers. False when no line gives it a value.
bool FindHeader(const wchar_t* headers, size_t units, const wchar_t* name, size_t* from, size_t* to);

// The length that raw headers announce (Content-Length), or -1 when they
// announce none.
int64_t AnnouncedLength(const wchar_t* headers, size_t units);

// Whether raw headers that begin with a status line ("HTTP/1.1 206 ...")
// give another status than 200: a cached answer that is no plain whole
// document, a part asked for by another client of the library, say. Headers
// without a status line say nothing of it, and give false.
bool StatusLineIsNot200(const wchar_t* headers, size_t units);

// The request header that asks whether a cached answer changed, from that
// answer's raw headers: "If-None-Match: <ETag>\r\n", else
// "If-Modified-Since: <Last-Modified>\r\n", NUL-terminated in out. False
// when the headers hold neither, or the header does not fit in room units.
bool ValidatorHeader(const wchar_t* headers, size_t units, wchar_t* out, size_t room);

// The decimal digits of a number that is not negative, in room of their
// own.
struct DecimalText {
    wchar_t units[24];
    const wchar_t* text;
    explicit DecimalText(int64_t number);
};

// The request header that asks for the bytes from first to last of a
// document, "Range: bytes=first-last\r\n", or from first to its end when
// last is negative; NUL-terminated in out. False when first is negative,
// last is below first, or the header does not fit in room units.
bool RangeHeader(int64_t first, int64_t last, wchar_t* out, size_t room);

// What tells one version of a document from another in an answer: the
// values of its ETag and Last-Modified headers, each empty when it gave
// none. A value with a line break in it is taken as none: it would end
// the line of the header it goes into.
struct Validators {
    const wchar_t* etag;
    const wchar_t* lastModified;
};

// The validator that stands for the version in an If-Range: a strong ETag,
// else Last-Modified (a weak ETag may not be sent there); null when
// neither can be sent.
const wchar_t* RangeValidator(const Validators& validators);

// The request header that asks for the rest of a document only if it is
// still the version that gave the validators: "If-Range: <ETag>\r\n" for a
// strong ETag, else "If-Range: <Last-Modified>\r\n" (a weak ETag may not be
// sent there), NUL-terminated in out. False when neither can be sent or
// the header does not fit in room units.
bool IfRangeHeader(const Validators& validators, wchar_t* out, size_t room);

// The raw headers of a cache entry that holds a whole document of that
// many bytes with those validators, as ValidatorHeader and AnnouncedLength
// read them: "HTTP/1.1 200 OK", its Content-Length, its ETag and
// Last-Modified, an empty line; NUL-terminated in out. False when it has
// neither validator (such an entry could never be asked about), the size
// is negative, or the headers do not fit in room units.
bool EntryHeaders(const Validators& validators, int64_t size, wchar_t* out, size_t room);

// The URL without the user name and password written in it
// ("scheme://user:password@host/..." gives "scheme://host/..."), as a cache
// entry is kept under it: the cache's index keeps its URLs in the clear.
// NUL-terminated in out; false, with out empty, when it does not fit in
// room units.
bool WithoutCredentials(const wchar_t* url, wchar_t* out, size_t room);

// Whether a redirect from one URL may be followed to another: only to http
// or https, and never from https to http, so that nothing asked over TLS
// goes on in the clear.
bool RedirectAllowed(const wchar_t* from, const wchar_t* to);

#endif
