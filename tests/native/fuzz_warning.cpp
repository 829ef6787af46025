// Composition of the outdated-library warning from any translations whose
// conversions match their keys', any driver name and any version numbers,
// against the message formatted whole here and cut at 259 bytes (the
// version phrase at 39). The localiser hands out each text in a block of
// its own that the next call frees, so a text used after its time is
// caught, as is a write beyond the 260-byte message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "../../catalogue/warning.h"

namespace {

// The conversions of each key, in order, and the key itself.
struct KeyShape {
    const char* key;
    std::vector<const char*> conversions;
};

std::vector<KeyShape> Shapes() {
    return {{WARNING_KEY_NO_VERSION, {}}, {WARNING_KEY_VERSION, {"%d", "%d"}}, {WARNING_KEY_LINE1, {"%s"}},
            {WARNING_KEY_LINE2, {"%d", "%d"}}, {WARNING_KEY_LINE3, {"%s"}}, {WARNING_KEY_LINE4, {}},
            {WARNING_KEY_CAPTION, {}}};
}

// Literal text of any bytes but NUL; a '%' stands for itself.
std::string Literal(FuzzedDataProvider& input) {
    std::string raw = input.ConsumeRandomLengthString(120);
    std::string out;
    for (char c : raw) {
        if (c == '\0') continue;
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

class FuzzedLocaliser : public TextLocaliser {
public:
    explicit FuzzedLocaliser(FuzzedDataProvider& input) {
        for (const KeyShape& shape : Shapes()) {
            std::string text = shape.key;
            if (input.ConsumeBool()) {
                text = Literal(input);
                for (const char* conversion : shape.conversions) text += conversion + Literal(input);
            }
            texts.push_back(text);
        }
    }
    ~FuzzedLocaliser() { delete[] current_; }

    const char* Localise(const char* key) override {
        asked.push_back(key);
        delete[] current_;
        const std::string& text = texts[IndexOf(key)];
        current_ = new char[text.size() + 1];
        std::memcpy(current_, text.c_str(), text.size() + 1);
        return current_;
    }

    static size_t IndexOf(const char* key) {
        std::vector<KeyShape> shapes = Shapes();
        for (size_t i = 0; i < shapes.size(); ++i) {
            if (std::strcmp(shapes[i].key, key) == 0) return i;
        }
        __builtin_trap();
    }

    std::vector<std::string> texts;   // by key, in the order of Shapes()
    std::vector<std::string> asked;   // keys in the order they were asked for

private:
    char* current_ = nullptr;
};

// The translations are formats by construction, with the key's conversions.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::string Formatted(const std::string& format, Args... args) {
    int length = std::snprintf(nullptr, 0, format.c_str(), args...);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), args...);
    out.resize(static_cast<size_t>(length));
    return out;
}
#pragma clang diagnostic pop

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    HostVersion version{input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>()};
    HostVersionVerdict verdict = input.ConsumeBool() ? HostVersionVerdict::NO_VERSION : HostVersionVerdict::OUTDATED;
    std::string driverName = input.ConsumeRandomLengthString(300);
    FuzzedLocaliser localiser(input);
    const std::vector<std::string>& t = localiser.texts;

    auto* message = new char[1][WARNING_MESSAGE_SIZE];
    const char* caption = ComposeWarning(driverName.c_str(), version, verdict, localiser, message[0]);

    std::string phrase = verdict == HostVersionVerdict::NO_VERSION ? Formatted(t[0])
                                                                   : Formatted(t[1], version.major, version.minor);
    phrase = phrase.substr(0, VERSION_PHRASE_SIZE - 1);
    std::string whole = Formatted(t[2], driverName.c_str()) + "\n" + Formatted(t[3], 51, 180) + "\n" +
                        Formatted(t[4], phrase.c_str()) + "\n" + Formatted(t[5]);
    std::string expected = whole.substr(0, WARNING_MESSAGE_SIZE - 1);
    if (std::memchr(message[0], '\0', WARNING_MESSAGE_SIZE) == nullptr) __builtin_trap();
    if (expected != message[0]) __builtin_trap();
    if (caption == nullptr || t[6] != caption) __builtin_trap();
    const char* phraseKey = verdict == HostVersionVerdict::NO_VERSION ? WARNING_KEY_NO_VERSION : WARNING_KEY_VERSION;
    std::vector<std::string> order = {phraseKey, WARNING_KEY_LINE1, WARNING_KEY_LINE2, WARNING_KEY_LINE3,
                                      WARNING_KEY_LINE4, WARNING_KEY_CAPTION};
    if (localiser.asked != order) __builtin_trap();
    delete[] message;
    return 0;
}
