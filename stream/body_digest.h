// A digest of a body as it came, that proves a file to hold the bytes a
// stream read: two running sums over the body's 32-bit words, modulo 2^32,
// the second summing the first so that order counts. The words are the
// body's own, whatever the pieces it came in: a word begun in one piece is
// finished in the next. Pure: no system header.
#ifndef STREAM_BODY_DIGEST_H
#define STREAM_BODY_DIGEST_H

#include <cstdint>

struct BodyDigest {
    uint32_t sum;           // of the whole words so far
    uint32_t sumOfSums;     // of the values `sum` took, one per word
    uint32_t pending;       // the bytes of the word begun, from its low end
    uint32_t pendingBytes;  // how many bytes of it came: 0 to 3
};

constexpr BodyDigest DIGEST_START = {0, 0, 0, 0};

// Takes the next count bytes of the body into the digest.
void AddToDigest(BodyDigest* digest, const unsigned char* bytes, uint32_t count);

bool SameDigest(const BodyDigest& a, const BodyDigest& b);

#endif
