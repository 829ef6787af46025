// The URL backend: http, https and ftp names read through the Internet
// library (WinInet) and its cache. The library is loaded by name for each
// stream and unloaded by ReleaseStream; nothing here links against it.
#ifndef STREAM_URL_STREAM_H
#define STREAM_URL_STREAM_H

#include <cstdint>

struct StreamBackend;
struct StreamObject;

// What TryOpenUrl gives when the name is no URL to open: it goes on as a
// local file. No live stream has this handle.
constexpr int32_t URL_NOT_TAKEN = 0;

// The URL attempt of StreamOpenW, for a name that no provider claims.
// The name is tried when the Internet library is still usable in this
// process and either the base location (null counts as empty) is not empty
// or the name begins with "http:", "https:" or "ftp:" in any case. The
// library is then loaded into inetLibrary; if it cannot be, it is never
// tried again in this process. The name is combined with the base location,
// and only a combined URL that is http, https or ftp goes on: it is opened
// from the cache in an offline session, after being read once in full
// through an online session when the cache does not hold it. An http or
// https resource is the document only when the server's answer is a
// success (status 200 to 299), or when the library cannot tell
// (HttpQueryInfoW missing or failing); an answer that is not a success is
// never read, neither into the cache nor into the stream.
//
// Gives one of:
// - the object's handle: a URL stream is open (url non-zero, name holds the
//   combined URL, forwardOnly 1 for ftp), and StreamOpenW returns it;
// - a negative code: the server answered, but not with the document:
//   ERR_FILE_NOT_FOUND for status 404 and 410, ERR_ACCESS_DENIED for 401,
//   403 and 407, ERR_OPEN_FAILED for any other. The object has been
//   released with all it held, and StreamOpenW returns the code: the name
//   reached a server, so it is no local file;
// - URL_NOT_TAKEN: the name goes on as a local file under its own name. The
//   object may keep inetLibrary and an offline session; ReleaseStream
//   closes them.
int32_t TryOpenUrl(StreamObject* object, const wchar_t* name, const wchar_t* baseLocation);

// The backend of a URL stream: the operations below, and a close that
// releases the stream with all it holds. It holds something while url is
// non-zero.
extern const StreamBackend URL_BACKEND;

// Operations on a stream whose url is non-zero.

// Fills the buffer with count bytes unless the resource ends first; the
// library may hand out fewer bytes than asked before the end, so it is asked
// again until the count is met, a call delivers nothing (the end) or a call
// fails. Returns the bytes delivered (0 at the end), or -1 when the first
// call fails or InternetReadFile is missing. urlPosition grows by the bytes
// delivered, and never past 0x7FFFFFFF: a read there gives 0 at the real
// end of the resource and -1 when it goes on.
int32_t UrlRead(StreamObject* object, void* buffer, int32_t count);

// A URL stream is never written: ERR_ACCESS_DENIED.
int32_t UrlWrite(StreamObject* object, const void* buffer, int32_t count);

// Moves the stream; method 0 from the start, 1 from the current position,
// 2 from the end. An http or https stream asks the library
// (InternetSetFilePointer) and gives the new position. When the library
// cannot position it (the function is missing or fails), the stream
// positions itself from then on, as an ftp stream always does: it moves by
// reading forward and goes back by opening the resource again; a seek from
// the end first reads to the end to learn the size. Such a seek gives the
// position reached, which stops at the end of the resource, and a target
// before the start reaches 0. -1 when the resource cannot be opened again,
// or the server then answers with a failure: the stream then holds neither a
// URL nor a file, and its reads, writes and seeks fail with
// ERR_INVALID_HANDLE. ERR_SEEK_FAILED when the new position would lie past
// 0x7FFFFFFF, which no position names; a stream that learns so while
// reading to the end is back at its start. A target before the start that
// the library refuses gives -1 and leaves the library in charge.
int32_t UrlSeek(StreamObject* object, int32_t distance, int32_t method);

#endif
