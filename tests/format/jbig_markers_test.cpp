// The marker scan of a JBIG stream: the NEWLEN length of a VLENGTH page,
// found without decoding, whether the stream comes whole, in pieces or byte
// by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "../../format/jbig_markers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 20-byte header with YD 1000 and the options byte given.
Bytes Header(uint8_t options) {
    Bytes h = {0, 0, 1, 0, 0, 0, 0, 64, 0, 0, 0x03, 0xE8, 0, 0, 0, 8, 8, 0, 3, options};
    return h;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const uint8_t VLENGTH = BIH_OPTION_VLENGTH;
const Bytes kStripe = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0x02};   // coded data with a stuffed 0xFF, SDNORM
const Bytes kNewLen700 = {0xFF, 0x05, 0x00, 0x00, 0x02, 0xBC};  // NEWLEN 700

struct ScanCase {
    const char* id;
    Bytes stream;
    bool vlength;
    std::optional<uint32_t> newLength;
};

std::vector<ScanCase> ScanCases() {
    Bytes dpTable(JBIG_DP_TABLE_SIZE, 0x11);
    dpTable[100] = 0xFF;  // looks like NEWLEN 0xFFFF..., inside the table
    dpTable[101] = 0x05;
    Bytes comment = {0xFF, 0x07, 0, 0, 0, 6, 0xFF, 0x05, 0, 0, 0, 9};  // a comment that holds "NEWLEN 9"
    Bytes atmove = {0xFF, 0x06, 0, 0, 0, 5, 0xFF, 0x05};              // parameters holding FF 05
    return {
        {"no marker", Join({Header(VLENGTH), kStripe}), true, {}},
        {"newlen after a stripe", Join({Header(VLENGTH), kStripe, kNewLen700, kStripe}), true, 700},
        {"without VLENGTH the marker means nothing", Join({Header(0), kStripe, kNewLen700}), false, {}},
        {"the last of two", Join({Header(VLENGTH), kNewLen700, kStripe, {0xFF, 0x05, 0, 0, 1, 0}}), true, 256},
        {"comment text is passed over", Join({Header(VLENGTH), comment, kStripe}), true, {}},
        {"comment then newlen", Join({Header(VLENGTH), comment, kNewLen700}), true, 700},
        {"atmove parameters are passed over", Join({Header(VLENGTH), atmove, kStripe}), true, {}},
        {"private table is passed over",
         Join({Header(VLENGTH | BIH_OPTION_DPON | BIH_OPTION_DPPRIV), dpTable, kNewLen700}), true, 700},
        {"a table of the previous image is not in the stream",
         Join({Header(VLENGTH | BIH_OPTION_DPON | BIH_OPTION_DPPRIV | BIH_OPTION_DPLAST), kNewLen700}), true, 700},
        {"abort ends the scan", Join({Header(VLENGTH), {0xFF, 0x04}, kNewLen700}), true, {}},
        {"an unknown marker ends the scan", Join({Header(VLENGTH), {0xFF, 0x09}, kNewLen700}), true, {}},
        {"newlen bytes in the header itself", Join({{0xFF, 0x05}, Bytes(17, 0), {VLENGTH}, kStripe}), true, {}},
    };
}

TEST(MarkerScanner, FindsNewLenWholeInPiecesAndByteByByte) {
    for (const ScanCase& c : ScanCases()) {
        for (size_t piece : {c.stream.size(), size_t{7}, size_t{1}}) {
            MarkerScanner scanner;
            for (size_t at = 0; at < c.stream.size(); at += piece) {
                scanner.Feed(c.stream.data() + at, std::min(piece, c.stream.size() - at));
            }
            EXPECT_EQ(scanner.vlength(), c.vlength) << c.id << ", pieces of " << piece;
            EXPECT_EQ(scanner.newLength(), c.newLength) << c.id << ", pieces of " << piece;
            EXPECT_EQ(PageLength(1000, scanner), c.newLength.value_or(1000)) << c.id;
        }
    }
}

}  // namespace
