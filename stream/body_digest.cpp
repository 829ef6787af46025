// The body's digest (body_digest.h).
#include "body_digest.h"

#include <cstring>

namespace {

uint32_t WordAt(const unsigned char* bytes) {
    uint32_t word = 0;
    memcpy(&word, bytes, sizeof word);
    return word;
}

void AddWord(BodyDigest* digest, uint32_t word) {
    digest->sum += word;
    digest->sumOfSums += digest->sum;
}

void AddByte(BodyDigest* digest, unsigned char byte) {
    digest->pending |= static_cast<uint32_t>(byte) << (8 * digest->pendingBytes);
    if (++digest->pendingBytes == 4) {
        AddWord(digest, digest->pending);
        digest->pending = 0;
        digest->pendingBytes = 0;
    }
}

}  // namespace

void AddToDigest(BodyDigest* digest, const unsigned char* bytes, uint32_t count) {
    uint32_t at = 0;
    for (; at < count && digest->pendingBytes != 0; ++at) AddByte(digest, bytes[at]);
    // A whole read passes every byte through here, so the words go in
    // pairs, in two lanes with sums of their own that the processor adds
    // side by side (the i686 target has no vector unit to count on), a
    // third faster than one word at a time. Word by word, the 2n words of n pairs would add to sumOfSums 2n
    // times the sum so far, and each word times the count of words from it
    // to the end: twice its pair's count from the end for the first word of
    // a pair, one less for the second. That is twice each lane's sum of
    // sums, less the second lane's sum.
    const uint32_t pairs = (count - at) / 8;
    uint32_t firstSum = 0;
    uint32_t firstSumOfSums = 0;
    uint32_t secondSum = 0;
    uint32_t secondSumOfSums = 0;
    for (uint32_t pair = 0; pair < pairs; ++pair, at += 8) {
        firstSum += WordAt(bytes + at);
        firstSumOfSums += firstSum;
        secondSum += WordAt(bytes + at + 4);
        secondSumOfSums += secondSum;
    }
    digest->sumOfSums += 2 * pairs * digest->sum + 2 * (firstSumOfSums + secondSumOfSums) - secondSum;
    digest->sum += firstSum + secondSum;
    if (count - at >= 4) {
        AddWord(digest, WordAt(bytes + at));
        at += 4;
    }
    for (; at < count; ++at) AddByte(digest, bytes[at]);
}

bool SameDigest(const BodyDigest& a, const BodyDigest& b) {
    return a.sum == b.sum && a.sumOfSums == b.sumOfSums && a.pending == b.pending &&
           a.pendingBytes == b.pendingBytes;
}
