// Localised texts through the localisation library's four operations.
#include "localised_text.h"

#include <cstring>

#include "../include/kivlocn.h"
#include "../stream/kivmem.h"
#include "format_catalogue.h"

LibraryLocaliser::~LibraryLocaliser() {
    if (buffer_ != nullptr) (void)MemFree(buffer_);
}

const char* LibraryLocaliser::Localise(const char* key) {
    uint32_t size = 0;
    const char* translation = LocTextFind(key, &size);
    if (buffer_ != nullptr) (void)MemFree(buffer_);
    buffer_ = MemAlloc(size, 0);
    // Without room for the copy the key itself is a sound text to show.
    if (buffer_ == nullptr) return key;
    if (translation != nullptr) return LocTextCopy(static_cast<char*>(buffer_), translation, size);
    std::memcpy(buffer_, key, size);
    return static_cast<const char*>(buffer_);
}

LocalisedDriverName::LocalisedDriverName() {
    uint32_t length = LocTextLength(DRIVER_NAME_TEXT);
    buffer_ = MemAlloc(length + 1, 0);
    if (buffer_ == nullptr) {
        // The built-in name stands in, as a text without translation does.
        text_ = DRIVER_NAME_TEXT;
        size_ = static_cast<uint32_t>(std::strlen(DRIVER_NAME_TEXT)) + 1;
        return;
    }
    text_ = LocTextGet(static_cast<char*>(buffer_), DRIVER_NAME_TEXT, length + 1);
    size_ = length + 1;
}

LocalisedDriverName::~LocalisedDriverName() {
    if (buffer_ != nullptr) (void)MemFree(buffer_);
}
