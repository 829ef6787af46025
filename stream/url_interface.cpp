// The stream layer's own way with a library that has no cache to ask: the
// resource is opened from the cache in an offline session, after being read
// once in full through an online session when the cache lacks it. An http
// or https resource is positioned by the library; an ftp resource, and one
// the library fails to position, by reading forward and opening it again to
// go back. The two tables below are those two kinds of stream, and a failed
// library seek moves a stream from the first to the second.
#include <algorithm>
#include <cstdint>

#include "../include/zorazuz.h"
#include "http_answer.h"
#include "io_funcs.h"
#include "stream_backend.h"
#include "url_record.h"

namespace {

extern const StreamBackend URL_LIBRARY_BACKEND;
extern const StreamBackend URL_FORWARD_BACKEND;

constexpr DWORD CACHE_FILL_PIECE = 32000;  // bytes read at a time to fill the cache
constexpr uint32_t SKIP_PIECE = 8192;      // bytes read at a time to move a stream by reading

constexpr DWORD STATUS_QUERY = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;

HINTERNET OpenResource(const InternetLibrary& library, HINTERNET session, const wchar_t* url) {
    return library.Get<FN_OPEN_URL>()(session, url, nullptr, 0, 0, 0);
}

// What the server's answer makes of an opened resource: true when it
// brings the document, a 2xx. When the library cannot tell (HttpQueryInfoW
// missing or failing), the resource is taken as the document, as an ftp
// resource, which has no status, always is: an answer that cannot be read
// is no proof of a failure. *status is set when it was read.
bool BringsDocument(const StreamObject* object, HINTERNET resource, const wchar_t* url, uint32_t* status) {
    if (!IsHttpScheme(url)) return true;
    auto queryInfo = LibraryOf(object).Get<FN_QUERY_INFO>();
    if (queryInfo == nullptr) return true;
    DWORD answer = 0;
    DWORD length = sizeof answer;
    if (!queryInfo(resource, STATUS_QUERY, &answer, &length, nullptr)) return true;
    *status = answer;
    const AnswerKind kind = KindOfAnswer(answer);
    return kind == AnswerKind::DOCUMENT || kind == AnswerKind::PARTIAL;
}

// As BringsDocument, keeping a refusal for the host to ask about.
bool Answered(StreamObject* object, HINTERNET resource, const wchar_t* url) {
    uint32_t status = 0;
    if (BringsDocument(object, resource, url, &status)) return true;
    RefusedWithStatus(object, status);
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
bool FillCache(StreamObject* object, const wchar_t* url, bool* document) {
    const InternetLibrary& library = LibraryOf(object);
    auto readFile = library.Get<FN_READ_FILE>();
    auto closeHandle = library.Get<FN_CLOSE_HANDLE>();
    if (readFile == nullptr || closeHandle == nullptr) return false;

    HINTERNET online = library.Get<FN_OPEN>()(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (online == nullptr) return false;
    BoundWaits(library, online);
    HINTERNET resource = OpenResource(library, online, url);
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

// Whether the library has no byte left to give where the stream stands. A
// byte that does come is lost to the stream, which is then past every
// position it can name anyway.
bool NothingMore(StreamObject* object) {
    unsigned char probe = 0;
    DWORD got = 0;
    return LibraryOf(object).Get<FN_READ_FILE>()(object->url, &probe, 1, &got) && got == 0;
}

// Fills the buffer with count bytes unless the resource ends first; the
// library may hand out fewer bytes than asked before the end (a piece of an
// ftp transfer, say), and a short count means the end to every reader of a
// stream, so it is asked again until the count is met, a call delivers
// nothing or a call fails.
int32_t InterfaceRead(StreamObject* object, void* buffer, int32_t count) {
    auto readFile = LibraryOf(object).Get<FN_READ_FILE>();
    if (readFile == nullptr) return URL_FAILED;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Positions are 32-bit, as everywhere in the stream layer: no read
    // carries the stream past the last one. A read there gives 0 only at
    // the real end, and fails otherwise, so that no reader takes that point
    // for the end of a longer resource.
    const DWORD room = static_cast<DWORD>(INT32_MAX - object->urlPosition);
    const DWORD wanted = std::min(static_cast<DWORD>(count), room);
    if (wanted == 0 && count != 0) return NothingMore(object) ? 0 : URL_FAILED;
    DWORD delivered = 0;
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

// Closes the resource and opens the stream's URL again at its start. When
// the library lacks a function for it nothing happens; when the open fails,
// or the server now answers with a failure, whose page is not the
// document, the stream no longer holds a URL.
void ReopenUrl(StreamObject* object) {
    const InternetLibrary& library = LibraryOf(object);
    auto closeHandle = library.Get<FN_CLOSE_HANDLE>();
    if (closeHandle == nullptr || library.Get<FN_OPEN_URL>() == nullptr || object->url == nullptr) return;
    (void)closeHandle(object->url);
    object->url = OpenResource(library, object->session, object->name);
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
        (void)InterfaceRead(object, scratch, static_cast<int32_t>(piece));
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
        got = InterfaceRead(object, scratch, static_cast<int32_t>(SKIP_PIECE));
    } while (got == static_cast<int32_t>(SKIP_PIECE));
    if (object->urlPosition == INT32_MAX && got > 0) got = InterfaceRead(object, scratch, 1);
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
        if (InterfaceRead(object, scratch, static_cast<int32_t>(piece)) <= 0) break;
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

// The stream positions itself from now on, as an ftp stream does; the
// position it needs has followed every read and seek so far.
void PositionByReading(StreamObject* object) {
    object->forwardOnly = 1;
    object->backend = &URL_FORWARD_BACKEND;
}

int32_t LibrarySeek(StreamObject* object, int32_t distance, int32_t method) {
    auto setFilePointer = LibraryOf(object).Get<FN_SET_FILE_POINTER>();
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
    // end of an answer that gives no length.
    PositionByReading(object);
    return SeekForwardOnly(object, distance, method);
}

// A stream whose resource could not be opened again holds nothing.
bool HoldsResource(const StreamObject* object) { return object->url != nullptr; }

const StreamBackend URL_LIBRARY_BACKEND = {&CloseUrl, &UrlWrite, &InterfaceRead, &LibrarySeek, &HoldsResource,
                                           false};
const StreamBackend URL_FORWARD_BACKEND = {&CloseUrl, &UrlWrite, &InterfaceRead, &SeekForwardOnly,
                                           &HoldsResource, false};

}  // namespace

UrlOpen OpenByInterface(StreamObject* object, const wchar_t* url) {
    const InternetLibrary& library = LibraryOf(object);
    auto open = library.Get<FN_OPEN>();
    if (open == nullptr) return UrlOpen::NOT_TAKEN;
    object->session = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_OFFLINE);
    if (object->session == nullptr) return UrlOpen::NOT_TAKEN;
    BoundWaits(library, object->session);
    if (library.Get<FN_OPEN_URL>() == nullptr) return UrlOpen::NOT_TAKEN;

    object->url = OpenResource(library, object->session, url);
    if (object->url == nullptr) {
        bool document = false;
        if (!FillCache(object, url, &document) || !document) return UrlOpen::NOT_TAKEN;
        object->url = OpenResource(library, object->session, url);
        if (object->url == nullptr) return UrlOpen::NOT_TAKEN;
    }
    // A refusal's page is closed unread.
    if (!Answered(object, object->url, url)) return UrlOpen::NOT_TAKEN;
    object->backend = &URL_LIBRARY_BACKEND;
    if (IsForwardOnlyScheme(url)) {
        PositionByReading(object);
        object->urlPosition = 0;
        object->urlSize = 0;
    }
    return UrlOpen::OPEN;
}
