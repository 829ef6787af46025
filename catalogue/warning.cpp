// The warning's texts and their bounded composition.
#include "warning.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char WARNING_KEY_NO_VERSION[] = "has no version information";
const char WARNING_KEY_VERSION[]    = "is version %d.%d";
const char WARNING_KEY_LINE1[]      = "Couldn't load file driver for %s files.";
const char WARNING_KEY_LINE2[]      = "It requires a RIVEDUD library of version %d.%d or newer.";
const char WARNING_KEY_LINE3[]      = "The loaded version of RIVEDUD %s.";
const char WARNING_KEY_LINE4[]      = "You may receive this warning for other file drivers also.";
const char WARNING_KEY_CAPTION[]    = "Can't load file driver";

namespace {

// A fixed buffer filled from the front, each piece cut where the buffer ends.
class BoundedText {
public:
    BoundedText(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

    // The localised texts are formats by design (the library only hands out
    // translations whose conversions match the key's), hence not literals.
    void Format(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(buffer_ + used_, size_ - used_, format, arguments);
        va_end(arguments);
        // Measured rather than taken from vsnprintf's result, and terminated
        // again, so that a runtime whose vsnprintf leaves a cut text open
        // still gives a terminated buffer.
        buffer_[size_ - 1] = '\0';
        used_ += std::strlen(buffer_ + used_);
    }

private:
    char*  buffer_;
    size_t size_;
    size_t used_ = 0;
};

}  // namespace

const char* ComposeWarning(const char* driverName, HostVersion version, HostVersionVerdict verdict,
                           TextLocaliser& localiser, char (&message)[WARNING_MESSAGE_SIZE]) {
    char phrase[VERSION_PHRASE_SIZE];
    BoundedText phraseText(phrase, sizeof phrase);
    if (verdict == HostVersionVerdict::NO_VERSION) {
        phraseText.Format(localiser.Localise(WARNING_KEY_NO_VERSION));
    } else {
        phraseText.Format(localiser.Localise(WARNING_KEY_VERSION), version.major, version.minor);
    }

    BoundedText text(message, sizeof message);
    text.Format(localiser.Localise(WARNING_KEY_LINE1), driverName);
    text.Format("\n");
    text.Format(localiser.Localise(WARNING_KEY_LINE2), HOST_VERSION_MINIMUM_MAJOR, HOST_VERSION_MINIMUM_MINOR);
    text.Format("\n");
    text.Format(localiser.Localise(WARNING_KEY_LINE3), phrase);
    text.Format("\n");
    text.Format(localiser.Localise(WARNING_KEY_LINE4));
    return localiser.Localise(WARNING_KEY_CAPTION);
}
