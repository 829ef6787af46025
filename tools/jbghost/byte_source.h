// Bytes that come piece by piece (a document's page data, a local file) and
// the comparison of two such runs. Every command moves data through buffers
// of TRANSFER_SIZE bytes, so that its memory does not grow with a
// document's size. Pure: no system calls.
#ifndef JBGHOST_BYTE_SOURCE_H
#define JBGHOST_BYTE_SOURCE_H

#include <cstdint>

// Pieces of this size: large enough that a document takes few calls.
constexpr uint32_t TRANSFER_SIZE = 64 * 1024;

// The largest document: the driver's positions and sizes are signed 32-bit
// numbers.
constexpr int64_t LARGEST_DOCUMENT = 0x7FFFFFFF;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Places up to `capacity` bytes (at least 1) in `buffer`. Returns how
    // many, 0 at the end, or a negative failure code, after which the
    // source gives nothing more.
    virtual int32_t Read(uint8_t* buffer, uint32_t capacity) = 0;
};

// Another source's bytes with the four bytes at each of two offsets
// replaced by big-endian values: what a new document's header holds after
// the driver patched its width and length into it.
class PatchedSource : public ByteSource {
public:
    PatchedSource(ByteSource& inner, uint32_t firstOffset, uint32_t firstValue, uint32_t secondOffset,
                  uint32_t secondValue);
    int32_t Read(uint8_t* buffer, uint32_t capacity) override;

private:
    ByteSource& inner_;
    uint32_t offsets_[2];
    uint8_t values_[2][4];
    int64_t position_ = 0;
};

// The next `count` bytes of another source, each with its bits reversed
// when asked: a TIFF strip under FillOrder 1 holds a JBIG stream so. A
// source that ends before gives ERR_SHORT_READ.
class StripSource : public ByteSource {
public:
    StripSource(ByteSource& inner, uint32_t count, bool reverseBits)
        : inner_(inner), left_(count), reverse_(reverseBits) {}
    int32_t Read(uint8_t* buffer, uint32_t capacity) override;

private:
    ByteSource& inner_;
    uint32_t left_;
    bool reverse_;
};

// How two runs of bytes compare, both read to their ends.
struct Comparison {
    int32_t codeA = 0;             // 0, or the failure that stopped source A
    int32_t codeB = 0;             // the same for source B
    int64_t sizeA = 0;             // bytes that A gave
    int64_t sizeB = 0;             // bytes that B gave
    int64_t firstDifference = -1;  // offset of the first byte that differs or that one lacks; -1: none
    bool Identical() const { return codeA == 0 && codeB == 0 && firstDifference < 0; }
};
Comparison CompareSources(ByteSource& a, ByteSource& b);

#endif
