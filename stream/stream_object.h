// The record that the built-in stream functions keep behind each handle.
#ifndef STREAM_STREAM_OBJECT_H
#define STREAM_STREAM_OBJECT_H

#include <windows.h>

#include <cstdint>

struct ProviderEntry;
struct StreamBackend;
struct UrlRecord;

// Room for the longest name the layer keeps: a combined URL of up to 1023
// UTF-16 units and its terminator. A longer name is refused at create or
// open, never cut: a reopen under a cut name would reach another file.
constexpr int32_t STREAM_NAME_UNITS = 1024;

struct StreamObject {
    ProviderEntry* provider;    // the provider serving the stream, or null
    int32_t providerHandle;     // the provider's own handle (above 0)
    HANDLE file;                // the local file; null or INVALID_HANDLE_VALUE: none
    void* session;              // Internet session, or 0
    void* url;                  // opened URL; non-zero marks a URL stream
    HMODULE inetLibrary;        // the Internet library, loaded for this stream, or 0
    UrlRecord* urlRecord;       // the URL backend's own state while the stream is a URL stream; else null
    int32_t forwardOnly;        // 1 for a URL positioned by reading: ftp, or http the library cannot position
    int32_t urlPosition;        // position of a URL stream, as its reads and seeks left it
    int32_t urlSize;            // size of a forward-only stream once known; 0 while unknown
    int32_t reopenForWrite;     // 1 while a file opened for writing is held for reading only
    wchar_t name[STREAM_NAME_UNITS];  // the stream's name, NUL-terminated
    DWORD access;               // access asked of Open, used by the reopen for writing
    DWORD shareMode;            // share mode asked of Open, used by open and reopen
    int64_t filePosition;       // the local file's 64-bit position as its calls left it; -1: unknown
    const StreamBackend* backend;  // the operations of the stream's kind, set when it opened
};

// A handle is the object's address shifted right by one; local heap blocks
// are 8-byte aligned, so doubling gives the address back and no live object
// gives 0.
inline int32_t HandleOfStream(const StreamObject* object) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(object) >> 1);
}

// The object a handle names, or null for a value that names none: 0, and
// the negative codes that a failed create or open leaves in a caller's
// handle. Doubled, those would point into memory no stream owns.
inline StreamObject* StreamOfHandle(int32_t handle) {
    if (handle <= 0) return nullptr;
    return reinterpret_cast<StreamObject*>(static_cast<uintptr_t>(handle) << 1);
}

// A zero-filled object from the local heap, or null.
StreamObject* NewStreamObject();

// Frees the object. What it holds is closed before by its backend: the
// local file and a provider's stream by StreamClose, a URL stream's library
// and handles by its close.
void ReleaseStream(StreamObject* object);

// Copies a NUL-terminated name into the object's name field. False, with
// nothing copied, when it does not fit.
bool KeepStreamName(StreamObject* object, const wchar_t* name);

#endif
