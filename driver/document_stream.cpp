// The steps on the instance's stream that document and page share.
#include "document_stream.h"

#include "position.h"

void RewindDocument(JBIGInstance* instance) {
    (void)SeekDocument(instance, 0);
}

int32_t ReadDocumentHeader(JBIGInstance* instance) {
    // The header is the file's first 20 bytes: a stream that says it stands
    // anywhere else would have other bytes judged as the header. One whose
    // position is lost may still stand at 0, as a stream that cannot seek
    // does, and is read where it stands.
    if (instance->position > 0) {
        instance->position = -1;
        instance->lastError = ERR_SEEK_FAILED;
        return ERR_SEEK_FAILED;
    }
    // Zeroed: a stream may claim bytes that it never placed in the buffer,
    // and those are then decoded as zeros rather than as what the stack held.
    uint8_t bytes[BIH_SIZE] = {};
    int32_t result = CallRead(&instance->io, instance->stream, bytes, BIH_SIZE);
    if (result < 0) {
        instance->position = -1;
        instance->lastError = result;
        return result;
    }
    // By what came, not by what was asked: after a short read the stream
    // stands there, and a position that claimed more would let the next
    // transfer at that offset skip its seek and take the wrong bytes.
    int32_t came = BytesDelivered(result, static_cast<int32_t>(BIH_SIZE));
    instance->position = AdvancedPosition(instance->position, came);
    if (came < static_cast<int32_t>(BIH_SIZE)) {
        instance->lastError = ERR_SHORT_READ;
        return ERR_SHORT_READ;
    }
    instance->bih = DecodeBih(bytes);
    return 0;
}
