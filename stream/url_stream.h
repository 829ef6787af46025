// The URL backend: http, https and ftp names read through the Internet
// library (WinInet) and its cache. The library is loaded by name for each
// stream and unloaded by ReleaseUrl; nothing here links against it, and
// nothing outside this backend calls it.
#ifndef STREAM_URL_STREAM_H
#define STREAM_URL_STREAM_H

#include <cstdint>

struct StreamBackend;
struct StreamObject;

// The backend's own state of a stream that loaded the Internet library:
// the library's functions, and what a stream read through once keeps.
// Defined in url_stream.cpp; the stream object only points to it.
struct UrlRecord;

// What TryOpenUrl gives when the name is no URL to open: it goes on as a
// local file. No live stream has this handle.
constexpr int32_t URL_NOT_TAKEN = 0;

// The URL attempt of StreamOpenW, for a name that no provider claims.
// The name is tried when the Internet library is still usable in this
// process and either the base location (null counts as empty) is not empty
// or the name begins with "http:", "https:" or "ftp:" in any case. The
// library is then loaded into inetLibrary, under the thread's error mode
// SEM_NOOPENFILEERRORBOX, which is put back at once; if it cannot be
// loaded, it is never tried again in this process. The name is combined
// with the base location, and only a combined URL that is http, https or
// ftp goes on.
//
// A library that keeps a cache the backend can ask (GetUrlCacheEntryInfoW)
// and that lacks the resource, or holds it with a validator, is read
// through once: one request, each byte over the network once, the bytes
// kept in a temporary file of the stream's own so that going back and
// finding the size cost nothing more; a cached resource is validated with
// a conditional request and, when unchanged, read from the cache entry
// without its body crossing the network. Every wait on the server is
// bounded by URL_WAIT_MS (zorazuz.h). Any other library is asked as the
// stream layer always asks it: the resource is opened from the cache in an
// offline session, after being read once in full through an online session
// when the cache does not hold it.
//
// An http or https resource is the document only when the server's answer
// is a success (status 200 to 299), or when the library cannot tell
// (HttpQueryInfoW missing or failing); an answer that is not a success is
// never read, neither into the cache nor into the stream: the name is no
// URL that opened, and the status is kept for ReleaseUrl to report.
//
// Gives the object's handle when a URL stream is open (name holds the
// combined URL, forwardOnly 1 for ftp that the interface's way reads), and
// StreamOpenW returns it; else URL_NOT_TAKEN: the name goes on as a local
// file under its own name, and the object may keep inetLibrary, an offline
// session and its record, which ReleaseUrl releases.
int32_t TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation);

// The backend of a URL stream: the operations below, and a close that
// releases the stream with all it holds. It holds something while url is
// non-zero or the stream was read through (it then reads what it kept).
extern const StreamBackend URL_BACKEND;

// Closes every handle of the library that the object holds, removes what
// the stream kept, unloads the library and frees the record; then, if the
// name's server refused it, sets the thread's last error to
// URL_STATUS_LAST_ERROR_BASE + the status (zorazuz.h), so that the host of
// a failed open can ask why. Nothing for an object that never loaded the
// library.
void ReleaseUrl(StreamObject* object);

// Operations on a URL stream.

// Fills the buffer with count bytes unless the resource ends first; the
// library may hand out fewer bytes than asked before the end, so it is asked
// again until the count is met, a call delivers nothing (the end) or a call
// fails. Returns the bytes delivered (0 at the end), or -1 when the first
// call fails (a server that stops sending fails it after URL_WAIT_MS) or
// InternetReadFile is missing. urlPosition grows by the bytes delivered,
// and never past 0x7FFFFFFF: a read there gives 0 at the real end of the
// resource and -1 when it goes on.
int32_t UrlRead(StreamObject* object, void* buffer, int32_t count);

// A URL stream is never written: ERR_ACCESS_DENIED.
int32_t UrlWrite(StreamObject* object, const void* buffer, int32_t count);

// Moves the stream; method 0 from the start, 1 from the current position,
// 2 from the end.
//
// A stream read through once moves within what it kept, reads forward only
// as far as a target needs, and knows its size from the answer's length or,
// without one, by reading to the end once; a target stops at the end, and
// one before the start reaches 0.
//
// Otherwise an http or https stream asks the library
// (InternetSetFilePointer) and gives the new position. When the library
// cannot position it (the function is missing or fails), the stream
// positions itself from then on, as an ftp stream always does: it moves by
// reading forward and goes back by opening the resource again; a seek from
// the end first reads to the end to learn the size. Such a seek gives the
// position reached, which stops at the end of the resource, and a target
// before the start reaches 0. -1 when the resource cannot be opened again,
// or the server then answers with a failure: the stream then holds neither a
// URL nor a file, and its reads, writes and seeks fail with
// ERR_INVALID_HANDLE. A target before the start that the library refuses
// gives -1 and leaves the library in charge.
//
// ERR_SEEK_FAILED when the new position would lie past 0x7FFFFFFF, which no
// position names: the stream stays where the library left it, and one that
// learnt so while reading to the end is back at its start.
int32_t UrlSeek(StreamObject* object, int32_t distance, int32_t method);

#endif
