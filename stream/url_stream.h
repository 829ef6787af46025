// The URL backend: http, https and ftp names read through the Internet
// library (WinInet) and its cache. What a URL stream does is told to hosts
// in zorazuz.h ("URL documents"); this is the stream layer's way in.
#ifndef STREAM_URL_STREAM_H
#define STREAM_URL_STREAM_H

#include <windows.h>

#include <cstdint>

struct StreamObject;

// What TryOpenUrl gives when the name is no URL to open: it goes on as a
// local file. No live stream has this handle.
constexpr int32_t URL_NOT_TAKEN = 0;

// The URL attempt of StreamOpenW, for a name that no provider claims.
// The name is tried when the Internet library is still usable in this
// process and either the base location (null counts as empty) is not empty
// or the name begins with a URL scheme; only a combined URL with such a
// scheme goes on. Gives the object's handle when a URL stream is open (name
// holds the combined URL, backend its table), and StreamOpenW returns it.
// Else URL_NOT_TAKEN, with everything the attempt took released (the
// object holds nothing of the library) and *cause set to why the URL did
// not open when that is known (URL_STATUS_LAST_ERROR_BASE + a refusing
// status, or the library's own error), else left as it was: the last error
// for the host when the local file does not open either.
int32_t TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation, DWORD* cause);

#endif
