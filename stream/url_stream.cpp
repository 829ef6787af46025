// The URL backend. A library that does what the stream layer expects of it
// serves every resource from the system's Internet cache through an
// offline session, one that the cache lacks being first read in full
// through an online session, and positions an http or https resource
// itself. Some libraries (Wine's) go to the network from the offline
// session and position nothing, so that every rewind is a new transfer;
// where the library can say what its cache holds, the stream is therefore
// read through once and keeps what it read. An http or https answer that is
// not a success carries the server's page about the failure, never the
// document.
#include "url_stream.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "../include/zorazuz.h"
#include "ascii_prefix.h"
#include "http_status.h"
#include "io_funcs.h"
#include "stream_backend.h"
#include "stream_object.h"

// Every function of the library that the backend calls, looked up once when
// the library is loaded for a stream. A function the library lacks is null,
// and what needs it is not done.
enum InternetFunction {
    FN_COMBINE_URL,
    FN_OPEN,
    FN_OPEN_URL,
    FN_READ_FILE,
    FN_SET_FILE_POINTER,
    FN_CLOSE_HANDLE,
    FN_QUERY_INFO,
    FN_CACHE_ENTRY_INFO,
    FN_CRACK_URL,
    FN_CONNECT,
    FN_OPEN_REQUEST,
    FN_SEND_REQUEST,
    FN_SET_OPTION,
    FN_QUERY_OPTION,
    INTERNET_FUNCTIONS
};

struct UrlRecord {
    FARPROC functions[INTERNET_FUNCTIONS];  // by InternetFunction; null: the library lacks it
    int32_t readThrough;  // 1: read through once, what was read kept in `kept`
    HINTERNET online;     // the read-through's session, or null
    HINTERNET server;     // its connection to an http or https server, or null
    HANDLE kept;          // the body from its start, as far as keptBytes; INVALID_HANDLE_VALUE: none
    int32_t keptBytes;    // bytes of the body in `kept`
    int32_t fetched;      // bytes of the body read, from the server or the cache entry
    int32_t libraryKeeps; // 1: the library keeps the body in a file of its own, so `kept` holds its start only
    int64_t size;         // the body's size once known; -1 while unknown
    int32_t ended;        // 1 once the resource has given its last byte, or has none left to give
    int32_t refused;      // 1 once a server's answer refused the name
    uint32_t refusal;     // that answer's status
};

namespace {

// The library is loaded by name at run time; its header only lends the
// exact types of the functions looked up.
using CombineUrlFn = decltype(&InternetCombineUrlW);
using OpenFn = decltype(&InternetOpenW);
using OpenUrlFn = decltype(&InternetOpenUrlW);
using ReadFileFn = decltype(&InternetReadFile);
using SetFilePointerFn = decltype(&InternetSetFilePointer);
using CloseHandleFn = decltype(&InternetCloseHandle);
using QueryInfoFn = decltype(&HttpQueryInfoW);
using CacheEntryInfoFn = decltype(&GetUrlCacheEntryInfoW);
using CrackUrlFn = decltype(&InternetCrackUrlW);
using ConnectFn = decltype(&InternetConnectW);
using OpenRequestFn = decltype(&HttpOpenRequestW);
using SendRequestFn = decltype(&HttpSendRequestW);
using SetOptionFn = decltype(&InternetSetOptionW);
using QueryOptionFn = decltype(&InternetQueryOptionW);

// In the order of InternetFunction.
constexpr const char* INTERNET_FUNCTION_NAMES[] = {
    "InternetCombineUrlW", "InternetOpenW",         "InternetOpenUrlW", "InternetReadFile", "InternetSetFilePointer",
    "InternetCloseHandle", "HttpQueryInfoW",        "GetUrlCacheEntryInfoW", "InternetCrackUrlW", "InternetConnectW",
    "HttpOpenRequestW",    "HttpSendRequestW",      "InternetSetOptionW",    "InternetQueryOptionW",
};
static_assert(std::size(INTERNET_FUNCTION_NAMES) == INTERNET_FUNCTIONS, "a name for every function");

constexpr int32_t URL_FAILED = -1;  // what a failed read or seek of a URL stream gives

constexpr wchar_t INTERNET_LIBRARY[] = L"WININET";
constexpr wchar_t INTERNET_AGENT[] = L"KivFile";

// One unit more than is offered to the library, so that the combined URL
// ends in a NUL even if the library fills every unit it was given.
constexpr int32_t COMBINED_URL_UNITS = 1024;
constexpr DWORD COMBINED_URL_OFFERED = COMBINED_URL_UNITS - 1;
static_assert(COMBINED_URL_UNITS <= STREAM_NAME_UNITS, "a stream's name holds any combined URL");

constexpr DWORD CACHE_FILL_PIECE = 32000;  // bytes read at a time to fill the cache
constexpr uint32_t SKIP_PIECE = 8192;      // bytes read at a time to move a stream by reading
// What a stream read through keeps of the body itself when the library
// keeps the whole body in a file of its own: room for the header reads and
// rewinds of an open, so that a whole read writes the body only once.
constexpr int32_t KEPT_START_BYTES = 64 * 1024;

constexpr const wchar_t* INTERNET_SCHEMES[] = {L"http:", L"https:", L"ftp:"};
constexpr const wchar_t* HTTP_SCHEMES[] = {L"http:", L"https:"};
constexpr wchar_t FORWARD_ONLY_SCHEME[] = L"ftp:";

constexpr DWORD STATUS_QUERY = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;
constexpr size_t LENGTH_DIGITS = 20;  // the most digits of an answer's length that are read
constexpr DWORD STATUS_NOT_MODIFIED = 304;

// Room for the one request header a read-through sends, a cache entry's
// validator.
constexpr size_t REQUEST_HEADER_UNITS = 512;
// Room for a cache entry's record with its names and headers; an entry
// that needs more is served the library's own way.
constexpr DWORD CACHE_ENTRY_BYTES = 8192;
// The server's name and the path of a URL, each at most a combined URL.
constexpr DWORD URL_PART_UNITS = COMBINED_URL_UNITS;

// Every wait on a server: connecting, sending, and each receive.
constexpr DWORD WAIT_OPTIONS[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                  INTERNET_OPTION_RECEIVE_TIMEOUT};

// Set once the library could not be loaded; from then on no name of this
// process is tried as a URL. Every writer writes 1, so no lock is needed.
int32_t inetUnusable = 0;

template <size_t N>
bool BeginsWithOneOf(const wchar_t* text, const wchar_t* const (&schemes)[N]) {
    return std::any_of(std::begin(schemes), std::end(schemes),
                       [text](const wchar_t* scheme) { return BeginsWithAscii(text, scheme); });
}

template <typename Fn>
Fn Function(const StreamObject* object, InternetFunction function) {
    // Through void*: FARPROC has no arguments, and a direct cast to another
    // function type draws a warning although the address is what we want.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(object->urlRecord->functions[function]));
}

// Loads the library for the stream with its record and looks up every
// function the backend calls. False when the library cannot be loaded, or
// no record can be had for it, which leaves nothing held.
bool LoadInternetLibrary(StreamObject* object) {
    // A missing library must not put up the system's error box in the
    // host's process. The mode is this thread's own: a host may open
    // streams on several threads at once, and the process's mode, set and
    // put back by each of them, could be left as one of them set it.
    DWORD previousMode = 0;
    (void)SetThreadErrorMode(SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE library = LoadLibraryW(INTERNET_LIBRARY);
    (void)SetThreadErrorMode(previousMode, nullptr);
    if (library == nullptr) {
        inetUnusable = 1;
        return false;
    }
    auto* record = static_cast<UrlRecord*>(LocalAlloc(LPTR, sizeof(UrlRecord)));
    if (record == nullptr) {
        (void)FreeLibrary(library);
        return false;
    }
    for (int function = 0; function < INTERNET_FUNCTIONS; ++function) {
        record->functions[function] = GetProcAddress(library, INTERNET_FUNCTION_NAMES[function]);
    }
    record->kept = INVALID_HANDLE_VALUE;
    record->size = -1;
    object->inetLibrary = library;
    object->urlRecord = record;
    return true;
}

HINTERNET* UrlHandle(StreamObject* object) { return reinterpret_cast<HINTERNET*>(&object->url); }

void CloseInternetHandle(const StreamObject* object, HINTERNET* handle) {
    auto closeHandle = Function<CloseHandleFn>(object, FN_CLOSE_HANDLE);
    if (*handle != nullptr && closeHandle != nullptr) (void)closeHandle(*handle);
    *handle = nullptr;
}

HINTERNET OpenResource(OpenUrlFn openUrl, HINTERNET session, const wchar_t* url) {
    return openUrl(session, url, nullptr, 0, 0, 0);
}

// The status of an opened http or https resource into *status; false when
// the library cannot tell (HttpQueryInfoW missing or failing) or the
// resource is no http one.
bool StatusOf(const StreamObject* object, HINTERNET resource, const wchar_t* url, uint32_t* status) {
    if (!BeginsWithOneOf(url, HTTP_SCHEMES)) return false;
    auto queryInfo = Function<QueryInfoFn>(object, FN_QUERY_INFO);
    if (queryInfo == nullptr) return false;
    DWORD answer = 0;
    DWORD length = sizeof answer;
    if (!queryInfo(resource, STATUS_QUERY, &answer, &length, nullptr)) return false;
    *status = answer;
    return true;
}

// What the server's answer makes of an opened resource: true when it
// brings the document. When the library cannot tell, the resource is taken
// as the document, as an ftp resource, which has no status, always is: an
// answer that cannot be read is no proof of a failure. A refusal is kept
// for the host to ask about.
bool BringsDocument(const StreamObject* object, HINTERNET resource, const wchar_t* url, uint32_t* status) {
    return !StatusOf(object, resource, url, status) || ResultOfHttpStatus(*status) == 0;
}

bool Answered(StreamObject* object, HINTERNET resource, const wchar_t* url) {
    uint32_t status = 0;
    if (BringsDocument(object, resource, url, &status)) return true;
    object->urlRecord->refused = 1;
    object->urlRecord->refusal = status;
    return false;
}

// Reads the resource to its end through an online session, which is what
// leaves it in the cache; the bytes themselves are dropped. An answer that
// is not a success is not read at all, so that the server's page about the
// failure is never put in the cache for a later open to take as the
// document. Every function the fill needs is looked up before the session
// opens, so that the session is closed on every way out.
// True when the resource opened online, with *document set to whether its
// answer brought the document (and so was read through); false when the
// fill could not be made.
bool FillCache(StreamObject* object, OpenFn open, OpenUrlFn openUrl, const wchar_t* url, bool* document) {
    auto readFile = Function<ReadFileFn>(object, FN_READ_FILE);
    auto closeHandle = Function<CloseHandleFn>(object, FN_CLOSE_HANDLE);
    if (readFile == nullptr || closeHandle == nullptr) return false;

    HINTERNET online = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (online == nullptr) return false;
    HINTERNET resource = OpenResource(openUrl, online, url);
    if (resource != nullptr) {
        *document = Answered(object, resource, url);
        if (*document) {
            unsigned char piece[CACHE_FILL_PIECE];
            for (;;) {
                DWORD got = 0;
                if (!readFile(resource, piece, CACHE_FILL_PIECE, &got) || got == 0) break;
            }
        }
        (void)closeHandle(resource);
    }
    (void)closeHandle(online);
    return resource != nullptr;
}

// The server refused the name: the resource is closed unread and the name
// goes on as a local file, the status kept for ReleaseUrl.
int32_t Refused(StreamObject* object) {
    CloseInternetHandle(object, UrlHandle(object));
    return URL_NOT_TAKEN;
}

// ---- Read through once ------------------------------------------------

// The answer's length, or -1 when it gives none.
int64_t LengthOf(const StreamObject* object, HINTERNET resource, const wchar_t* url) {
    if (!BeginsWithOneOf(url, HTTP_SCHEMES)) return -1;
    auto queryInfo = Function<QueryInfoFn>(object, FN_QUERY_INFO);
    if (queryInfo == nullptr) return -1;
    // As text: the library's number is 32 bits wide, and a length past
    // 4 GiB cut to its low bits would pass for a short document.
    wchar_t text[LENGTH_DIGITS + 1];
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (!queryInfo(resource, HTTP_QUERY_CONTENT_LENGTH, text, &bytes, nullptr)) return -1;
    text[bytes / sizeof(wchar_t)] = L'\0';
    int64_t length = 0;
    const wchar_t* digit = text;
    for (; *digit >= L'0' && *digit <= L'9'; ++digit) {
        length = length * 10 + (*digit - L'0');
        // Past every position: as good as any larger length.
        if (length > INT32_MAX) length = static_cast<int64_t>(INT32_MAX) + 1;
    }
    return digit != text && *digit == L'\0' ? length : -1;
}

// A temporary file of the stream's own for the bytes it has read, gone with
// its handle.
HANDLE NewKeptFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    DWORD units = GetTempPathW(MAX_PATH + 1, folder);
    if (units == 0 || units > MAX_PATH) return INVALID_HANDLE_VALUE;
    if (GetTempFileNameW(folder, L"kiv", 0, path) == 0) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) (void)DeleteFileW(path);
    return file;
}

// Bounds every wait of the handle and of what is opened under it.
void BoundWaits(const StreamObject* object, HINTERNET handle) {
    auto setOption = Function<SetOptionFn>(object, FN_SET_OPTION);
    if (setOption == nullptr) return;
    DWORD wait = URL_WAIT_MS;
    // A library that refuses an option waits its own way; nothing else to do.
    for (DWORD option : WAIT_OPTIONS) (void)setOption(handle, option, &wait, sizeof wait);
}

// The validator of a cache entry as a request header ("If-None-Match: ..."
// for an ETag, else "If-Modified-Since: ..."), from the answer's headers
// that the entry keeps. False when the entry keeps neither.
bool ValidatorHeader(const wchar_t* headers, DWORD units, wchar_t* out, size_t room) {
    struct Row {
        const wchar_t* answer;   // the answer's header, with its colon, in small letters
        const wchar_t* request;  // the request's header that sends it back
    };
    constexpr Row ROWS[] = {{L"etag:", L"If-None-Match: "}, {L"last-modified:", L"If-Modified-Since: "}};
    for (const Row& row : ROWS) {
        const size_t nameUnits = wcslen(row.answer);
        for (DWORD at = 0; at + nameUnits <= units; ++at) {
            if ((at != 0 && headers[at - 1] != L'\n') || !BeginsWithAscii(headers + at, row.answer)) continue;
            DWORD from = at + static_cast<DWORD>(nameUnits);
            while (from < units && headers[from] == L' ') ++from;
            DWORD to = from;
            while (to < units && headers[to] != L'\r' && headers[to] != L'\n' && headers[to] != L'\0') ++to;
            if (to == from) continue;
            const size_t requestUnits = wcslen(row.request);
            if (requestUnits + (to - from) + 3 > room) return false;
            wmemcpy(out, row.request, requestUnits);
            wmemcpy(out + requestUnits, headers + from, to - from);
            wmemcpy(out + requestUnits + (to - from), L"\r\n", 3);
            return true;
        }
    }
    return false;
}

// Opens the resource for reading through, with the extra request headers,
// in a session of its own whose waits are bounded. The http request goes
// through a connection of its own so that its waits are bounded before it
// is sent. Gives the resource, or null.
HINTERNET OpenReadThrough(StreamObject* object, const wchar_t* url, const wchar_t* extraHeaders) {
    UrlRecord* record = object->urlRecord;
    auto open = Function<OpenFn>(object, FN_OPEN);
    if (open == nullptr) return nullptr;
    record->online = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (record->online == nullptr) return nullptr;
    BoundWaits(object, record->online);

    if (!BeginsWithOneOf(url, HTTP_SCHEMES)) {
        auto openUrl = Function<OpenUrlFn>(object, FN_OPEN_URL);
        return openUrl != nullptr ? OpenResource(openUrl, record->online, url) : nullptr;
    }
    auto crackUrl = Function<CrackUrlFn>(object, FN_CRACK_URL);
    auto connect = Function<ConnectFn>(object, FN_CONNECT);
    auto openRequest = Function<OpenRequestFn>(object, FN_OPEN_REQUEST);
    auto sendRequest = Function<SendRequestFn>(object, FN_SEND_REQUEST);
    if (crackUrl == nullptr || connect == nullptr || openRequest == nullptr || sendRequest == nullptr) return nullptr;

    wchar_t host[URL_PART_UNITS];
    wchar_t path[URL_PART_UNITS];
    wchar_t user[URL_PART_UNITS];
    wchar_t password[URL_PART_UNITS];
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = URL_PART_UNITS;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = URL_PART_UNITS;
    parts.lpszUserName = user;
    parts.dwUserNameLength = URL_PART_UNITS;
    parts.lpszPassword = password;
    parts.dwPasswordLength = URL_PART_UNITS;
    wchar_t extra[URL_PART_UNITS];
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = URL_PART_UNITS;
    if (!crackUrl(url, 0, 0, &parts)) return nullptr;
    // The query goes with the path; a path and query that do not fit
    // together are no URL this stream can ask for.
    if (wcslen(path) + wcslen(extra) >= URL_PART_UNITS) return nullptr;
    wcscat(path, extra);

    record->server = connect(record->online, host, parts.nPort, user[0] != L'\0' ? user : nullptr,
                             password[0] != L'\0' ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (record->server == nullptr) return nullptr;
    BoundWaits(object, record->server);
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0;
    HINTERNET request = openRequest(record->server, L"GET", path, nullptr, nullptr, nullptr, flags, 0);
    if (request == nullptr) return nullptr;
    if (!sendRequest(request, extraHeaders, extraHeaders != nullptr ? static_cast<DWORD>(-1) : 0, nullptr, 0)) {
        CloseInternetHandle(object, &request);
        return nullptr;
    }
    return request;
}

// Serves the stream from the cache entry's file, which holds the whole
// resource. False when the file cannot be opened.
bool KeepCacheFile(StreamObject* object, const wchar_t* path) {
    UrlRecord* record = object->urlRecord;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > INT32_MAX) {
        (void)CloseHandle(file);
        return false;
    }
    record->kept = file;
    record->keptBytes = static_cast<int32_t>(size.QuadPart);
    record->fetched = record->keptBytes;
    record->size = size.QuadPart;
    record->ended = 1;
    return true;
}

// The file in which the library keeps the body of the stream's resource,
// into path (MAX_PATH + 1 units); false when it names none.
bool LibraryDataFile(const StreamObject* object, wchar_t* path) {
    auto queryOption = Function<QueryOptionFn>(object, FN_QUERY_OPTION);
    if (queryOption == nullptr) return false;
    DWORD bytes = (MAX_PATH + 1) * sizeof(wchar_t);
    if (!queryOption(object->url, INTERNET_OPTION_DATAFILE_NAME, path, &bytes) || path[0] == L'\0') return false;
    path[MAX_PATH] = L'\0';
    return true;
}

enum class ReadThrough {
    NOT_CHOSEN,  // the library is asked the interface's way
    OPEN,        // the stream is open
    NOT_TAKEN,   // the name is no URL that opened
};

// The way of a library that can say what its cache holds. A resource the
// cache lacks is read through once; one the cache holds with a validator
// is asked again only if it changed, and read from the entry if not. A
// resource cached without a validator, and a library that cannot say, go
// the interface's way.
ReadThrough OpenReadingThrough(StreamObject* object, const wchar_t* url) {
    UrlRecord* record = object->urlRecord;
    auto entryInfo = Function<CacheEntryInfoFn>(object, FN_CACHE_ENTRY_INFO);
    if (entryInfo == nullptr) return ReadThrough::NOT_CHOSEN;
    alignas(INTERNET_CACHE_ENTRY_INFOW) unsigned char entryBytes[CACHE_ENTRY_BYTES];
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(entryBytes);
    DWORD entrySize = sizeof entryBytes;
    wchar_t validator[REQUEST_HEADER_UNITS] = {};
    bool cached = false;
    if (entryInfo(url, entry, &entrySize)) {
        cached = entry->lpszLocalFileName != nullptr && entry->lpHeaderInfo != nullptr &&
                 ValidatorHeader(entry->lpHeaderInfo, entry->dwHeaderInfoSize, validator,
                                 REQUEST_HEADER_UNITS);
        if (!cached) return ReadThrough::NOT_CHOSEN;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return ReadThrough::NOT_CHOSEN;
    }

    HINTERNET resource = OpenReadThrough(object, url, cached ? validator : nullptr);
    if (resource == nullptr) return ReadThrough::NOT_TAKEN;
    object->url = resource;
    uint32_t status = 0;
    if (cached && StatusOf(object, resource, url, &status) && status == STATUS_NOT_MODIFIED) {
        CloseInternetHandle(object, UrlHandle(object));
        if (KeepCacheFile(object, entry->lpszLocalFileName)) {
            record->readThrough = 1;
            return ReadThrough::OPEN;
        }
        // The entry's file went between the look and the open: the
        // document is read through after all.
        CloseInternetHandle(object, &record->server);
        CloseInternetHandle(object, &record->online);
        resource = OpenReadThrough(object, url, nullptr);
        if (resource == nullptr) return ReadThrough::NOT_TAKEN;
        object->url = resource;
    }
    if (!Answered(object, resource, url)) {
        (void)Refused(object);
        return ReadThrough::NOT_TAKEN;
    }
    record->kept = NewKeptFile();
    if (record->kept == INVALID_HANDLE_VALUE) return ReadThrough::NOT_TAKEN;
    wchar_t dataFile[MAX_PATH + 1];
    record->libraryKeeps = LibraryDataFile(object, dataFile) ? 1 : 0;
    record->size = LengthOf(object, resource, url);
    record->readThrough = 1;
    return ReadThrough::OPEN;
}

// Writes bytes that came from the server at the end of what is kept; past
// the body's start when the library keeps the body itself, nothing.
bool Keep(UrlRecord* record, const void* bytes, DWORD count) {
    // Counted first: the bytes have left the server whether or not they can
    // be kept, and a later read must not take the next ones for them.
    record->fetched += static_cast<int32_t>(count);
    if (record->libraryKeeps == 1 && record->keptBytes >= KEPT_START_BYTES) return true;
    LARGE_INTEGER at = {};
    at.QuadPart = record->keptBytes;
    DWORD written = 0;
    if (!SetFilePointerEx(record->kept, at, nullptr, FILE_BEGIN) ||
        !WriteFile(record->kept, bytes, count, &written, nullptr) || written != count) {
        return false;
    }
    record->keptBytes += static_cast<int32_t>(count);
    return true;
}

// Reads from the server into the buffer and keeps what came; the resource
// has ended when it gives nothing. -1 on a failure (of the server or of
// the kept file).
int32_t ReadFromServer(StreamObject* object, unsigned char* buffer, DWORD count) {
    UrlRecord* record = object->urlRecord;
    auto readFile = Function<ReadFileFn>(object, FN_READ_FILE);
    if (readFile == nullptr) return URL_FAILED;
    DWORD got = 0;
    if (!readFile(object->url, buffer, count, &got)) return URL_FAILED;
    if (got == 0) {
        record->ended = 1;
        return 0;
    }
    if (!Keep(record, buffer, got)) return URL_FAILED;
    return static_cast<int32_t>(got);
}

// Reads on from the server until what was read reaches the target or the
// resource ends. False on a failure.
bool KeepUpTo(StreamObject* object, int64_t target) {
    UrlRecord* record = object->urlRecord;
    unsigned char piece[SKIP_PIECE];
    while (record->fetched < target && record->ended == 0) {
        int64_t room = std::min<int64_t>(target, INT32_MAX) - record->fetched;
        if (room <= 0) return true;
        if (ReadFromServer(object, piece, static_cast<DWORD>(std::min<int64_t>(room, SKIP_PIECE))) < 0) return false;
    }
    return true;
}

// Reads the body to its end, then serves the stream from the library's own
// file of it, which holds what was read; false when that cannot be had or
// holds other bytes than were read.
bool KeepFromLibrary(StreamObject* object) {
    UrlRecord* record = object->urlRecord;
    if (!KeepUpTo(object, INT64_MAX) || record->ended == 0) return false;
    wchar_t path[MAX_PATH + 1];
    if (!LibraryDataFile(object, path)) return false;
    const UrlRecord before = *record;
    if (!KeepCacheFile(object, path)) return false;
    if (record->keptBytes != before.fetched) {
        (void)CloseHandle(record->kept);
        *record = before;
        return false;
    }
    (void)CloseHandle(before.kept);
    record->libraryKeeps = 0;
    return true;
}

int32_t ReadThroughRead(StreamObject* object, unsigned char* bytes, DWORD wanted) {
    UrlRecord* record = object->urlRecord;
    DWORD delivered = 0;
    while (delivered < wanted) {
        int32_t position = object->urlPosition;
        if (position < record->keptBytes) {
            LARGE_INTEGER at = {};
            at.QuadPart = position;
            DWORD piece = std::min<DWORD>(wanted - delivered, static_cast<DWORD>(record->keptBytes - position));
            DWORD got = 0;
            if (!SetFilePointerEx(record->kept, at, nullptr, FILE_BEGIN) ||
                !ReadFile(record->kept, bytes + delivered, piece, &got, nullptr) || got == 0) {
                return delivered != 0 ? static_cast<int32_t>(delivered) : URL_FAILED;
            }
            delivered += got;
            object->urlPosition += static_cast<int32_t>(got);
            continue;
        }
        if (position < record->fetched) {
            // Back behind what was read, past the start kept here: the rest
            // comes from the library's file once the body has been read.
            if (!KeepFromLibrary(object)) return delivered != 0 ? static_cast<int32_t>(delivered) : URL_FAILED;
            continue;
        }
        if (record->ended != 0) break;
        // A seek ahead of what was read: the bytes before the position come
        // first, so that what is kept stays the body from its start.
        if (!KeepUpTo(object, position)) return delivered != 0 ? static_cast<int32_t>(delivered) : URL_FAILED;
        if (record->fetched < position) break;
        int32_t got = ReadFromServer(object, bytes + delivered, wanted - delivered);
        if (got < 0) return delivered != 0 ? static_cast<int32_t>(delivered) : URL_FAILED;
        if (got == 0) break;
        delivered += static_cast<DWORD>(got);
        object->urlPosition += got;
    }
    return static_cast<int32_t>(delivered);
}

int32_t ReadThroughSeek(StreamObject* object, int32_t distance, int32_t method) {
    UrlRecord* record = object->urlRecord;
    int64_t target = distance;
    if (method == SEEK_FROM_CURRENT) target += object->urlPosition;
    if (method == SEEK_FROM_END) {
        if (record->size < 0) {
            if (!KeepUpTo(object, INT64_MAX)) return URL_FAILED;
            // Read to the end, or to the last position a stream can name,
            // where one more byte would say that the end lies beyond.
            if (record->ended == 0) {
                auto readFile = Function<ReadFileFn>(object, FN_READ_FILE);
                unsigned char probe = 0;
                DWORD got = 0;
                if (readFile == nullptr || !readFile(object->url, &probe, 1, &got)) return URL_FAILED;
                if (got != 0) return ERR_SEEK_FAILED;
                record->ended = 1;
            }
            record->size = record->fetched;
        }
        target += record->size;
    }
    if (target < 0) target = 0;
    if (record->size >= 0) {
        target = std::min(target, record->size);
    } else if (target > record->fetched) {
        if (!KeepUpTo(object, target)) return URL_FAILED;
        target = std::min<int64_t>(target, record->fetched);
    }
    // A position past 0x7FFFFFFF is one that no stream position names.
    if (target > INT32_MAX) return ERR_SEEK_FAILED;
    object->urlPosition = static_cast<int32_t>(target);
    return object->urlPosition;
}

// Whether the library has no byte left to give where the stream stands. A
// byte that does come is lost to the stream, which is then past every
// position it can name anyway.
bool NothingMore(StreamObject* object, ReadFileFn readFile) {
    unsigned char probe = 0;
    DWORD got = 0;
    return readFile(object->url, &probe, 1, &got) && got == 0;
}

// Closes the resource and opens the stream's URL again at its start. When
// the library lacks a function for it nothing happens; when the open fails,
// or the server now answers with a failure, whose page is not the
// document, the stream no longer holds a URL.
void ReopenUrl(StreamObject* object) {
    auto closeHandle = Function<CloseHandleFn>(object, FN_CLOSE_HANDLE);
    auto openUrl = Function<OpenUrlFn>(object, FN_OPEN_URL);
    if (closeHandle == nullptr || openUrl == nullptr || object->url == nullptr) return;
    (void)closeHandle(object->url);
    object->url = OpenResource(openUrl, object->session, object->name);
    object->urlPosition = 0;
    uint32_t status = 0;
    if (object->url != nullptr && !BringsDocument(object, object->url, object->name, &status)) {
        (void)closeHandle(object->url);
        object->url = nullptr;
    }
}

// Asks for count bytes, SKIP_PIECE at a time, whatever arrives: the position
// follows the bytes that came.
void Skip(StreamObject* object, uint32_t count, unsigned char* scratch) {
    while (count != 0) {
        uint32_t piece = std::min(count, SKIP_PIECE);
        (void)UrlRead(object, scratch, static_cast<int32_t>(piece));
        count -= piece;
    }
}

// Going back: open the resource again and read forward to the target. A
// target before the start stays at 0.
int32_t Rewind(StreamObject* object, int64_t target, unsigned char* scratch) {
    ReopenUrl(object);
    if (object->url == nullptr) return URL_FAILED;
    if (target > 0) Skip(object, static_cast<uint32_t>(target), scratch);
    return object->urlPosition;
}

// Reads SKIP_PIECE bytes at a time until a read delivers less: the end, and
// the size. A read cut short at the last position a stream can name says
// nothing of the end, so one more read asks. A resource that goes on from
// there has no size that fits: the seek fails rather than take a part for
// the whole, and the stream goes back to its start, where it knows where it
// stands.
int32_t ReadToEnd(StreamObject* object, unsigned char* scratch) {
    int32_t got = 0;
    do {
        got = UrlRead(object, scratch, static_cast<int32_t>(SKIP_PIECE));
    } while (got == static_cast<int32_t>(SKIP_PIECE));
    if (object->urlPosition == INT32_MAX && got > 0) got = UrlRead(object, scratch, 1);
    if (object->urlPosition == INT32_MAX && got != 0) {
        ReopenUrl(object);
        return ERR_SEEK_FAILED;
    }
    return object->urlPosition;
}

// Reads forward to the target, stopping early at the end of the resource.
int32_t ReadForwardTo(StreamObject* object, int64_t target, unsigned char* scratch) {
    while (object->urlPosition < target) {
        int64_t piece = std::min<int64_t>(target - object->urlPosition, SKIP_PIECE);
        if (UrlRead(object, scratch, static_cast<int32_t>(piece)) <= 0) break;
    }
    return object->urlPosition;
}

// Whether the target lies before the start as far as the stream knows; the
// end of a resource that the library positions is not known to it.
bool BeforeTheStart(const StreamObject* object, int32_t distance, int32_t method) {
    if (method == SEEK_FROM_END) return false;
    const int64_t origin = method == SEEK_FROM_CURRENT ? object->urlPosition : 0;
    return origin + distance < 0;
}

// Targets are worked out in 64 bits: a size plus a large distance must not
// wrap round to a position before the start.
int32_t SeekForwardOnly(StreamObject* object, int32_t distance, int32_t method) {
    unsigned char scratch[SKIP_PIECE];
    const int64_t position = object->urlPosition;
    int64_t target = distance;
    if (method == SEEK_FROM_END && object->urlSize != 0) {
        target = static_cast<int64_t>(object->urlSize) + distance;
        method = SEEK_FROM_START;
    }

    if (method == SEEK_FROM_CURRENT) {
        if (distance == 0) return object->urlPosition;
        if (distance > 0) {
            Skip(object, static_cast<uint32_t>(distance), scratch);
            return object->urlPosition;
        }
        return Rewind(object, position + distance, scratch);
    }
    if (method == SEEK_FROM_END) {
        // The end is not known yet: find it by reading there. A seek beyond
        // the end stops at it.
        int32_t end = ReadToEnd(object, scratch);
        if (end < 0) return end;
        object->urlSize = end;
        if (distance >= 0) return object->urlPosition;
        return Rewind(object, static_cast<int64_t>(object->urlSize) + distance, scratch);
    }
    if (target == position) return object->urlPosition;
    if (target > position) return ReadForwardTo(object, target, scratch);
    return Rewind(object, target, scratch);
}

}  // namespace

int32_t TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation) {
    const wchar_t* base = baseLocation != nullptr ? baseLocation : L"";
    if (inetUnusable == 0 && (base[0] != L'\0' || BeginsWithOneOf(name, INTERNET_SCHEMES))) {
        (void)LoadInternetLibrary(object);
    }
    if (object->inetLibrary == nullptr) return URL_NOT_TAKEN;

    wchar_t combined[COMBINED_URL_UNITS];
    DWORD length = COMBINED_URL_OFFERED;
    auto combine = Function<CombineUrlFn>(object, FN_COMBINE_URL);
    if (combine == nullptr || !combine(base, name, combined, &length, 0)) return URL_NOT_TAKEN;
    combined[COMBINED_URL_OFFERED] = L'\0';
    // A base location never turns a local name into a URL: the local file
    // opens under the name as given, not the combined one.
    if (!BeginsWithOneOf(combined, INTERNET_SCHEMES)) return URL_NOT_TAKEN;

    auto open = Function<OpenFn>(object, FN_OPEN);
    if (open == nullptr) return URL_NOT_TAKEN;
    object->session = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_OFFLINE);
    if (object->session == nullptr) return URL_NOT_TAKEN;

    ReadThrough readThrough = OpenReadingThrough(object, combined);
    if (readThrough == ReadThrough::NOT_TAKEN) return URL_NOT_TAKEN;
    if (readThrough == ReadThrough::NOT_CHOSEN) {
        auto openUrl = Function<OpenUrlFn>(object, FN_OPEN_URL);
        if (openUrl == nullptr) return URL_NOT_TAKEN;
        object->url = OpenResource(openUrl, object->session, combined);
        if (object->url == nullptr) {
            bool document = false;
            if (!FillCache(object, open, openUrl, combined, &document)) return URL_NOT_TAKEN;
            if (!document) return URL_NOT_TAKEN;
            object->url = OpenResource(openUrl, object->session, combined);
            if (object->url == nullptr) return URL_NOT_TAKEN;
        }
        if (!Answered(object, object->url, combined)) return Refused(object);
        if (BeginsWithAscii(combined, FORWARD_ONLY_SCHEME)) {
            object->forwardOnly = 1;
            object->urlPosition = 0;
            object->urlSize = 0;
        }
    }
    // Cannot fail: the name field holds any combined URL (static_assert above).
    (void)KeepStreamName(object, combined);
    object->backend = &URL_BACKEND;
    return HandleOfStream(object);
}

void ReleaseUrl(StreamObject* object) {
    UrlRecord* record = object->urlRecord;
    if (record == nullptr) return;
    // Each handle before the one it was opened under.
    CloseInternetHandle(object, UrlHandle(object));
    CloseInternetHandle(object, reinterpret_cast<HINTERNET*>(&object->session));
    CloseInternetHandle(object, &record->server);
    CloseInternetHandle(object, &record->online);
    if (record->kept != INVALID_HANDLE_VALUE) (void)CloseHandle(record->kept);
    const bool refused = record->refused == 1;
    const uint32_t refusal = record->refusal;
    LocalFree(record);
    object->urlRecord = nullptr;
    (void)FreeLibrary(object->inetLibrary);
    object->inetLibrary = nullptr;
    // Last, so that nothing released before can change it.
    if (refused) SetLastError(URL_STATUS_LAST_ERROR_BASE + refusal);
}

int32_t UrlRead(StreamObject* object, void* buffer, int32_t count) {
    auto readFile = Function<ReadFileFn>(object, FN_READ_FILE);
    if (readFile == nullptr) return URL_FAILED;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Positions are 32-bit, as everywhere in the stream layer: no read
    // carries the stream past the last one. A read there gives 0 only at
    // the real end, and fails otherwise, so that no reader takes that point
    // for the end of a longer resource.
    const DWORD room = static_cast<DWORD>(INT32_MAX - object->urlPosition);
    const DWORD wanted = std::min(static_cast<DWORD>(count), room);
    const UrlRecord* record = object->urlRecord;
    if (wanted == 0 && count != 0) {
        // A stream read through stands at the last position only where its
        // size says so, or where it has kept every byte before it, the
        // server standing there too.
        if (record->readThrough == 1 && record->size >= 0) {
            return record->size == object->urlPosition ? 0 : URL_FAILED;
        }
        if (record->readThrough == 1 && record->ended == 1) return 0;
        return NothingMore(object, readFile) ? 0 : URL_FAILED;
    }
    if (record->readThrough == 1) return ReadThroughRead(object, bytes, wanted);
    DWORD delivered = 0;
    // A short count means the end to every reader of a stream, but the
    // library hands out what has arrived so far (a piece of an ftp transfer,
    // say): ask again until the count is met or the resource really ends.
    while (delivered < wanted) {
        DWORD got = 0;
        if (!readFile(object->url, bytes + delivered, wanted - delivered, &got)) {
            if (delivered == 0) return URL_FAILED;
            break;
        }
        if (got == 0) break;
        delivered += got;
        object->urlPosition += static_cast<int32_t>(got);
    }
    return static_cast<int32_t>(delivered);
}

int32_t UrlWrite(StreamObject*, const void*, int32_t) {
    return ERR_ACCESS_DENIED;
}

int32_t UrlSeek(StreamObject* object, int32_t distance, int32_t method) {
    if (object->urlRecord->readThrough == 1) return ReadThroughSeek(object, distance, method);
    if (object->forwardOnly == 1) return SeekForwardOnly(object, distance, method);
    auto setFilePointer = Function<SetFilePointerFn>(object, FN_SET_FILE_POINTER);
    if (setFilePointer != nullptr) {
        DWORD libraryMethod = FILE_BEGIN;
        if (method == SEEK_FROM_CURRENT) libraryMethod = FILE_CURRENT;
        if (method == SEEK_FROM_END) libraryMethod = FILE_END;
        DWORD position = setFilePointer(object->url, distance, nullptr, libraryMethod, 0);
        if (position != INVALID_SET_FILE_POINTER) {
            // A position past 0x7FFFFFFF is one that no stream position names.
            if (position > static_cast<DWORD>(INT32_MAX)) return ERR_SEEK_FAILED;
            object->urlPosition = static_cast<int32_t>(position);
            return object->urlPosition;
        }
        // Every library refuses a target before the start: that failure is
        // the seek's own, not the library's inability.
        if (BeforeTheStart(object, distance, method)) return URL_FAILED;
    }
    // The library cannot position this resource: Windows' cannot find the
    // end of an answer that gives no length. From now on the stream
    // positions itself by reading, as an ftp stream does; the position it
    // needs has followed every read and seek so far.
    object->forwardOnly = 1;
    return SeekForwardOnly(object, distance, method);
}

namespace {

// A stream whose resource could not be opened again holds nothing; one
// read through holds what it kept, also once its resource is closed.
bool HoldsUrl(const StreamObject* object) {
    return object->url != nullptr || object->urlRecord->readThrough == 1;
}

int32_t CloseUrl(StreamObject* object) {
    ReleaseStream(object);
    return 0;
}

}  // namespace

const StreamBackend URL_BACKEND = {&CloseUrl, &UrlWrite, &UrlRead, &UrlSeek, &HoldsUrl, false};
