// The instance's bookkeeping of its stream's position: what a transfer
// counts and where it leaves the stream. Offsets are signed 32-bit words;
// no system calls here.
#ifndef DRIVER_POSITION_H
#define DRIVER_POSITION_H

#include <cstdint>

// The bytes that a read of `asked` bytes delivered, by its result (not
// negative): a stream cannot place more in the buffer than it was given
// room for, so a result above the count is taken as the count.
int32_t BytesDelivered(int32_t result, int32_t asked);

// The position `count` bytes (not negative) after `position`. A lost
// position (negative) stays lost, and so does one that would pass the
// largest 32-bit offset: both give -1, never a value that wrapped round.
int32_t AdvancedPosition(int32_t position, int32_t count);

#endif
