// The operations of one kind of stream. Every stream object points to the
// table of its backend, chosen when the stream is opened or created, and the
// built-in handle operations reach the backend only through it: what every
// backend shares is done once, in builtin_streams.cpp, before the call goes
// to the table.
//
// What a backend owes, and the steps to add one:
//
// - Its file pair, stream/<kind>.{h,cpp}, declares one constant table
//   (`extern const StreamBackend PROVIDER_BACKEND;`) and the open, and the
//   create where it makes new streams (ProviderOpen, TryOpenUrl), that
//   StreamOpenW and StreamCreateW (builtin_streams.cpp) call in their order
//   of trying names: providers first, then URLs (open only), then local
//   files, whose open and create are the last steps of those two functions.
//   A new kind takes its place in that order there.
// - Its open is given a zero-filled StreamObject from NewStreamObject. On
//   success it sets `backend` to its table, keeps in the object what its
//   operations need (fields of StreamObject, or one pointer to a record of
//   its own, as urlRecord), keeps the name with KeepStreamName when it opens
//   the name again later, and returns HandleOfStream(object). On failure it
//   releases whatever it took itself, frees the object with ReleaseStream,
//   and returns a negative code: MapLastError of the operation's code, or
//   the code itself, with the system's last error read right after the call
//   that failed.
// - Its close releases what the stream holds and then the object, with
//   ReleaseStream, and returns 0 or the close's failure code; a close that
//   fails and keeps the stream open keeps the object too. Nothing else
//   frees a stream object that a backend holds: the built-in functions free
//   it only before a backend has it.
// - ReleaseStream (stream_object.cpp) is the one release of an object: a
//   record of the backend's own is released there, whatever backend the
//   stream ended with, since an open that tried a kind and went on as
//   another may still hold it.
// - holds says whether the object still has what reads, writes and seeks
//   work on; takesAnyCount whether a negative read count is the backend's to
//   judge (see below).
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
