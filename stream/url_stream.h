// The URL backend: http, https and ftp names read through the Internet
// library and its cache.
#ifndef STREAM_URL_STREAM_H
#define STREAM_URL_STREAM_H

#include <cstdint>

struct StreamObject;

// The URL attempt of StreamOpenW. True when a URL stream is open in the
// object (its handle is then returned); false when the name goes on as a
// local file (the object may keep the Internet library and a session, which
// ReleaseStream closes with it).
bool TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation);

// Operations on a stream whose url is non-zero.
int32_t UrlRead(StreamObject* object, void* buffer, int32_t count);
int32_t UrlWrite(StreamObject* object, const void* buffer, int32_t count);
int32_t UrlSeek(StreamObject* object, int32_t distance, int32_t method);

#endif
