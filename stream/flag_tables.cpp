/*
 * Translates the create and open flags into CreateFileW arguments by masking bits, then testing
 * them or indexing a constant table; no state is kept and no flag value is refused.
 */
#include "flag_tables.h"

#include "../include/zorazuz.h"

namespace {

constexpr uint32_t READ_WRITE = SYS_GENERIC_READ | SYS_GENERIC_WRITE;
constexpr uint32_t SHARE_BOTH = SYS_FILE_SHARE_READ | SYS_FILE_SHARE_WRITE;

// Indexed by the access bits of the open flags.
const uint32_t kOpenAccess[4] = {SYS_GENERIC_READ, SYS_GENERIC_WRITE, READ_WRITE, READ_WRITE};

// Indexed by the sharing bits of the open flags; the values above 0x30
// share both ways.
const uint32_t kOpenShareMode[16] = {
    SHARE_BOTH, 0, SYS_FILE_SHARE_READ, SYS_FILE_SHARE_WRITE,
    SHARE_BOTH, SHARE_BOTH, SHARE_BOTH, SHARE_BOTH,
    SHARE_BOTH, SHARE_BOTH, SHARE_BOTH, SHARE_BOTH,
    SHARE_BOTH, SHARE_BOTH, SHARE_BOTH, SHARE_BOTH,
};

// CREATE_EXCLUSIVE stays out: it chooses the disposition and must not reach the attributes.
constexpr int32_t CREATE_ATTRIBUTE_BITS = CREATE_READ_ONLY | CREATE_HIDDEN | CREATE_SYSTEM;
static_assert(CREATE_READ_ONLY == SYS_FILE_ATTRIBUTE_READONLY && CREATE_HIDDEN == SYS_FILE_ATTRIBUTE_HIDDEN &&
                  CREATE_SYSTEM == SYS_FILE_ATTRIBUTE_SYSTEM,
              "the create flags carry the attribute bits in place");

}  // namespace

uint32_t CreateAccess(int32_t flags) {
    return (flags & CREATE_READ_ONLY) ? SYS_GENERIC_READ : READ_WRITE;
}

// The masked bits pass through unshifted, which the assertion above guards: flags 0x8003 give 0x80
// | 0x3 = 0x83.
uint32_t CreateAttributes(int32_t flags) {
    return SYS_FILE_ATTRIBUTE_NORMAL | static_cast<uint32_t>(flags & CREATE_ATTRIBUTE_BITS);
}

uint32_t CreateDisposition(int32_t flags) {
    return (flags & CREATE_EXCLUSIVE) ? SYS_CREATE_NEW : SYS_CREATE_ALWAYS;
}

// The mask keeps the index within the four entries; 2 and 3 both ask for reading and writing.
uint32_t OpenAccess(int32_t flags) {
    return kOpenAccess[flags & OPEN_ACCESS_MASK];
}

// The shift makes bits 4 to 7 an index from 0 to 15: 0x20 gives 2, share for reading; 0x10 gives
// 1, no sharing.
uint32_t OpenShareMode(int32_t flags) {
    return kOpenShareMode[(flags & OPEN_SHARE_MASK) >> 4];
}
