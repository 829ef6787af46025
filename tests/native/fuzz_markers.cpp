// The marker scan on any stream: the same answer whether the stream comes
// whole or in pieces of every size, VLENGTH as the header's options byte
// says, and a NEWLEN length only for a header that sets VLENGTH.
#include <cstddef>
#include <cstdint>

#include "../../format/jbig_markers.h"

namespace {

MarkerScanner Scan(const uint8_t* data, size_t size, size_t piece) {
    MarkerScanner scanner;
    for (size_t at = 0; at < size; at += piece) scanner.Feed(data + at, size - at < piece ? size - at : piece);
    return scanner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the piece size; the rest is the stream.
    size_t piece = data[0] % 31 + 1;
    const uint8_t* stream = data + 1;
    size_t bytes = size - 1;
    MarkerScanner whole = Scan(stream, bytes, bytes == 0 ? 1 : bytes);
    MarkerScanner pieces = Scan(stream, bytes, piece);
    if (whole.vlength() != pieces.vlength() || whole.newLength() != pieces.newLength()) __builtin_trap();
    bool vlength = bytes >= BIH_SIZE && (stream[offsetof(Bih, options)] & BIH_OPTION_VLENGTH) != 0;
    if (whole.vlength() != vlength) __builtin_trap();
    if (whole.newLength() && !vlength) __builtin_trap();
    if (PageLength(7, whole) != whole.newLength().value_or(7)) __builtin_trap();
    return 0;
}
