// The digest of a body that proves a file to hold what a URL stream read:
// the same whatever the pieces the body comes in, equal to the running sums
// taken word by word, and changed by words that change places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../../stream/body_digest.h"

namespace {

std::vector<uint8_t> Body(size_t size, uint32_t seed) {
    std::vector<uint8_t> body(size);
    uint32_t state = seed;
    for (uint8_t& byte : body) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return body;
}

// The digest by its definition: each whole word, low byte first, added to
// the sum, and each sum to the sum of sums; the bytes of a last word begun
// pending.
BodyDigest WordByWord(const std::vector<uint8_t>& body) {
    BodyDigest digest = DIGEST_START;
    size_t at = 0;
    for (; at + 4 <= body.size(); at += 4) {
        digest.sum += static_cast<uint32_t>(body[at]) | static_cast<uint32_t>(body[at + 1]) << 8 |
                      static_cast<uint32_t>(body[at + 2]) << 16 | static_cast<uint32_t>(body[at + 3]) << 24;
        digest.sumOfSums += digest.sum;
    }
    for (uint32_t shift = 0; at < body.size(); ++at, shift += 8) {
        digest.pending |= static_cast<uint32_t>(body[at]) << shift;
        ++digest.pendingBytes;
    }
    return digest;
}

// The body in pieces of the sizes given, taken in turn over and over.
BodyDigest InPieces(const std::vector<uint8_t>& body, const std::vector<uint32_t>& sizes) {
    BodyDigest digest = DIGEST_START;
    size_t at = 0;
    for (size_t next = 0; at < body.size(); next = (next + 1) % sizes.size()) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(sizes[next], body.size() - at));
        AddToDigest(&digest, body.data() + at, piece);
        at += piece;
    }
    return digest;
}

void ExpectSame(const BodyDigest& got, const BodyDigest& expected) {
    EXPECT_EQ(got.sum, expected.sum);
    EXPECT_EQ(got.sumOfSums, expected.sumOfSums);
    EXPECT_EQ(got.pending, expected.pending);
    EXPECT_EQ(got.pendingBytes, expected.pendingBytes);
    EXPECT_TRUE(SameDigest(got, expected));
}

struct Pieces {
    const char* id;
    std::vector<uint32_t> sizes;
};

const Pieces kPieces[] = {
    {"whole", {UINT32_MAX}},
    {"byte_by_byte", {1}},
    {"odd_pieces", {3, 5, 7, 1, 2}},
    {"a_pair_and_a_word", {12}},
    {"a_word_and_a_byte", {5}},
    // What a stream is handed: the header read at an open, then the
    // host's transfers; and the pieces in which a file is proved.
    {"an_open_then_transfers", {20, 65516, 65536}},
    {"proof_pieces", {16 * 1024}},
};

// Bodies of every length modulo 8 around the edges of a pair, and larger.
const size_t kSizes[] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 23, 1000, 65536 + 13, 200003};

TEST(BodyDigest, TheSameInAnyPiecesAsWordByWord) {
    for (size_t size : kSizes) {
        const std::vector<uint8_t> body = Body(size, static_cast<uint32_t>(size) + 1);
        const BodyDigest expected = WordByWord(body);
        for (const Pieces& pieces : kPieces) {
            SCOPED_TRACE(std::string(pieces.id) + ", " + std::to_string(size) + " bytes");
            ExpectSame(InPieces(body, pieces.sizes), expected);
        }
    }
}

TEST(BodyDigest, WordsThatChangePlacesChangeIt) {
    const std::vector<uint8_t> body = Body(4096, 7);
    struct Swap {
        const char* id;
        size_t first, second;  // words
    };
    const Swap kSwaps[] = {{"neighbours", 10, 11}, {"a_pair_apart", 10, 12}, {"first_and_last", 0, 1023}};
    for (const Swap& swap : kSwaps) {
        SCOPED_TRACE(swap.id);
        std::vector<uint8_t> swapped = body;
        for (size_t k = 0; k < 4; ++k) std::swap(swapped[4 * swap.first + k], swapped[4 * swap.second + k]);
        ASSERT_NE(swapped, body);
        EXPECT_FALSE(SameDigest(InPieces(swapped, {65536}), InPieces(body, {65536})));
    }
}

// The bytes of a last word begun count as the whole words do: a body that
// differs there, or by a zero byte more, is another body.
TEST(BodyDigest, ALastWordBegunCountsToo) {
    const std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6};
    struct Other {
        const char* id;
        std::vector<uint8_t> bytes;
    };
    const Other kOthers[] = {{"another_last_byte", {1, 2, 3, 4, 5, 7}}, {"a_zero_byte_more", {1, 2, 3, 4, 5, 6, 0}}};
    for (const Other& other : kOthers) {
        SCOPED_TRACE(other.id);
        EXPECT_FALSE(SameDigest(InPieces(other.bytes, {1}), InPieces(body, {1})));
    }
}

}  // namespace
