// The URL backend. A resource is always read from the system's Internet
// cache through an offline session; one that the cache lacks is first read
// in full through an online session, which leaves it there. An http or
// https answer that is not a success carries the server's page about the
// failure, never the document. A resource that the library cannot position
// (ftp always, http and https under some libraries, Wine's among them) is
// positioned by reading forward and, to go back, by opening it again.
#include "url_stream.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "../host/proc_address.h"
#include "../include/zorazuz.h"
#include "ascii_prefix.h"
#include "http_status.h"
#include "io_funcs.h"
#include "stream_backend.h"
#include "stream_object.h"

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

constexpr const wchar_t* INTERNET_SCHEMES[] = {L"http:", L"https:", L"ftp:"};
constexpr const wchar_t* HTTP_SCHEMES[] = {L"http:", L"https:"};
constexpr wchar_t FORWARD_ONLY_SCHEME[] = L"ftp:";

constexpr DWORD STATUS_QUERY = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;

// Set once the library could not be loaded; from then on no name of this
// process is tried as a URL. Every writer writes 1, so no lock is needed.
int32_t inetUnusable = 0;

template <size_t N>
bool BeginsWithOneOf(const wchar_t* text, const wchar_t* const (&schemes)[N]) {
    return std::any_of(std::begin(schemes), std::end(schemes),
                       [text](const wchar_t* scheme) { return BeginsWithAscii(text, scheme); });
}

template <typename Fn>
Fn Function(const StreamObject* object, const char* name) {
    return ProcAddress<Fn>(object->inetLibrary, name);
}

ReadFileFn ReadFileOf(StreamObject* object) {
    if (object->readFileFn == nullptr) object->readFileFn = GetProcAddress(object->inetLibrary, "InternetReadFile");
    return reinterpret_cast<ReadFileFn>(reinterpret_cast<void*>(object->readFileFn));
}

SetFilePointerFn SetFilePointerOf(StreamObject* object) {
    if (object->setFilePointerFn == nullptr) {
        object->setFilePointerFn = GetProcAddress(object->inetLibrary, "InternetSetFilePointer");
    }
    return reinterpret_cast<SetFilePointerFn>(reinterpret_cast<void*>(object->setFilePointerFn));
}

HINTERNET OpenResource(OpenUrlFn openUrl, HINTERNET session, const wchar_t* url) {
    return openUrl(session, url, nullptr, 0, 0, 0);
}

// What the server's answer makes of an opened http or https resource
// (ResultOfHttpStatus): 0 when it brings the document. When the library
// cannot tell (HttpQueryInfoW missing or failing), the resource is taken as
// the document, as an ftp resource, which has no status, always is: an
// answer that cannot be read is no proof of a failure.
int32_t AnswerOf(const StreamObject* object, HINTERNET resource, const wchar_t* url) {
    if (!BeginsWithOneOf(url, HTTP_SCHEMES)) return 0;
    auto queryInfo = Function<QueryInfoFn>(object, "HttpQueryInfoW");
    if (queryInfo == nullptr) return 0;
    DWORD status = 0;
    DWORD length = sizeof status;
    if (!queryInfo(resource, STATUS_QUERY, &status, &length, nullptr)) return 0;
    return ResultOfHttpStatus(status);
}

// Reads the resource to its end through an online session, which is what
// leaves it in the cache; the bytes themselves are dropped. An answer that
// is not a success is not read at all, so that the server's page about the
// failure is never put in the cache for a later open to take as the
// document. Every function the fill needs is looked up before the session
// opens, so that the session is closed on every way out.
// True when the resource opened online, with *answer set to what its answer
// makes of it (0: read through); false when the fill could not be made.
bool FillCache(StreamObject* object, OpenFn open, OpenUrlFn openUrl, const wchar_t* url, int32_t* answer) {
    ReadFileFn readFile = ReadFileOf(object);
    auto closeHandle = Function<CloseHandleFn>(object, "InternetCloseHandle");
    if (readFile == nullptr || closeHandle == nullptr) return false;

    HINTERNET online = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (online == nullptr) return false;
    HINTERNET resource = OpenResource(openUrl, online, url);
    if (resource != nullptr) {
        *answer = AnswerOf(object, resource, url);
        if (*answer == 0) {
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

// The server answered, so the name is no local file: the open fails with
// the answer's code, and the object goes with all that it holds.
int32_t RefuseAnswer(StreamObject* object, int32_t answer) {
    ReleaseStream(object);
    return answer;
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
    auto closeHandle = Function<CloseHandleFn>(object, "InternetCloseHandle");
    auto openUrl = Function<OpenUrlFn>(object, "InternetOpenUrlW");
    if (closeHandle == nullptr || openUrl == nullptr || object->url == nullptr) return;
    (void)closeHandle(object->url);
    object->url = OpenResource(openUrl, object->session, object->name);
    object->urlPosition = 0;
    if (object->url != nullptr && AnswerOf(object, object->url, object->name) != 0) {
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
        // A missing library must not put up the system's error box in the
        // host's process. The mode is this thread's own: a host may open
        // streams on several threads at once, and the process's mode, set
        // and put back by each of them, could be left as one of them set it.
        DWORD previousMode = 0;
        (void)SetThreadErrorMode(SEM_NOOPENFILEERRORBOX, &previousMode);
        object->inetLibrary = LoadLibraryW(INTERNET_LIBRARY);
        (void)SetThreadErrorMode(previousMode, nullptr);
        if (object->inetLibrary == nullptr) inetUnusable = 1;
    }
    if (object->inetLibrary == nullptr) return URL_NOT_TAKEN;

    wchar_t combined[COMBINED_URL_UNITS];
    DWORD length = COMBINED_URL_OFFERED;
    auto combine = Function<CombineUrlFn>(object, "InternetCombineUrlW");
    if (combine == nullptr || !combine(base, name, combined, &length, 0)) return URL_NOT_TAKEN;
    combined[COMBINED_URL_OFFERED] = L'\0';
    // A base location never turns a local name into a URL: the local file
    // opens under the name as given, not the combined one.
    if (!BeginsWithOneOf(combined, INTERNET_SCHEMES)) return URL_NOT_TAKEN;

    auto open = Function<OpenFn>(object, "InternetOpenW");
    if (open == nullptr) return URL_NOT_TAKEN;
    object->session = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_OFFLINE);
    if (object->session == nullptr) return URL_NOT_TAKEN;

    auto openUrl = Function<OpenUrlFn>(object, "InternetOpenUrlW");
    if (openUrl == nullptr) return URL_NOT_TAKEN;
    object->url = OpenResource(openUrl, object->session, combined);
    if (object->url == nullptr) {
        int32_t fillAnswer = 0;
        if (!FillCache(object, open, openUrl, combined, &fillAnswer)) return URL_NOT_TAKEN;
        if (fillAnswer != 0) return RefuseAnswer(object, fillAnswer);
        object->url = OpenResource(openUrl, object->session, combined);
        if (object->url == nullptr) return URL_NOT_TAKEN;
    }
    int32_t answer = AnswerOf(object, object->url, combined);
    if (answer != 0) return RefuseAnswer(object, answer);

    if (BeginsWithAscii(combined, FORWARD_ONLY_SCHEME)) {
        object->forwardOnly = 1;
        object->urlPosition = 0;
        object->urlSize = 0;
    }
    // Cannot fail: the name field holds any combined URL (static_assert above).
    (void)KeepStreamName(object, combined);
    object->backend = &URL_BACKEND;
    return HandleOfStream(object);
}

int32_t UrlRead(StreamObject* object, void* buffer, int32_t count) {
    ReadFileFn readFile = ReadFileOf(object);
    if (readFile == nullptr) return URL_FAILED;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Positions are 32-bit, as everywhere in the stream layer: no read
    // carries the stream past the last one. A read there gives 0 only at
    // the real end, and fails otherwise, so that no reader takes that point
    // for the end of a longer resource.
    const DWORD room = static_cast<DWORD>(INT32_MAX - object->urlPosition);
    const DWORD wanted = std::min(static_cast<DWORD>(count), room);
    if (wanted == 0 && count != 0) return NothingMore(object, readFile) ? 0 : URL_FAILED;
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
    if (object->forwardOnly == 1) return SeekForwardOnly(object, distance, method);
    SetFilePointerFn setFilePointer = SetFilePointerOf(object);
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
    // The library cannot position this resource: Wine's never can, and
    // Windows' cannot find the end of an answer that gives no length. From
    // now on the stream positions itself by reading, as an ftp stream does;
    // the position it needs has followed every read and seek so far.
    object->forwardOnly = 1;
    return SeekForwardOnly(object, distance, method);
}

namespace {

// A stream whose resource could not be opened again holds nothing.
bool HoldsUrl(const StreamObject* object) {
    return object->url != nullptr;
}

int32_t CloseUrl(StreamObject* object) {
    ReleaseStream(object);
    return 0;
}

}  // namespace

const StreamBackend URL_BACKEND = {&CloseUrl, &UrlWrite, &UrlRead, &UrlSeek, &HoldsUrl, false};
