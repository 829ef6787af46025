// What the URL backend's files share: the record a URL stream keeps beside
// its stream object, and the two ways a URL is read. url_stream.cpp chooses
// the way and owns the record; url_read_through.cpp reads through once where
// the library has a cache to ask; url_interface.cpp asks any other library
// the stream layer's own way. Nothing outside these files includes this.
#ifndef STREAM_URL_RECORD_H
#define STREAM_URL_RECORD_H

#include <cstdint>

#include "../include/zorazuz.h"
#include "stream_object.h"
#include "wininet.h"

struct StreamBackend;
struct ReadThroughState;

// The URL backend's own state of a stream, from the load of the library to
// the stream's release.
struct UrlRecord {
    InternetLibrary library;        // the library loaded for the stream, with its functions
    DWORD cause;                    // why the name is no URL that opened: the last error to leave; 0: none
    ReadThroughState* readThrough;  // the read-through's state; null for the stream layer's own way
};

constexpr int32_t URL_FAILED = -1;  // what a failed read or seek of a URL stream gives

// One unit more than is offered to the library, so that the combined URL
// ends in a NUL even if the library fills every unit it was given.
constexpr int32_t COMBINED_URL_UNITS = 1024;
constexpr DWORD COMBINED_URL_OFFERED = COMBINED_URL_UNITS - 1;
static_assert(COMBINED_URL_UNITS <= STREAM_NAME_UNITS, "a stream's name holds any combined URL");

constexpr wchar_t INTERNET_AGENT[] = L"KivFile";

inline const InternetLibrary& LibraryOf(const StreamObject* object) { return object->urlRecord->library; }

// The name is no URL that opened because the server refused it with this
// status, which the host is then told as the last error.
inline void RefusedWithStatus(StreamObject* object, uint32_t status) {
    object->urlRecord->cause = URL_STATUS_LAST_ERROR_BASE + status;
}

// What an attempt of one way gives.
enum class UrlOpen {
    NOT_CHOSEN,  // this way does not serve the library: try the other
    OPEN,        // the stream is open, its backend set
    NOT_TAKEN,   // the name is no URL that opened
};

// The read-through (url_read_through.cpp): NOT_CHOSEN for a library that
// has no cache to ask (GetUrlCacheEntryInfoW). url is the combined URL.
UrlOpen OpenReadThrough(StreamObject* object, const wchar_t* url);
// Closes what the read-through holds and removes a cache entry it found
// wrong; nothing for a stream that did not read through.
void ReleaseReadThrough(StreamObject* object);

// The stream layer's own way (url_interface.cpp): the URL opened from the
// cache in an offline session, read once in full when the cache lacks it.
// The session is the object's.
UrlOpen OpenByInterface(StreamObject* object, const wchar_t* url);

// Shared by every URL stream's table (url_stream.cpp).
int32_t CloseUrl(StreamObject* object);
int32_t UrlWrite(StreamObject* object, const void* buffer, int32_t count);

#endif
