// Composition of the outdated-library warning. Pure: the localised texts come
// from a TextLocaliser, and the message is composed into a fixed buffer.
#ifndef CATALOGUE_WARNING_H
#define CATALOGUE_WARNING_H

#include <cstdint>

#include "host_version.h"

// English keys of the warning's texts, offered to the localisation library.
extern const char WARNING_KEY_NO_VERSION[];  // "has no version information"
extern const char WARNING_KEY_VERSION[];     // "is version %d.%d": major, minor
extern const char WARNING_KEY_LINE1[];       // %s: the driver's name
extern const char WARNING_KEY_LINE2[];       // %d.%d: the minimum version
extern const char WARNING_KEY_LINE3[];       // %s: the version phrase
extern const char WARNING_KEY_LINE4[];
extern const char WARNING_KEY_CAPTION[];

constexpr uint32_t WARNING_MESSAGE_SIZE = 260;  // bytes, terminator included
constexpr uint32_t VERSION_PHRASE_SIZE  = 40;   // bytes, terminator included

class TextLocaliser {
public:
    // The text to use for `key`: its translation, or the key itself. The
    // text stays readable until the next call or the localiser's end.
    virtual const char* Localise(const char* key) = 0;

protected:
    ~TextLocaliser() = default;
};

// Composes the four lines of the warning for a failing verdict (NO_VERSION
// or OUTDATED, `version` then giving the numbers shown) into `message`, and
// returns the localised caption, readable while `localiser` allows. Each
// key is localised just before its use, in the order phrase, lines 1 to 4,
// caption. A localised text that does not fit is cut at the end of its
// buffer; `message` always ends in a NUL within its size.
const char* ComposeWarning(const char* driverName, HostVersion version, HostVersionVerdict verdict,
                           TextLocaliser& localiser, char (&message)[WARNING_MESSAGE_SIZE]);

#endif
