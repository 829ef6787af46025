// The steps on the instance's stream that document and page share.
#ifndef DRIVER_DOCUMENT_STREAM_H
#define DRIVER_DOCUMENT_STREAM_H

#include <cstdint>

#include "instance.h"

// Seeks the document's stream to `offset` from the start unless position
// already says it is there, and stores the seek's result in position.
// Returns position. Inline, as every page transfer asks it.
inline int32_t SeekDocument(JBIGInstance* instance, int32_t offset) {
    if (instance->position != offset) {
        instance->position = CallSeek(&instance->io, instance->stream, offset, SEEK_FROM_START);
    }
    return instance->position;
}

// Brings the stream to `offset` as SeekDocument does. False, with the
// position lost (-1), when the stream then stands anywhere else.
inline bool StandAt(JBIGInstance* instance, int32_t offset) {
    if (SeekDocument(instance, offset) == offset) return true;
    instance->position = -1;
    return false;
}

// SeekDocument to offset 0.
void RewindDocument(JBIGInstance* instance);

// Reads the 20 header bytes from offset 0 or, when position is lost, from
// where the stream stands, and decodes them into bih once all have come;
// bytes that a read claims without placing them count as zeros. position
// grows by the bytes that came (-1 when the read failed). Returns 0, the
// read's negative code, ERR_SHORT_READ, or ERR_SEEK_FAILED without reading
// when position says the stream stands elsewhere (position then -1); a
// failure is also stored in lastError, and bih keeps the header it held.
int32_t ReadDocumentHeader(JBIGInstance* instance);

#endif
