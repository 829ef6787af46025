// The read-through, for a library that can say what its cache holds. Some
// libraries (Wine's) go to the network from an offline session and position
// nothing, so that the stream layer's own way would make every rewind a new
// transfer. Here the stream asks for a document's first block, asks for the
// rest only when it is read past, keeps what it read, and serves every
// rewind from what it kept; a document that arrived whole becomes the
// cache's entry, and a cached resource with a validator is asked again with
// a conditional request and read from the cache entry when unchanged. The
// stream hands out only bytes it knows to be the document's: what came in
// its own answers to one version of it, or a file it has proved to hold
// them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "../include/zorazuz.h"
#include "body_digest.h"
#include "far_servers.h"
#include "http_answer.h"
#include "io_funcs.h"
#include "stream_backend.h"
#include "url_cache_entry.h"
#include "url_ftp.h"
#include "url_record.h"

namespace {

// Room for an answer's ETag or Last-Modified value; a longer one is taken
// as none.
constexpr size_t VALIDATOR_UNITS = 256;

// A file of bytes of the body from its start, and how many it holds: the
// stream's own temporary file of what it read, or a file of the library's
// that holds the whole body.
struct KeptBytes {
    HANDLE file;    // INVALID_HANDLE_VALUE: none
    int32_t bytes;  // bytes of the body in the file
};

const KeptBytes NO_KEPT_BYTES = {INVALID_HANDLE_VALUE, 0};

// A temporary file of the stream's own, gone with its handle. The file that
// GetTempFileNameW makes is opened as it stands, empty, not made again: a
// file truncated when it opens is flushed to the disk when it closes on
// some file systems (Linux's ext4 under Wine), which costs the close of
// every URL stream milliseconds. An existing file takes no attributes from
// its open, so it is marked temporary first; it stays a working file
// without the mark, only one the system may write out.
bool KeepInTemporaryFile(KeptBytes* kept) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    DWORD units = GetTempPathW(MAX_PATH + 1, folder);
    if (units == 0 || units > MAX_PATH) return false;
    if (GetTempFileNameW(folder, L"kiv", 0, path) == 0) return false;
    (void)SetFileAttributesW(path, FILE_ATTRIBUTE_TEMPORARY);
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)DeleteFileW(path);
        return false;
    }
    *kept = {file, 0};
    return true;
}

// An existing file, read only, as it stands; false when it cannot be opened
// or holds more than a stream can name.
bool KeepExistingFile(KeptBytes* kept, const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low > static_cast<DWORD>(INT32_MAX)) {
        (void)CloseHandle(file);
        return false;
    }
    *kept = {file, static_cast<int32_t>(low)};
    return true;
}

void ReleaseKept(KeptBytes* kept) {
    if (kept->file != INVALID_HANDLE_VALUE) (void)CloseHandle(kept->file);
    *kept = NO_KEPT_BYTES;
}

// Reads at most count bytes from a position below kept.bytes; false on a
// failure, or when the file gives nothing there: it no longer holds what
// it held.
bool ReadKept(const KeptBytes& kept, int32_t at, void* buffer, DWORD count, DWORD* got) {
    const DWORD piece = std::min(count, static_cast<DWORD>(kept.bytes - at));
    *got = 0;
    return SetFilePointer(kept.file, at, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(kept.file, buffer, piece, got, nullptr) && *got != 0;
}

bool AppendKept(KeptBytes* kept, const void* bytes, DWORD count) {
    DWORD written = 0;
    if (SetFilePointer(kept->file, kept->bytes, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(kept->file, bytes, count, &written, nullptr) || written != count) {
        return false;
    }
    kept->bytes += static_cast<int32_t>(count);
    return true;
}

}  // namespace

struct ReadThroughState {
    HINTERNET online;      // the session of the stream's requests, or null
    HINTERNET server;      // the connection of its http request, or null
    KeptBytes kept;        // the body from its start, as the stream read it
    KeptBytes body;        // the file of a cache entry that holds the whole body, served after a 304; none: not served so
    int32_t fetched;       // bytes of the body read, from the server or the cache entry
    int64_t size;          // the body's size once known; -1 while unknown
    int32_t ended;         // 1 once the resource has given its last byte
    int32_t broken;        // 1 once a receive failed or the body ended short: nothing past `fetched` comes
    int64_t answerEnd;     // where the body of the answer being read ends; -1: where that answer ends
    int32_t restToAsk;     // 1: that answer is the first block alone, and the rest is asked for where it ends
    uint32_t firstWait;    // milliseconds the first answer took to begin
    BodyDigest digest;     // of the `fetched` bytes
    unsigned char* ahead;  // ftp: room to read the body ahead in, FTP_AHEAD_PIECE bytes; null for http
    FtpFacts ftp;          // ftp: the size and time the server gave before the file opened
    wchar_t libraryFile[MAX_PATH + 1];  // ftp: the file the library writes the body to and leaves; empty: none
    wchar_t answered[COMBINED_URL_UNITS];  // the URL whose answer the stream reads, after any redirect
    wchar_t etag[VALIDATOR_UNITS];          // the first answer's ETag; empty: none
    wchar_t lastModified[VALIDATOR_UNITS];  // its Last-Modified; empty: none
    wchar_t entryFile[MAX_PATH + 1];        // `kept`'s file when the cache made it for the body's entry; empty: none
};

namespace {

extern const StreamBackend URL_READ_THROUGH_BACKEND;

constexpr uint32_t SKIP_PIECE = 8192;  // bytes read at a time to reach a position ahead
// What the first request of a document asks for. A host that only
// describes a document reads its header and tags from the first bytes, so
// that a larger document costs no more than this block, and the close that
// follows leaves no more than the block's rest for the library to take in
// (Wine's reads what has come of a body before it closes, 1 KiB at a time:
// 6 ms for 64 KiB, 5.4 s for a 50 MiB document asked whole, on loopback).
// A request's time on loopback is flat up to 64 KiB and grows past it
// (1 MiB: 3.7 ms over http, 11.7 ms over https); a fax or scanned page
// coded this way is mostly tens of kilobytes, so most documents come whole
// in their first answer; and a new connection's first window (10 segments
// of 1460 bytes) grows past 64 KiB only in its third round trip, so that
// over a real link the block costs the round trips the document's start
// costs anyway.
constexpr int64_t FIRST_BLOCK = URL_FIRST_BLOCK;
// Bytes an ftp body is read ahead at a time: the library's ftp read costs
// far more per call than per byte, so that a host's reads of a few KiB,
// each its own call, would run at a fraction of the link's speed.
constexpr DWORD FTP_AHEAD_PIECE = 256 * 1024;

constexpr DWORD STATUS_QUERY = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;
constexpr size_t HEADER_TEXT_UNITS = 64;  // room for a Content-Length or Content-Range value

// Room for a request header that asks whether a cached answer changed, or
// whether the document is still the version of the first answer.
constexpr size_t CONDITION_UNITS = 512;
// Room for every header of a request: a range and such a condition.
constexpr size_t REQUEST_HEADER_UNITS = CONDITION_UNITS + 64;
// Room for the headers of a cache entry the stream makes: a status line,
// a length and two validators.
constexpr size_t ENTRY_HEADER_UNITS = 2 * VALIDATOR_UNITS + 128;
// Room for a cache entry's record with its names and headers; an entry
// that needs more is read through as one the cache lacks.
constexpr DWORD CACHE_ENTRY_BYTES = 8192;
// The server's name, the path and the credentials of a URL, each at most a
// combined URL.
constexpr DWORD URL_PART_UNITS = COMBINED_URL_UNITS;

ReadThroughState* StateOf(const StreamObject* object) { return object->urlRecord->readThrough; }

// A cache entry's record, in room of its own.
struct CacheEntry {
    alignas(INTERNET_CACHE_ENTRY_INFOW) unsigned char bytes[CACHE_ENTRY_BYTES];
    INTERNET_CACHE_ENTRY_INFOW* Info() { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(bytes); }
    // The units of the answer's headers that the entry keeps, up to their
    // NUL: the size the library gives is that of its own copy of them,
    // which need not be as long in UTF-16.
    size_t HeaderUnits() {
        const INTERNET_CACHE_ENTRY_INFOW* info = Info();
        return info->lpHeaderInfo != nullptr ? wcsnlen(info->lpHeaderInfo, info->dwHeaderInfoSize) : 0;
    }
};

// The URL that a cache entry of a URL is kept under: without the user
// name and password written in it, which the cache's index would keep in
// the clear. It fits: it is never longer than the URL.
struct EntryKey {
    wchar_t url[COMBINED_URL_UNITS];
    explicit EntryKey(const wchar_t* of) { (void)WithoutCredentials(of, url, COMBINED_URL_UNITS); }
};

// The cache's entry of the URL, when it has one with a file.
bool LookUpEntry(const StreamObject* object, const wchar_t* url, CacheEntry* entry) {
    DWORD entrySize = CACHE_ENTRY_BYTES;
    return LibraryOf(object).Get<FN_CACHE_ENTRY_INFO>()(EntryKey(url).url, entry->Info(), &entrySize) &&
           entry->Info()->lpszLocalFileName != nullptr;
}

// Whether a file of that many bytes is the whole body the entry speaks of:
// the size its record gives, and the length its headers announced. A body
// cut short and kept as if whole is not, and neither is one whose answer
// announced no length: its cut and its end look alike (Wine's library ends
// a chunked body cut before its last chunk as if it were whole). Nor is an
// answer of another status than 200: Wine's library keeps a 206 to another
// client's range request under the whole URL, the part's length announced.
bool HoldsWholeBody(CacheEntry* entry, int64_t fileBytes) {
    const INTERNET_CACHE_ENTRY_INFOW* info = entry->Info();
    const int64_t recorded = static_cast<int64_t>(info->dwSizeHigh) << 32 | info->dwSizeLow;
    const int64_t announced = AnnouncedLength(info->lpHeaderInfo, entry->HeaderUnits());
    return fileBytes == recorded && announced == recorded &&
           !StatusLineIsNot200(info->lpHeaderInfo, entry->HeaderUnits());
}

// An entry that is no whole document goes, so that it is never served.
void RemoveEntry(const StreamObject* object, const wchar_t* url) {
    (void)LibraryOf(object).Get<FN_DELETE_CACHE_ENTRY>()(EntryKey(url).url);
}

// ftp: whether the cache holds an entry of the URL that records the size
// and time the server gives now. One that records others is removed: it
// will never be served.
bool FtpEntryCurrent(const StreamObject* object, const wchar_t* url) {
    const FtpFacts& facts = StateOf(object)->ftp;
    CacheEntry entry;
    if (facts.size < 0 || facts.modified[0] == L'\0' || !LookUpEntry(object, url, &entry)) return false;
    if (entry.Info()->lpHeaderInfo != nullptr &&
        FtpEntryMatches(entry.Info()->lpHeaderInfo, entry.HeaderUnits(), facts.size, facts.modified)) {
        return true;
    }
    RemoveEntry(object, url);
    return false;
}

// The cache's entry of the URL when its file holds the whole body, as far
// as its size tells; an entry that does not is removed.
bool LookUpWholeEntry(const StreamObject* object, const wchar_t* url, CacheEntry* entry) {
    if (!LookUpEntry(object, url, entry)) return false;
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    if (GetFileAttributesExW(entry->Info()->lpszLocalFileName, GetFileExInfoStandard, &file) &&
        HoldsWholeBody(entry, static_cast<int64_t>(file.nFileSizeHigh) << 32 | file.nFileSizeLow)) {
        return true;
    }
    RemoveEntry(object, url);
    return false;
}

// A header of the answer as text into text, which has room for units
// units; false when the answer has none or it does not fit.
bool HeaderText(const StreamObject* object, DWORD query, wchar_t* text, size_t units = HEADER_TEXT_UNITS) {
    DWORD bytes = static_cast<DWORD>((units - 1) * sizeof(wchar_t));
    if (!LibraryOf(object).Get<FN_QUERY_INFO>()(object->url, query, text, &bytes, nullptr)) return false;
    text[bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

// The answer's length, or -1 when it gives none. As text: the library's
// number is 32 bits wide, and a length past 4 GiB cut to its low bits would
// pass for a short document.
int64_t LengthOfAnswer(const StreamObject* object) {
    wchar_t text[HEADER_TEXT_UNITS];
    return HeaderText(object, HTTP_QUERY_CONTENT_LENGTH, text) ? ParseContentLength(text) : -1;
}

// The parts of a URL that a request needs, cracked by the library.
struct UrlParts {
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
    wchar_t host[URL_PART_UNITS];
    wchar_t path[URL_PART_UNITS];  // with the query
    wchar_t user[URL_PART_UNITS];
    wchar_t password[URL_PART_UNITS];
};

bool Crack(const StreamObject* object, const wchar_t* url, UrlParts* parts) {
    auto crackUrl = LibraryOf(object).Get<FN_CRACK_URL>();
    wchar_t extra[URL_PART_UNITS];
    URL_COMPONENTSW components = {};
    components.dwStructSize = sizeof components;
    components.lpszHostName = parts->host;
    components.dwHostNameLength = URL_PART_UNITS;
    components.lpszUrlPath = parts->path;
    components.dwUrlPathLength = URL_PART_UNITS;
    components.lpszUserName = parts->user;
    components.dwUserNameLength = URL_PART_UNITS;
    components.lpszPassword = parts->password;
    components.dwPasswordLength = URL_PART_UNITS;
    components.lpszExtraInfo = extra;
    components.dwExtraInfoLength = URL_PART_UNITS;
    parts->host[0] = parts->path[0] = parts->user[0] = parts->password[0] = extra[0] = L'\0';
    if (!crackUrl(url, 0, 0, &components)) return false;
    // The query goes with the path; a path and query that do not fit
    // together are no URL this stream can ask for.
    if (wcslen(parts->path) + wcslen(extra) >= URL_PART_UNITS) return false;
    wcscat(parts->path, extra);
    parts->scheme = components.nScheme;
    parts->port = components.nPort;
    return true;
}

// What this process has learnt of how far its servers are, shared by
// every stream.
FarServers farServers = {};
SRWLOCK farServersLock = SRWLOCK_INIT;

ServerName NameOf(const UrlParts& parts) {
    return {parts.host, parts.port, parts.scheme == INTERNET_SCHEME_HTTPS};
}

bool ServerIsFar(const UrlParts& parts) {
    AcquireSRWLockShared(&farServersLock);
    const bool distant = IsFar(farServers, NameOf(parts));
    ReleaseSRWLockShared(&farServersLock);
    return distant;
}

void NoteServer(const UrlParts& parts, uint32_t milliseconds, bool kept) {
    AcquireSRWLockExclusive(&farServersLock);
    NoteAnswer(&farServers, NameOf(parts), milliseconds, kept);
    ReleaseSRWLockExclusive(&farServersLock);
}

uint32_t MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now = {};
    LARGE_INTEGER frequency = {};
    if (!QueryPerformanceCounter(&now) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<int64_t>((now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart,
                                                   UINT32_MAX));
}

// Whether two URLs name the same server the same way: scheme, host (in any
// case) and port.
bool SameOrigin(const UrlParts& a, const UrlParts& b) {
    return a.scheme == b.scheme && a.port == b.port && _wcsicmp(a.host, b.host) == 0;
}

// The Content-Range of the answer in object->url; false when it gives none
// that can be read, or no whole length.
bool RangeOfAnswer(const StreamObject* object, ContentRange* range) {
    wchar_t text[HEADER_TEXT_UNITS];
    return HeaderText(object, HTTP_QUERY_CONTENT_RANGE, text) && ParseContentRange(text, range) && range->total >= 0;
}

// A part answered to the first request is taken only as what was asked,
// the document's start, no longer than the block, of a document of a known
// length, or as the whole document. The document ends with it, or its rest
// is asked for later.
bool TakeFirstBlock(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    ContentRange range = {};
    if (!RangeOfAnswer(object, &range) || range.first != 0 ||
        (range.last >= FIRST_BLOCK && !IsWholeRange(range))) {
        return false;
    }
    state->size = range.total;
    state->answerEnd = range.last + 1;
    state->restToAsk = state->answerEnd < state->size ? 1 : 0;
    return true;
}

// The answer a request got, as the read-through takes it.
enum class Asked {
    DOCUMENT,      // the body is the document
    NOT_MODIFIED,  // the cached copy is current
    FAILED,        // no document: the record's cause says why
};

void KeepCause(StreamObject* object) { object->urlRecord->cause = GetLastError(); }

// What the status of the request in object->url makes of it. *next gets the
// URL a redirect names, combined with the request's own.
AnswerKind KindOfRequest(StreamObject* object, const wchar_t* url, bool conditional, uint32_t* status,
                         wchar_t* next) {
    DWORD answer = 0;
    DWORD length = sizeof answer;
    // An answer whose status the library cannot tell may be a part of the
    // document, or a 304 without a body: neither may pass for the document.
    if (!LibraryOf(object).Get<FN_QUERY_INFO>()(object->url, STATUS_QUERY, &answer, &length, nullptr)) {
        KeepCause(object);
        return AnswerKind::REFUSED;
    }
    *status = answer;
    AnswerKind kind = KindOfAnswer(answer);
    if (kind == AnswerKind::PARTIAL) return TakeFirstBlock(object) ? AnswerKind::DOCUMENT : AnswerKind::REFUSED;
    if (kind == AnswerKind::NOT_MODIFIED && !conditional) return AnswerKind::REFUSED;
    if (kind == AnswerKind::REDIRECT) {
        wchar_t location[COMBINED_URL_UNITS];
        DWORD units = COMBINED_URL_OFFERED;
        if (!HeaderText(object, HTTP_QUERY_LOCATION, location, COMBINED_URL_UNITS) ||
            !LibraryOf(object).Get<FN_COMBINE_URL>()(url, location, next, &units, 0)) {
            return AnswerKind::REFUSED;
        }
        next[COMBINED_URL_OFFERED] = L'\0';
        if (!RedirectAllowed(url, next)) return AnswerKind::REFUSED;
    }
    return kind;
}

// Sends one GET of the URL, with the request headers given (or none),
// through a connection of its own, whose waits are bounded before it is
// sent; redirects are not followed by the library. The credentials go only
// with a URL of the origin they were written for. How long the answer took
// to begin tells how far the server is: the rest of a document goes on the
// connection that its first block came on, and the server is far when both
// answers were late, which a machine merely busy for a moment rarely makes
// of two. False, with the library's own error as the cause, when the
// request cannot be made or sent.
bool SendRequest(StreamObject* object, const wchar_t* url, const UrlParts& written, const wchar_t* headers,
                 bool rest) {
    ReadThroughState* state = StateOf(object);
    const InternetLibrary& library = LibraryOf(object);
    UrlParts parts;
    if (!Crack(object, url, &parts)) return false;
    const bool ownOrigin = SameOrigin(parts, written);
    const wchar_t* user = ownOrigin && written.user[0] != L'\0' ? written.user : nullptr;
    const wchar_t* password = ownOrigin && written.password[0] != L'\0' ? written.password : nullptr;
    state->server = library.Get<FN_CONNECT>()(state->online, parts.host, parts.port, user, password,
                                              INTERNET_SERVICE_HTTP, 0, 0);
    if (state->server == nullptr) {
        KeepCause(object);
        return false;
    }
    BoundWaits(library, state->server);
    // No answer is kept by the library: the stream writes the body's entry
    // itself once it is whole. The library would keep a part as the
    // document, a body cut short as whole, and a file for every 304.
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE;
    if (parts.scheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    object->url = library.Get<FN_OPEN_REQUEST>()(state->server, L"GET", parts.path, nullptr, nullptr, nullptr,
                                                 flags, 0);
    if (object->url == nullptr) {
        KeepCause(object);
        return false;
    }
    LARGE_INTEGER start = {};
    (void)QueryPerformanceCounter(&start);
    if (!library.Get<FN_SEND_REQUEST>()(object->url, headers, headers != nullptr ? static_cast<DWORD>(-1) : 0,
                                        nullptr, 0)) {
        KeepCause(object);
        return false;
    }
    const uint32_t waited = MillisecondsSince(start);
    if (!rest) state->firstWait = waited;
    NoteServer(parts, rest ? std::min(waited, state->firstWait) : waited, rest);
    return true;
}

// Closes the request and its connection, for the next.
void EndRequest(StreamObject* object) {
    CloseInternetHandle(LibraryOf(object), reinterpret_cast<HINTERNET*>(&object->url));
    CloseInternetHandle(LibraryOf(object), &StateOf(object)->server);
}

// Opens the file of an ftp URL on a connection of its own, its size and
// time asked first, so that a seek to the end reads nothing; the body is
// then read ahead in pieces of its own. NOT_MODIFIED, with no file opened,
// when the cache's entry records the size and time the server gives.
Asked AskFtp(StreamObject* object, const wchar_t* url) {
    ReadThroughState* state = StateOf(object);
    const InternetLibrary& library = LibraryOf(object);
    UrlParts parts;
    if (!Crack(object, url, &parts)) return Asked::FAILED;
    // Asked again after an entry that proved no whole: the room stays.
    if (state->ahead == nullptr) state->ahead = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, FTP_AHEAD_PIECE));
    if (state->ahead == nullptr) {
        KeepCause(object);
        return Asked::FAILED;
    }
    state->server = ConnectFtp(library, state->online, {parts.host, parts.port, parts.user, parts.password, parts.path});
    if (state->server == nullptr) {
        KeepCause(object);
        return Asked::FAILED;
    }
    AskFtpFacts(library, state->server, parts.path, &state->ftp);
    if (FtpEntryCurrent(object, url)) return Asked::NOT_MODIFIED;
    object->url = OpenFtpFile(library, state->server, parts.path);
    if (object->url == nullptr) {
        KeepCause(object);
        return Asked::FAILED;
    }
    state->size = state->ftp.size;
    return Asked::DOCUMENT;
}

// Asks for the URL's first block, or for the whole document from a far
// server, and follows its redirects, at most URL_MOST_REDIRECTS of them;
// the answer is in object->url and its URL in the state's `answered`. A
// validator goes with the first request only: it speaks of the URL's own
// cache entry.
Asked Ask(StreamObject* object, const wchar_t* url, const wchar_t* validator) {
    ReadThroughState* state = StateOf(object);
    const InternetLibrary& library = LibraryOf(object);
    wcscpy(state->answered, url);
    if (state->online == nullptr) {
        state->online = library.Get<FN_OPEN>()(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (state->online == nullptr) {
            KeepCause(object);
            return Asked::FAILED;
        }
        BoundWaits(library, state->online);
    }
    if (!IsHttpScheme(url)) return AskFtp(object, url);
    UrlParts written;
    if (!Crack(object, url, &written)) return Asked::FAILED;
    wchar_t headers[REQUEST_HEADER_UNITS];
    // Cannot fail: the room holds it.
    (void)RangeHeader(0, ServerIsFar(written) ? -1 : FIRST_BLOCK - 1, headers, REQUEST_HEADER_UNITS);
    const size_t rangeUnits = wcslen(headers);
    if (validator != nullptr) wcscat(headers, validator);  // fits: it holds at most CONDITION_UNITS
    for (uint32_t redirects = 0;; ++redirects) {
        if (!SendRequest(object, state->answered, written, headers, false)) return Asked::FAILED;
        uint32_t status = 0;
        wchar_t next[COMBINED_URL_UNITS];
        switch (KindOfRequest(object, state->answered, validator != nullptr, &status, next)) {
            case AnswerKind::DOCUMENT:
                return Asked::DOCUMENT;
            case AnswerKind::NOT_MODIFIED:
                return Asked::NOT_MODIFIED;
            case AnswerKind::REDIRECT:
                if (redirects < URL_MOST_REDIRECTS) break;
                [[fallthrough]];
            default:
                if (status != 0) RefusedWithStatus(object, status);
                return Asked::FAILED;
        }
        EndRequest(object);
        wcscpy(state->answered, next);
        headers[rangeUnits] = L'\0';
        validator = nullptr;
    }
}

// The file in which the library keeps the body of the answer, into path
// (MAX_PATH + 1 units); false when it names none.
bool LibraryDataFile(const StreamObject* object, wchar_t* path) {
    DWORD bytes = (MAX_PATH + 1) * sizeof(wchar_t);
    if (!LibraryOf(object).Get<FN_QUERY_OPTION>()(object->url, INTERNET_OPTION_DATAFILE_NAME, path, &bytes) ||
        path[0] == L'\0') {
        return false;
    }
    path[MAX_PATH] = L'\0';
    return true;
}

// After a 304: serves the stream from the cache entry, looked up again now,
// since the library may have changed it between the look and the answer,
// and checked on the file as opened. False, with an entry that is no whole
// removed, when it no longer holds the whole body.
bool ServeEntry(StreamObject* object, const wchar_t* url) {
    ReadThroughState* state = StateOf(object);
    CacheEntry entry;
    if (!LookUpEntry(object, url, &entry)) return false;
    KeptBytes file = NO_KEPT_BYTES;
    if (!KeepExistingFile(&file, entry.Info()->lpszLocalFileName) || !HoldsWholeBody(&entry, file.bytes)) {
        ReleaseKept(&file);
        RemoveEntry(object, url);
        return false;
    }
    state->body = file;
    state->fetched = file.bytes;
    state->size = file.bytes;
    state->ended = 1;
    return true;
}

// The body ended before its length, or a receive failed: no byte past what
// came will come.
void Broken(ReadThroughState* state) { state->broken = 1; }

// The validators of the answer in object->url, which the rest of the
// document is asked with and its cache entry keeps.
void KeepValidators(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    if (!HeaderText(object, HTTP_QUERY_ETAG, state->etag, VALIDATOR_UNITS)) state->etag[0] = L'\0';
    if (!HeaderText(object, HTTP_QUERY_LAST_MODIFIED, state->lastModified, VALIDATOR_UNITS)) {
        state->lastModified[0] = L'\0';
    }
}

// Reads the new answer's body as far as the stream had read, and takes
// the answer for the rest only if those bytes are the ones that came: a
// server that gives the whole document for the rest may have changed it.
bool StartsAsRead(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    unsigned char piece[SKIP_PIECE];
    BodyDigest digest = DIGEST_START;
    for (int32_t at = 0; at < state->fetched;) {
        DWORD got = 0;
        const DWORD wanted = std::min<DWORD>(SKIP_PIECE, static_cast<DWORD>(state->fetched - at));
        if (!LibraryOf(object).Get<FN_READ_FILE>()(object->url, piece, wanted, &got) || got == 0) return false;
        AddToDigest(&digest, piece, got);
        at += static_cast<int32_t>(got);
    }
    return SameDigest(digest, state->digest);
}

// Whether the answer in object->url names itself the version that the
// first answer named, by the validator that If-Range sent: a server that
// answers the range but passes the condition by would lend another
// version's rest.
bool SameVersion(const StreamObject* object) {
    const ReadThroughState* state = StateOf(object);
    const wchar_t* sent = RangeValidator({state->etag, state->lastModified});
    if (sent == nullptr) return false;
    wchar_t named[VALIDATOR_UNITS];
    const DWORD query = sent == state->etag ? HTTP_QUERY_ETAG : HTTP_QUERY_LAST_MODIFIED;
    return HeaderText(object, query, named, VALIDATOR_UNITS) && wcscmp(named, sent) == 0;
}

// Asks for the rest of a document whose first block came alone: from where
// the block ended, and only if the document is still the version that gave
// it (If-Range), so that a changed document never lends its rest to the
// block of another. Without a validator to send, or from a server that
// answers with the whole document, the rest comes after what was read, and
// only when the bytes before it are those that came.
bool AskRest(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    wchar_t headers[REQUEST_HEADER_UNITS];
    wchar_t condition[CONDITION_UNITS];
    const bool ranged = IfRangeHeader({state->etag, state->lastModified}, condition, CONDITION_UNITS) &&
                        RangeHeader(state->fetched, -1, headers, REQUEST_HEADER_UNITS - CONDITION_UNITS);
    if (ranged) wcscat(headers, condition);
    EndRequest(object);
    UrlParts written;
    if (!Crack(object, object->name, &written) ||
        !SendRequest(object, state->answered, written, ranged ? headers : nullptr, true)) {
        return false;
    }
    DWORD status = 0;
    DWORD length = sizeof status;
    if (!LibraryOf(object).Get<FN_QUERY_INFO>()(object->url, STATUS_QUERY, &status, &length, nullptr)) return false;
    bool taken = false;
    if (KindOfAnswer(status) == AnswerKind::PARTIAL) {
        ContentRange range = {};
        taken = ranged && RangeOfAnswer(object, &range) && range.first == state->fetched &&
                range.total == state->size && range.last + 1 == state->size && SameVersion(object);
    } else if (KindOfAnswer(status) == AnswerKind::DOCUMENT) {
        // The version read from now on is this answer's: its validators go
        // with the entry it may become.
        taken = LengthOfAnswer(object) == state->size && StartsAsRead(object);
        if (taken) KeepValidators(object);
    }
    if (!taken) return false;
    state->answerEnd = state->size;
    state->restToAsk = 0;
    return true;
}

// Reads from the server into the buffer and keeps what came; the resource
// has ended when it gives nothing. The rest of a document whose first
// block came alone is asked for when the block has been read. -1 on a
// failure (of the server or of the kept file).
int32_t ReadFromServer(StreamObject* object, unsigned char* buffer, DWORD count) {
    ReadThroughState* state = StateOf(object);
    if (state->broken == 1) return URL_FAILED;
    if (state->answerEnd >= 0 && state->fetched >= state->answerEnd) {
        if (state->restToAsk == 0) {
            state->ended = 1;
            return 0;
        }
        if (!AskRest(object)) {
            Broken(state);
            return URL_FAILED;
        }
    }
    if (state->answerEnd >= 0) count = static_cast<DWORD>(std::min<int64_t>(count, state->answerEnd - state->fetched));
    DWORD got = 0;
    if (!LibraryOf(object).Get<FN_READ_FILE>()(object->url, buffer, count, &got)) {
        Broken(state);
        return URL_FAILED;
    }
    if (got == 0) {
        state->ended = 1;
        if (state->fetched < std::max(state->answerEnd, state->size)) {
            Broken(state);
            return URL_FAILED;
        }
        return 0;
    }
    // Counted first: the bytes have left the server whether or not they can
    // be kept, and a later read must not take the next ones for them.
    state->fetched += static_cast<int32_t>(got);
    AddToDigest(&state->digest, buffer, got);
    if (state->kept.bytes != state->fetched - static_cast<int32_t>(got) || !AppendKept(&state->kept, buffer, got)) {
        return URL_FAILED;
    }
    return static_cast<int32_t>(got);
}

// Reads on from the server until what was read reaches the target or the
// resource ends. False on a failure.
bool KeepUpTo(StreamObject* object, int64_t target) {
    ReadThroughState* state = StateOf(object);
    unsigned char skip[SKIP_PIECE];
    unsigned char* piece = state->ahead != nullptr ? state->ahead : skip;
    const int64_t most = state->ahead != nullptr ? FTP_AHEAD_PIECE : SKIP_PIECE;
    while (state->fetched < target && state->ended == 0) {
        int64_t room = std::min<int64_t>(target, INT32_MAX) - state->fetched;
        if (room <= 0) return true;
        if (ReadFromServer(object, piece, static_cast<DWORD>(std::min<int64_t>(room, most))) < 0) return false;
    }
    return true;
}

int32_t Delivered(DWORD delivered) { return delivered != 0 ? static_cast<int32_t>(delivered) : URL_FAILED; }

int32_t ReadThroughRead(StreamObject* object, void* buffer, int32_t count) {
    ReadThroughState* state = StateOf(object);
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Positions are 32-bit: no read carries the stream past the last one,
    // and one there gives 0 only where the body is known to end.
    const DWORD wanted = std::min(static_cast<DWORD>(count), static_cast<DWORD>(INT32_MAX - object->urlPosition));
    if (wanted == 0 && count != 0) {
        if (state->size >= 0) return state->size == object->urlPosition ? 0 : URL_FAILED;
        return state->ended == 1 && state->broken == 0 ? 0 : URL_FAILED;
    }
    DWORD delivered = 0;
    while (delivered < wanted) {
        const int32_t position = object->urlPosition;
        const KeptBytes* from = position < state->kept.bytes   ? &state->kept
                                : position < state->body.bytes ? &state->body
                                                               : nullptr;
        // Read once and not kept (the kept file failed): gone for good.
        if (from == nullptr && position < state->fetched) return Delivered(delivered);
        if (from != nullptr) {
            DWORD got = 0;
            if (!ReadKept(*from, position, bytes + delivered, wanted - delivered, &got)) return Delivered(delivered);
            delivered += got;
            object->urlPosition += static_cast<int32_t>(got);
            continue;
        }
        if (state->broken == 1) return Delivered(delivered);
        if (state->ended == 1) break;
        // A seek ahead of what was read: the bytes before the position come
        // first, so that what is kept stays the body from its start.
        if (!KeepUpTo(object, position)) return Delivered(delivered);
        if (state->fetched < position) break;
        if (state->ahead != nullptr) {
            // An ftp body is kept whole here, and served from what is kept.
            const int32_t got = ReadFromServer(object, state->ahead, FTP_AHEAD_PIECE);
            if (got < 0) return Delivered(delivered);
            if (got == 0) break;
            continue;
        }
        int32_t got = ReadFromServer(object, bytes + delivered, wanted - delivered);
        if (got < 0) return Delivered(delivered);
        if (got == 0) break;
        delivered += static_cast<DWORD>(got);
        object->urlPosition += got;
    }
    return static_cast<int32_t>(delivered);
}

int32_t ReadThroughSeek(StreamObject* object, int32_t distance, int32_t method) {
    ReadThroughState* state = StateOf(object);
    int64_t target = distance;
    if (method == SEEK_FROM_CURRENT) target += object->urlPosition;
    if (method == SEEK_FROM_END) {
        if (state->size < 0) {
            if (!KeepUpTo(object, INT64_MAX) || state->broken == 1) return URL_FAILED;
            // Read to the end, or to the last position a stream can name,
            // where one more byte would say that the end lies beyond.
            if (state->ended == 0) {
                unsigned char probe = 0;
                DWORD got = 0;
                if (!LibraryOf(object).Get<FN_READ_FILE>()(object->url, &probe, 1, &got)) return URL_FAILED;
                if (got != 0) return ERR_SEEK_FAILED;
                state->ended = 1;
            }
            state->size = state->fetched;
        }
        target += state->size;
    }
    if (target < 0) target = 0;
    if (state->size >= 0) {
        target = std::min(target, state->size);
    } else if (target > state->fetched) {
        if (!KeepUpTo(object, target)) return URL_FAILED;
        target = std::min<int64_t>(target, state->fetched);
    }
    // A position past 0x7FFFFFFF is one that no stream position names.
    if (target > INT32_MAX) return ERR_SEEK_FAILED;
    object->urlPosition = static_cast<int32_t>(target);
    return object->urlPosition;
}

// A stream read through holds what it kept, also once its answer is closed.
bool HoldsKept(const StreamObject*) { return true; }

const StreamBackend URL_READ_THROUGH_BACKEND = {&CloseUrl, &UrlWrite, &ReadThroughRead, &ReadThroughSeek,
                                                &HoldsKept, false};

// The raw headers of the entry the body would become (ENTRY_HEADER_UNITS
// units): an http answer's validators, or an ftp file's size and time.
// False when it can become none.
bool HeadersOfEntry(const ReadThroughState* state, wchar_t* headers) {
    if (state->ahead != nullptr) {
        return state->ftp.modified[0] != L'\0' &&
               FtpEntryHeaders(state->size, state->ftp.modified, headers, ENTRY_HEADER_UNITS);
    }
    return EntryHeaders({state->etag, state->lastModified}, state->size, headers, ENTRY_HEADER_UNITS);
}

// Keeps the body in the file that the cache makes for the URL's entry,
// when the body can become one: its length is known, within what a stream
// can name, and it has a validator that a later open can ask with (an ftp
// file: its size and time). False, with nothing made, otherwise.
bool KeepForEntry(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    wchar_t headers[ENTRY_HEADER_UNITS];
    if (state->size < 0 || state->size > INT32_MAX ||
        !HeadersOfEntry(state, headers) ||
        !MakeEntryFile(LibraryOf(object), EntryKey(state->answered).url, state->size, state->entryFile)) {
        state->entryFile[0] = L'\0';
        return false;
    }
    HANDLE file = CreateFileW(state->entryFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)DeleteFileW(state->entryFile);
        state->entryFile[0] = L'\0';
        return false;
    }
    state->kept = {file, 0};
    return true;
}

// ftp: whether the file ends right after the size the server told: one
// byte more would say that it grew after its size was asked.
bool FtpEndsWhereTold(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    if (state->ended == 1) return true;
    unsigned char probe = 0;
    DWORD got = 0;
    return LibraryOf(object).Get<FN_READ_FILE>()(object->url, &probe, 1, &got) && got == 0;
}

// The body of the answer in object->url is the document: the stream keeps
// what it reads of it.
bool StartBody(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    if (IsHttpScheme(state->answered)) {
        if (state->answerEnd < 0) {
            state->size = LengthOfAnswer(object);
            state->answerEnd = state->size;
        }
        KeepValidators(object);
    }
    if (!KeepForEntry(object) && !KeepInTemporaryFile(&state->kept)) {
        KeepCause(object);
        return false;
    }
    // Wine's library writes an ftp body to a file of its own, whatever the
    // flags ask, and never makes it an entry nor removes it: the stream
    // keeps the whole body itself, and removes that file.
    if (state->ahead != nullptr && !LibraryDataFile(object, state->libraryFile)) state->libraryFile[0] = L'\0';
    return true;
}

// A document that its answer holds whole, of which the host read a part:
// the rest, at most a block, is here or on its way already, and once read
// makes the document the cache's entry, so that the next open is a
// conditional request without a body. A server that stalls with that rest
// unsent holds the close for up to URL_WAIT_MS: the library has no read
// that does not wait in a session like the stream's (one whose waits were
// set on the connection, as a receive's cannot be after the send). The
// rest of a larger document's first block is left to the library, which
// takes in only what has come before it lets the connection go.
void FinishAnswer(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    if (object->url == nullptr || state->broken == 1 || state->ended == 1 || state->size < 0 ||
        state->answerEnd != state->size || state->size - state->fetched > FIRST_BLOCK) {
        return;
    }
    (void)KeepUpTo(object, state->size);
}

// The body in the cache's file becomes the URL's entry when it is whole;
// the file of any other goes.
void KeepOrDropEntry(StreamObject* object, bool whole) {
    ReadThroughState* state = StateOf(object);
    wchar_t headers[ENTRY_HEADER_UNITS];
    if (whole && HeadersOfEntry(state, headers)) {
        KeepAsEntry(LibraryOf(object), EntryKey(state->answered).url, state->entryFile, headers);
    } else {
        (void)DeleteFileW(state->entryFile);
    }
    state->entryFile[0] = L'\0';
}

}  // namespace

UrlOpen OpenReadThrough(StreamObject* object, const wchar_t* url) {
    const InternetLibrary& library = LibraryOf(object);
    // Only a library with every function a read-through calls, so that none
    // is missed half way; positioning is the one it never asks for.
    for (int function = 0; function < INTERNET_FUNCTIONS; ++function) {
        if (function != FN_SET_FILE_POINTER && library.functions[function] == nullptr) return UrlOpen::NOT_CHOSEN;
    }
    auto* state = static_cast<ReadThroughState*>(LocalAlloc(LPTR, sizeof(ReadThroughState)));
    if (state == nullptr) return UrlOpen::NOT_TAKEN;
    state->kept = NO_KEPT_BYTES;
    state->body = NO_KEPT_BYTES;
    state->size = -1;
    state->answerEnd = -1;
    state->digest = DIGEST_START;
    object->urlRecord->readThrough = state;

    // A resource the cache holds whole with a validator is asked only if it
    // changed; any other is read through as one the cache lacks.
    wchar_t validator[CONDITION_UNITS];
    CacheEntry entry;
    const bool conditional = IsHttpScheme(url) && LookUpWholeEntry(object, url, &entry) &&
                             entry.Info()->lpHeaderInfo != nullptr &&
                             ValidatorHeader(entry.Info()->lpHeaderInfo, entry.HeaderUnits(), validator,
                                             CONDITION_UNITS);
    Asked asked = Ask(object, url, conditional ? validator : nullptr);
    if (asked == Asked::NOT_MODIFIED) {
        EndRequest(object);
        if (ServeEntry(object, url)) {
            object->backend = &URL_READ_THROUGH_BACKEND;
            return UrlOpen::OPEN;
        }
        asked = Ask(object, url, nullptr);
    } else if (asked == Asked::DOCUMENT && conditional) {
        // Changed: this answer is not kept (see SendRequest), and the old
        // entry would only be asked about again at every open.
        RemoveEntry(object, url);
    }
    if (asked != Asked::DOCUMENT) return UrlOpen::NOT_TAKEN;
    if (!StartBody(object)) return UrlOpen::NOT_TAKEN;
    object->backend = &URL_READ_THROUGH_BACKEND;
    return UrlOpen::OPEN;
}

void ReleaseReadThrough(StreamObject* object) {
    ReadThroughState* state = StateOf(object);
    if (state == nullptr) return;
    const InternetLibrary& library = LibraryOf(object);
    FinishAnswer(object);
    // An ftp file is asked whether it ends there while it is still open.
    const bool whole = state->broken == 0 && state->size >= 0 && state->fetched == state->size &&
                       state->kept.bytes == state->size && (state->ahead == nullptr || FtpEndsWhereTold(object));
    // Each handle before the one it was opened under.
    CloseInternetHandle(library, reinterpret_cast<HINTERNET*>(&object->url));
    CloseInternetHandle(library, &state->server);
    CloseInternetHandle(library, &state->online);
    ReleaseKept(&state->kept);
    ReleaseKept(&state->body);
    if (state->libraryFile[0] != L'\0') (void)DeleteFileW(state->libraryFile);
    if (state->ahead != nullptr) LocalFree(state->ahead);
    if (state->entryFile[0] != L'\0') KeepOrDropEntry(object, whole);
    LocalFree(state);
    object->urlRecord->readThrough = nullptr;
}
