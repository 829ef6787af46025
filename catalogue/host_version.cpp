// Version-text reading and the judgement of the cached version.
#include "host_version.h"

namespace {

// One step of major * 10 + digit. The character is a signed byte and is not
// checked; unsigned arithmetic gives the 32-bit wrap without overflow.
int32_t AddCharacter(int32_t number, char character) {
    uint32_t digit = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(character)) - '0');
    return static_cast<int32_t>(static_cast<uint32_t>(number) * 10u + digit);
}

}  // namespace

HostVersion ParseVersionText(const char* text, size_t length) {
    HostVersion version{0, 0};
    size_t at = 0;
    auto ended = [&] { return at >= length || text[at] == '\0'; };
    while (!ended() && text[at] != '.') version.major = AddCharacter(version.major, text[at++]);
    if (ended()) return version;
    ++at;  // the "." after major
    while (!ended() && text[at] != '.') version.minor = AddCharacter(version.minor, text[at++]);
    return version;
}

HostVersionVerdict JudgeHostVersion(HostVersion version) {
    if (version.major == HOST_VERSION_NOT_READ.major && version.minor == HOST_VERSION_NOT_READ.minor) {
        return HostVersionVerdict::PASS;
    }
    if (version.major == HOST_VERSION_UNREADABLE.major && version.minor == HOST_VERSION_UNREADABLE.minor) {
        return HostVersionVerdict::PASS;
    }
    if (version.major == 0 && version.minor == 0) return HostVersionVerdict::NO_VERSION;
    if (version.major > HOST_VERSION_MINIMUM_MAJOR ||
        (version.major == HOST_VERSION_MINIMUM_MAJOR && version.minor >= HOST_VERSION_MINIMUM_MINOR)) {
        return HostVersionVerdict::PASS;
    }
    return HostVersionVerdict::OUTDATED;
}
