#include "byte_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../format/bih.h"
#include "../../hosting/result_codes.h"
#include "tiff_file.h"

namespace {

// One side of a comparison: its buffer and how much of it is still to compare.
struct Side {
    explicit Side(ByteSource& source) : source(source), buffer(TRANSFER_SIZE) {}

    // Reads the next piece once the buffer has been compared to its end.
    void Refill() {
        if (at < filled || ended) return;
        int32_t got = source.Read(buffer.data(), TRANSFER_SIZE);
        at = 0;
        filled = 0;
        if (got < 0) code = got;
        if (got <= 0) {
            ended = true;
            return;
        }
        filled = static_cast<uint32_t>(got);
        size += got;
    }

    uint32_t Left() const { return filled - at; }

    ByteSource& source;
    std::vector<uint8_t> buffer;
    uint32_t filled = 0;  // bytes in the buffer
    uint32_t at = 0;      // bytes of them already compared
    bool ended = false;   // the source gave its end or failed
    int32_t code = 0;     // its failure
    int64_t size = 0;     // bytes it gave
};

}  // namespace

PatchedSource::PatchedSource(ByteSource& inner, uint32_t firstOffset, uint32_t firstValue,
                             uint32_t secondOffset, uint32_t secondValue)
    : inner_(inner), offsets_{firstOffset, secondOffset} {
    WriteBigEndian32(firstValue, values_[0]);
    WriteBigEndian32(secondValue, values_[1]);
}

int32_t PatchedSource::Read(uint8_t* buffer, uint32_t capacity) {
    int32_t got = inner_.Read(buffer, capacity);
    if (got <= 0) return got;
    for (int field = 0; field < 2; ++field) {
        for (int64_t k = 0; k < 4; ++k) {
            int64_t at = offsets_[field] + k - position_;
            if (at >= 0 && at < got) buffer[at] = values_[field][k];
        }
    }
    position_ += got;
    return got;
}

int32_t StripSource::Read(uint8_t* buffer, uint32_t capacity) {
    if (left_ == 0) return 0;
    int32_t got = inner_.Read(buffer, std::min(capacity, left_));
    if (got == 0) return ERR_SHORT_READ;
    if (got < 0) return got;
    left_ -= static_cast<uint32_t>(got);
    if (reverse_) {
        for (int32_t i = 0; i < got; ++i) buffer[i] = ReverseBits(buffer[i]);
    }
    return got;
}

Comparison CompareSources(ByteSource& a, ByteSource& b) {
    Side sideA(a), sideB(b);
    Comparison comparison;
    int64_t compared = 0;
    for (;;) {
        sideA.Refill();
        sideB.Refill();
        if (sideA.code != 0 || sideB.code != 0) break;
        uint32_t count = std::min(sideA.Left(), sideB.Left());
        if (count == 0) {
            if (sideA.ended && sideB.ended) break;
            // One has ended and the other goes on: it is read through to
            // its end only to learn its size.
            if (comparison.firstDifference < 0) comparison.firstDifference = compared;
            Side& longer = sideA.ended ? sideB : sideA;
            longer.at = longer.filled;
            continue;
        }
        if (comparison.firstDifference < 0 &&
            std::memcmp(sideA.buffer.data() + sideA.at, sideB.buffer.data() + sideB.at, count) != 0) {
            uint32_t i = 0;
            while (sideA.buffer[sideA.at + i] == sideB.buffer[sideB.at + i]) ++i;
            comparison.firstDifference = compared + i;
        }
        sideA.at += count;
        sideB.at += count;
        compared += count;
    }
    comparison.codeA = sideA.code;
    comparison.codeB = sideB.code;
    comparison.sizeA = sideA.size;
    comparison.sizeB = sideB.size;
    return comparison;
}
