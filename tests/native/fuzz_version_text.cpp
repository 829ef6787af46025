// Version-text reading and the gate's verdict on any text, against a reading
// written here from the rule: digits folded as major * 10 + (c - '0') in
// signed, wrapping 32-bit arithmetic, major up to the first '.', minor up to
// the next '.', and the text ending at its length or its first NUL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../../catalogue/host_version.h"

namespace {

int32_t Fold(const std::string& digits) {
    int64_t number = 0;
    for (char c : digits) {
        number = number * 10 + (static_cast<signed char>(c) - '0');
        number = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number)));
    }
    return static_cast<int32_t>(number);
}

HostVersion Model(const std::string& whole) {
    std::string text = whole.substr(0, whole.find('\0'));
    size_t dot = text.find('.');
    if (dot == std::string::npos) return {Fold(text), 0};
    std::string rest = text.substr(dot + 1);
    return {Fold(text.substr(0, dot)), Fold(rest.substr(0, rest.find('.')))};
}

HostVersionVerdict ModelVerdict(HostVersion v) {
    if ((v.major == -1 && v.minor == -1) || (v.major == 0 && v.minor == -1)) return HostVersionVerdict::PASS;
    if (v.major == 0 && v.minor == 0) return HostVersionVerdict::NO_VERSION;
    if (v.major > 51 || (v.major == 51 && v.minor >= 180)) return HostVersionVerdict::PASS;
    return HostVersionVerdict::OUTDATED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text lies in a buffer of exactly `size` bytes, so that a read
    // beyond the length given is caught.
    std::string text(reinterpret_cast<const char*>(data), size);
    char* exact = new char[size];
    text.copy(exact, size);
    HostVersion read = ParseVersionText(exact, size);
    delete[] exact;
    HostVersion expected = Model(text);
    if (read.major != expected.major || read.minor != expected.minor) __builtin_trap();
    if (JudgeHostVersion(read) != ModelVerdict(read)) __builtin_trap();
    // The cached states that no text produces are judged too.
    for (HostVersion state : {HostVersion{-1, -1}, HostVersion{0, -1}, HostVersion{0, 0}}) {
        if (JudgeHostVersion(state) != ModelVerdict(state)) __builtin_trap();
    }
    return 0;
}
