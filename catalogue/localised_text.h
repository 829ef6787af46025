// The localisation library as the driver uses it: warning texts by key, and
// the driver's localised name.
#ifndef CATALOGUE_LOCALISED_TEXT_H
#define CATALOGUE_LOCALISED_TEXT_H

#include <cstdint>

#include "warning.h"

// Each text is copied into a short-lived buffer of its own, released at the
// next Localise call or at the localiser's end.
class LibraryLocaliser final : public TextLocaliser {
public:
    LibraryLocaliser() = default;
    LibraryLocaliser(const LibraryLocaliser&) = delete;
    LibraryLocaliser& operator=(const LibraryLocaliser&) = delete;
    ~LibraryLocaliser();

    const char* Localise(const char* key) override;

private:
    void* buffer_ = nullptr;  // the current text's copy, from MemAlloc
};

// The driver name as the localisation library gives it, in a scratch buffer
// that lives as long as this object.
class LocalisedDriverName {
public:
    LocalisedDriverName();
    LocalisedDriverName(const LocalisedDriverName&) = delete;
    LocalisedDriverName& operator=(const LocalisedDriverName&) = delete;
    ~LocalisedDriverName();

    const char* text() const { return text_; }
    uint32_t size() const { return size_; }  // L + 1: the bytes a caller copies

private:
    void*       buffer_ = nullptr;
    const char* text_ = nullptr;
    uint32_t    size_ = 0;
};

#endif
