/*
 * Implements the stream slots over one static document, keeping only its header, size, position
 * and existence. Serve sets that state, Open and Create rewind it, and the other calls move
 * through it by arithmetic alone. The slots ignore the handle they are given, so all opens share
 * one position.
 */
#include "null_stream.h"

#include <algorithm>
#include <cstring>

#include "../hosting/result_codes.h"

namespace nullio {

namespace {

constexpr int32_t HEADER_SIZE = 20;
constexpr int32_t HANDLE_OF_DOCUMENT = 1;

struct Document {
    uint8_t header[HEADER_SIZE];
    int32_t size;
    int32_t position;
    bool exists;
};

Document document;

int32_t KIVAPI Create(const void*, int32_t, int32_t, const void*, int32_t) {
    document.exists = true;
    document.size = 0;
    document.position = 0;
    return HANDLE_OF_DOCUMENT;
}

int32_t KIVAPI Delete(const void*, int32_t) {
    document.exists = false;
    return 0;
}

int32_t KIVAPI Open(const void*, int32_t, int32_t, const void*, int32_t) {
    if (!document.exists) return ERR_OPEN_FAILED;
    document.position = 0;
    return HANDLE_OF_DOCUMENT;
}

int32_t KIVAPI Close(int32_t) {
    return 0;
}

int32_t KIVAPI Write(int32_t, const void*, int32_t count) {
    document.position += count;
    // Overwriting inside the document keeps its size: at position 20 of 100, writing 30 moves to
    // 50 and the size stays 100.
    document.size = std::max(document.size, document.position);
    return 0;
}

// Only the bytes of the header are placed in the buffer.
int32_t KIVAPI Read(int32_t, void* buffer, int32_t count) {
    // Seek may go past the end, where the difference turns negative; the clamp makes that a read
    // of 0 bytes.
    int32_t n = std::max(0, std::min(count, document.size - document.position));
    if (document.position < HEADER_SIZE) {
        // At position 16 with n = 64, 4 bytes are copied, yet 64 are reported.
        std::memcpy(buffer, document.header + document.position,
                    static_cast<size_t>(std::min(n, HEADER_SIZE - document.position)));
    }
    document.position += n;
    return n;
}

int32_t KIVAPI Seek(int32_t, int32_t distance, int32_t method) {
    int32_t origin = method == SEEK_FROM_END ? document.size : method == SEEK_FROM_CURRENT ? document.position : 0;
    // A refused seek leaves the position where it was.
    if (origin + distance < 0) return ERR_SEEK_FAILED;
    document.position = origin + distance;
    return document.position;
}

}  // namespace

IOFuncs Table() {
    return IOFuncs{IO_VERSION_WIDE, 0, &Create, &Delete, &Open, &Close, &Write, &Read, &Seek, {}};
}

void Serve(const uint8_t* header, uint32_t size, bool exists) {
    // Copies all 20 bytes even when `size` is smaller.
    std::memcpy(document.header, header, HEADER_SIZE);
    document.size = static_cast<int32_t>(size);
    document.position = 0;
    document.exists = exists;
}

}  // namespace nullio
