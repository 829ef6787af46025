// The rules of the host library version gate that need no system call: how a
// version text reads as numbers and how a cached version is judged.
#ifndef CATALOGUE_HOST_VERSION_H
#define CATALOGUE_HOST_VERSION_H

#include <cstddef>
#include <cstdint>

// The oldest tag library that understands the catalogue table.
constexpr int32_t HOST_VERSION_MINIMUM_MAJOR = 51;
constexpr int32_t HOST_VERSION_MINIMUM_MINOR = 180;

struct HostVersion {
    int32_t major;  // -1: not read yet; 0 with minor -1: unreadable
    int32_t minor;
};

// The states no version text reads as: minor -1 never comes out of
// ParseVersionText.
constexpr HostVersion HOST_VERSION_NOT_READ{-1, -1};
// The library was not found by its module name, or its file name, its
// version resource or a query of it could not be had. Such a library
// passes: the gate refuses only a library that shows an old version, or a
// resource without a number, and a host whose library cannot be read at
// all is not kept from its catalogue for that.
constexpr HostVersion HOST_VERSION_UNREADABLE{0, -1};

// Reads "major.minor[.anything]" from the first `length` bytes of `text`,
// stopping early at a NUL. Characters are not checked for being digits: each
// one adds (character - '0') as a signed byte, in wrapping 32-bit arithmetic,
// so the numbers are defined for any text. A text without "." has minor 0;
// an empty text reads as 0.0.
HostVersion ParseVersionText(const char* text, size_t length);

enum class HostVersionVerdict {
    PASS,        // recent enough, or its version could not be read at all
    NO_VERSION,  // a version resource without a usable version number
    OUTDATED,    // older than the minimum
};

HostVersionVerdict JudgeHostVersion(HostVersion version);

#endif
