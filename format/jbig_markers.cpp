#include "jbig_markers.h"

namespace {

constexpr uint8_t ESC = 0xFF;
constexpr uint32_t OPTIONS_OFFSET = offsetof(Bih, options);

// What follows an escape byte.
constexpr uint8_t MARKER_STUFF = 0x00;    // a coded 0xFF byte
constexpr uint8_t MARKER_SDNORM = 0x02;   // end of a stripe
constexpr uint8_t MARKER_SDRST = 0x03;    // end of a stripe, coder reset
constexpr uint8_t MARKER_NEWLEN = 0x05;   // 4 bytes: the page's real length
constexpr uint8_t MARKER_ATMOVE = 0x06;   // 6 bytes: where the adaptive pixel moves
constexpr uint8_t MARKER_COMMENT = 0x07;  // 4 bytes: the length of the comment that follows

constexpr uint32_t ATMOVE_PARAMETER = 6;

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

void MarkerScanner::TakeParameter() {
    uint32_t value = BigEndian32(parameter_);
    if (marker_ == MARKER_NEWLEN) {
        newLength_ = value;
        state_ = State::Data;
    } else {
        // A comment's text may hold escape bytes of its own: passed over whole.
        skip_ = value;
        state_ = skip_ ? State::Skip : State::Data;
    }
}

void MarkerScanner::Feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && state_ != State::Stopped) {
        switch (state_) {
            case State::Header: {
                if (headerGot_ == OPTIONS_OFFSET) {
                    uint8_t options = data[i];
                    vlength_ = (options & BIH_OPTION_VLENGTH) != 0;
                    uint8_t dp = options & (BIH_OPTION_DPON | BIH_OPTION_DPPRIV | BIH_OPTION_DPLAST);
                    if (dp == (BIH_OPTION_DPON | BIH_OPTION_DPPRIV)) skip_ = JBIG_DP_TABLE_SIZE;
                }
                ++i;
                if (++headerGot_ == BIH_SIZE) state_ = skip_ ? State::Skip : State::Data;
                break;
            }
            case State::Skip: {
                uint64_t take = size - i < skip_ ? size - i : skip_;
                i += static_cast<size_t>(take);
                skip_ -= take;
                if (skip_ == 0) state_ = State::Data;
                break;
            }
            case State::Data:
                if (data[i++] == ESC) state_ = State::Escape;
                break;
            case State::Escape: {
                uint8_t marker = data[i++];
                if (marker == MARKER_STUFF || marker == MARKER_SDNORM || marker == MARKER_SDRST) {
                    state_ = State::Data;
                } else if (marker == MARKER_NEWLEN || marker == MARKER_COMMENT) {
                    marker_ = marker;
                    parameterGot_ = 0;
                    state_ = State::Parameter;
                } else if (marker == MARKER_ATMOVE) {
                    skip_ = ATMOVE_PARAMETER;
                    state_ = State::Skip;
                } else {
                    // ABORT (0x04) ends the stream; anything else is no
                    // marker that a reader could pass over.
                    state_ = State::Stopped;
                }
                break;
            }
            case State::Parameter:
                parameter_[parameterGot_++] = data[i++];
                if (parameterGot_ == sizeof parameter_) TakeParameter();
                break;
            case State::Stopped:
                break;
        }
    }
}
