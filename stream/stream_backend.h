// The operations of one kind of stream. Every stream object points to the
// table of its backend, chosen when the stream is opened or created, and the
// built-in handle operations reach the backend only through it: what every
// backend shares is done once, in builtin_streams.cpp, before the call goes
// to the table.
#ifndef STREAM_STREAM_BACKEND_H
#define STREAM_STREAM_BACKEND_H

#include <cstdint>

struct StreamObject;

struct StreamBackend {
    // Closes what the stream holds and releases the object; or keeps the
    // object and gives a failure code when the stream stays open.
    int32_t (*close)(StreamObject* object);
    int32_t (*write)(StreamObject* object, const void* buffer, int32_t count);
    int32_t (*read)(StreamObject* object, void* buffer, int32_t count);
    int32_t (*seek)(StreamObject* object, int32_t distance, int32_t method);
    // Whether the stream still holds what its reads, writes and seeks work
    // on; when it does not, they give ERR_INVALID_HANDLE without a call.
    bool (*holds)(const StreamObject* object);
    // Whether a negative read count goes to the backend as given. A backend
    // of our own would take it as a count near 4 GiB and fill the caller's
    // buffer far past its end, so it is refused before; a provider's stream
    // is the provider's, which judges the count itself.
    bool takesAnyCount;
};

#endif
