// The local-file backend: names that no provider claims and that are no
// URL open as files of the system. The built-in entry points open and
// create them; these operations serve a stream that holds a file.
#ifndef STREAM_LOCAL_FILE_H
#define STREAM_LOCAL_FILE_H

#include <windows.h>

#include <cstdint>

struct StreamBackend;
struct StreamObject;

// Local files are shared for reading and writing with every other opener.
constexpr DWORD SHARE_BOTH = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A local name may come as "file://" and a path; the path is what opens.
constexpr int FILE_PREFIX_UNITS = 7;

// Whether the name begins with "file://" in any case of its ASCII letters.
bool HasFilePrefix(const wchar_t* name);

// The existing file under the name, or INVALID_HANDLE_VALUE.
HANDLE OpenExisting(const wchar_t* name, DWORD access, DWORD shareMode);

// The backend of a stream that is neither a provider's nor a URL's: the
// operations below. It holds something while it holds a file.
extern const StreamBackend LOCAL_BACKEND;

// Operations on a stream that holds a file.

// Writes the whole count at the file's position; 0, or a failure code. A
// stream opened for writing asks for write access at its first write.
int32_t LocalWrite(StreamObject* object, const void* buffer, int32_t count);

// Reads at most count bytes; the count read, or a failure code.
int32_t LocalRead(StreamObject* object, void* buffer, int32_t count);

// Moves the file's position; the new position, or a failure code.
int32_t LocalSeek(StreamObject* object, int32_t distance, int32_t method);

// Closes the file and releases the stream; 0, or the close's failure code.
int32_t LocalClose(StreamObject* object);

#endif
