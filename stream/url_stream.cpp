// The URL backend. A resource is always read from the system's Internet
// cache through an offline session; one that the cache lacks is first read
// in full through an online session, which leaves it there. An ftp resource
// cannot be positioned by the library, so it is positioned by reading
// forward and, to go back, by opening it again.
#include "url_stream.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <iterator>

#include "../driver/result_codes.h"
#include "../host/proc_address.h"
#include "io_funcs.h"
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

constexpr int32_t URL_FAILED = -1;  // what a failed read or seek of a URL stream gives

constexpr wchar_t INTERNET_LIBRARY[] = L"WININET";
constexpr wchar_t INTERNET_AGENT[] = L"KivFile";

// One unit more than is offered to the library, so that the combined URL
// ends in a NUL even if the library fills every unit it was given.
constexpr int32_t COMBINED_URL_UNITS = 1024;
constexpr DWORD COMBINED_URL_OFFERED = COMBINED_URL_UNITS - 1;
static_assert(COMBINED_URL_UNITS <= STREAM_NAME_UNITS, "a stream's name holds any combined URL");

constexpr DWORD CACHE_FILL_PIECE = 32000;  // bytes read at a time to fill the cache
constexpr uint32_t SKIP_PIECE = 8192;      // bytes read at a time to move an ftp stream

constexpr const wchar_t* INTERNET_SCHEMES[] = {L"http:", L"https:", L"ftp:"};
constexpr wchar_t FORWARD_ONLY_SCHEME[] = L"ftp:";

// Set once the library could not be loaded; from then on no name of this
// process is tried as a URL. Every writer writes 1, so no lock is needed.
int32_t inetUnusable = 0;

wchar_t AsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Schemes are ASCII; only ASCII letters fold.
bool BeginsWith(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (AsciiLower(*text) != *prefix) return false;
    }
    return true;
}

bool IsInternetUrl(const wchar_t* text) {
    return std::any_of(std::begin(INTERNET_SCHEMES), std::end(INTERNET_SCHEMES),
                       [text](const wchar_t* scheme) { return BeginsWith(text, scheme); });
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

// Reads the resource to its end through an online session, which is what
// leaves it in the cache; the bytes themselves are dropped. Every function
// the fill needs is looked up before the session opens, so that the session
// is closed on every way out.
bool FillCache(StreamObject* object, OpenFn open, OpenUrlFn openUrl, const wchar_t* url) {
    ReadFileFn readFile = ReadFileOf(object);
    auto closeHandle = Function<CloseHandleFn>(object, "InternetCloseHandle");
    if (readFile == nullptr || closeHandle == nullptr) return false;

    HINTERNET online = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (online == nullptr) return false;
    HINTERNET resource = OpenResource(openUrl, online, url);
    if (resource != nullptr) {
        unsigned char piece[CACHE_FILL_PIECE];
        for (;;) {
            DWORD got = 0;
            if (!readFile(resource, piece, CACHE_FILL_PIECE, &got) || got == 0) break;
        }
        (void)closeHandle(resource);
    }
    (void)closeHandle(online);
    return resource != nullptr;
}

// Closes the resource and opens the stream's URL again at its start. When
// the library lacks a function for it nothing happens; when the open fails
// the stream no longer holds a URL.
void ReopenUrl(StreamObject* object) {
    auto closeHandle = Function<CloseHandleFn>(object, "InternetCloseHandle");
    auto openUrl = Function<OpenUrlFn>(object, "InternetOpenUrlW");
    if (closeHandle == nullptr || openUrl == nullptr || object->url == nullptr) return;
    (void)closeHandle(object->url);
    object->url = OpenResource(openUrl, object->session, object->name);
    object->urlPosition = 0;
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

// Reads SKIP_PIECE bytes at a time until a read delivers less: the end.
int32_t ReadToEnd(StreamObject* object, unsigned char* scratch) {
    while (UrlRead(object, scratch, static_cast<int32_t>(SKIP_PIECE)) == static_cast<int32_t>(SKIP_PIECE)) {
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
        object->urlSize = ReadToEnd(object, scratch);
        if (distance >= 0) return object->urlPosition;
        return Rewind(object, static_cast<int64_t>(object->urlSize) + distance, scratch);
    }
    if (target == position) return object->urlPosition;
    if (target > position) return ReadForwardTo(object, target, scratch);
    return Rewind(object, target, scratch);
}

}  // namespace

bool TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation) {
    const wchar_t* base = baseLocation != nullptr ? baseLocation : L"";
    if (inetUnusable == 0 && (base[0] != L'\0' || IsInternetUrl(name))) {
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
    if (object->inetLibrary == nullptr) return false;

    wchar_t combined[COMBINED_URL_UNITS];
    DWORD length = COMBINED_URL_OFFERED;
    auto combine = Function<CombineUrlFn>(object, "InternetCombineUrlW");
    if (combine == nullptr || !combine(base, name, combined, &length, 0)) return false;
    combined[COMBINED_URL_OFFERED] = L'\0';
    // A base location never turns a local name into a URL: the local file
    // opens under the name as given, not the combined one.
    if (!IsInternetUrl(combined)) return false;

    auto open = Function<OpenFn>(object, "InternetOpenW");
    if (open == nullptr) return false;
    object->session = open(INTERNET_AGENT, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_OFFLINE);
    if (object->session == nullptr) return false;

    auto openUrl = Function<OpenUrlFn>(object, "InternetOpenUrlW");
    if (openUrl == nullptr) return false;
    object->url = OpenResource(openUrl, object->session, combined);
    if (object->url == nullptr) {
        if (!FillCache(object, open, openUrl, combined)) return false;
        object->url = OpenResource(openUrl, object->session, combined);
        if (object->url == nullptr) return false;
    }

    if (BeginsWith(combined, FORWARD_ONLY_SCHEME)) {
        object->forwardOnly = 1;
        object->urlPosition = 0;
        object->urlSize = 0;
    }
    // Cannot fail: the name field holds any combined URL (static_assert above).
    (void)KeepStreamName(object, combined);
    return true;
}

int32_t UrlRead(StreamObject* object, void* buffer, int32_t count) {
    ReadFileFn readFile = ReadFileOf(object);
    if (readFile == nullptr) return URL_FAILED;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const DWORD wanted = static_cast<DWORD>(count);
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
        if (object->forwardOnly == 1) object->urlPosition += static_cast<int32_t>(got);
    }
    return static_cast<int32_t>(delivered);
}

int32_t UrlWrite(StreamObject*, const void*, int32_t) {
    return ERR_ACCESS_DENIED;
}

int32_t UrlSeek(StreamObject* object, int32_t distance, int32_t method) {
    if (object->forwardOnly == 1) return SeekForwardOnly(object, distance, method);
    SetFilePointerFn setFilePointer = SetFilePointerOf(object);
    if (setFilePointer == nullptr) return URL_FAILED;
    DWORD libraryMethod = FILE_BEGIN;
    if (method == SEEK_FROM_CURRENT) libraryMethod = FILE_CURRENT;
    if (method == SEEK_FROM_END) libraryMethod = FILE_END;
    // INVALID_SET_FILE_POINTER, the library's failure, is -1 as a result.
    return static_cast<int32_t>(setFilePointer(object->url, distance, nullptr, libraryMethod, 0));
}
