// The marker segments of a JBIG stream, found by their escape byte while
// the stream passes by piece by piece: the coded data is never decoded.
// A document whose header sets VLENGTH announces a length that may be too
// large and gives the page's real length later, in a NEWLEN marker
// segment. Pure: no system calls.
#ifndef FORMAT_JBIG_MARKERS_H
#define FORMAT_JBIG_MARKERS_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bih.h"

// Bytes of the private deterministic-prediction table that follows the
// header when DPON and DPPRIV are set and DPLAST is not.
constexpr uint32_t JBIG_DP_TABLE_SIZE = 1728;

class MarkerScanner {
public:
    // Takes the next bytes of the stream, header first.
    void Feed(const uint8_t* data, size_t size);

    // The length of the last NEWLEN marker segment seen so far, when the
    // header sets VLENGTH; without VLENGTH such a segment means nothing.
    std::optional<uint32_t> newLength() const { return vlength_ ? newLength_ : std::nullopt; }

    // True once the header has passed and set VLENGTH.
    bool vlength() const { return vlength_; }

private:
    // Stopped: after an ABORT marker, or an escape byte followed by no
    // marker that a stream may hold; nothing after it is looked at.
    enum class State { Header, Skip, Data, Escape, Parameter, Stopped };
    void TakeParameter();

    State state_ = State::Header;
    uint32_t headerGot_ = 0;     // header bytes seen
    uint64_t skip_ = 0;          // bytes still to pass over (State::Skip)
    uint8_t marker_ = 0;         // the marker whose parameter is collected
    uint8_t parameter_[4] = {};  // its 4-byte parameter, big-endian
    uint32_t parameterGot_ = 0;  // bytes of it collected
    bool vlength_ = false;
    std::optional<uint32_t> newLength_;
};

// The page's length: the NEWLEN marker's when there is one, the header's
// YD otherwise.
inline uint32_t PageLength(uint32_t yd, const MarkerScanner& scanner) {
    return scanner.newLength().value_or(yd);
}

#endif
