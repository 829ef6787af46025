// The rules of the localisation library that need no system call: reading a
// catalogue file, the format-safety test of a translation, and the lookup.
#ifndef KIVLOCN_MESSAGE_CATALOGUE_H
#define KIVLOCN_MESSAGE_CATALOGUE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CatalogueEntry {
    std::string key;          // the text as callers hand it in
    std::string translation;  // what they get for it
};

// The entries of a catalogue file, in file order, escapes resolved, still in
// the file's encoding (the leading byte-order mark removed). Lines that form
// no entry are skipped; duplicates are kept here.
std::vector<CatalogueEntry> ParseCatalogueFile(std::string_view bytes);

// The arguments that a printf format consumes, one word per argument: the
// conversion's length modifier and character ("d", "ld", "s"), or "*" for a
// width or precision taken from the arguments. Nothing when the format holds
// "%n", a positional or unknown conversion, or a "%" that is not finished.
std::optional<std::vector<std::string>> FormatArguments(std::string_view format);

// Whether `translation` may stand in for `key` as a format: both readable,
// consuming the same arguments in the same order.
bool FormatsAgree(std::string_view key, std::string_view translation);

// Translations by key, built once and then only read.
class MessageCatalogue {
public:
    MessageCatalogue() = default;
    // Keeps the first entry of each key whose translation agrees with it as
    // a format; drops the others.
    explicit MessageCatalogue(std::vector<CatalogueEntry> entries);

    // The translation of `key`, or null.
    const std::string* Find(std::string_view key) const;

private:
    std::vector<CatalogueEntry> entries_;  // sorted by key, one per key
};

#endif
