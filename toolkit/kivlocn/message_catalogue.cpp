// Catalogue files, format safety and lookup.
#include "message_catalogue.h"

#include <algorithm>

namespace {

// Turns the bytes of a catalogue file into pairs of key and translation, and answers lookups from
// a sorted vector. ParseCatalogueFile cuts the bytes into line views and copies out unescaped
// pairs. The MessageCatalogue constructor sorts them and passes each key's first entry through
// FormatsAgree, and Find relies on that order for its binary search. A change of encoding belongs
// between parsing and construction, since sorting and comparison work on the bytes as given.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view KEY_MARK = "< ";
constexpr std::string_view TRANSLATION_MARK = "> ";

// Reads left to right and consumes both characters of an escape, so an escaped backslash followed
// by n stays a backslash and an n. A backslash before another character, or at the end, is kept.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The views point into the caller's buffer, which must outlive them. A final newline adds no empty
// line.
std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

constexpr std::string_view FLAGS = "-+ #0";
constexpr std::string_view CONVERSIONS = "diouxXcCsSpeEfFgGaA";
// Longest first, so that "ll" is not read as "l".
constexpr std::string_view kLengthModifiers[] = {"I64", "I32", "hh", "ll", "h", "l", "L", "j", "z", "t", "w", "I"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<CatalogueEntry> ParseCatalogueFile(std::string_view bytes) {
    if (bytes.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) bytes.remove_prefix(BYTE_ORDER_MARK.size());
    std::vector<CatalogueEntry> entries;
    std::vector<std::string_view> lines = Lines(bytes);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // A mismatch advances by one line only, so of two key lines in a row the second can still
        // pair with the translation below it.
        if (lines[i].substr(0, 2) != KEY_MARK || lines[i + 1].substr(0, 2) != TRANSLATION_MARK) continue;
        entries.push_back({Unescape(lines[i].substr(2)), Unescape(lines[i + 1].substr(2))});
        ++i;
    }
    return entries;
}

std::optional<std::vector<std::string>> FormatArguments(std::string_view format) {
    std::vector<std::string> arguments;
    size_t i = 0;
    // Reads as '\0' past the end, so a format that stops early falls through to the conversion
    // test and is refused.
    auto at = [&](size_t k) { return k < format.size() ? format[k] : '\0'; };
    while (i < format.size()) {
        if (format[i++] != '%') continue;
        if (at(i) == '%') {
            ++i;
            continue;
        }
        while (i < format.size() && FLAGS.find(format[i]) != std::string_view::npos) ++i;
        if (at(i) == '*') {
            arguments.push_back("*");
            ++i;
        } else {
            while (IsDigit(at(i))) ++i;
            // In "%1$s" the digits were taken as a width; the '$' shows they were a position.
            if (at(i) == '$') return std::nullopt;
        }
        if (at(i) == '.') {
            ++i;
            if (at(i) == '*') {
                arguments.push_back("*");
                ++i;
            } else {
                while (IsDigit(at(i))) ++i;
            }
        }
        std::string_view modifier;
        for (std::string_view candidate : kLengthModifiers) {
            if (format.substr(i, candidate.size()) == candidate) {
                modifier = candidate;
                break;
            }
        }
        i += modifier.size();
        char conversion = at(i);
        if (conversion == '\0' || CONVERSIONS.find(conversion) == std::string_view::npos) return std::nullopt;
        ++i;
        // Flags and literal widths are not recorded: "%-5ld" gives "ld", while "%*.2f" gives "*"
        // and "f".
        arguments.push_back(std::string(modifier) + conversion);
    }
    return arguments;
}

// The match is by spelling, so "%d" and "%i" disagree. Two texts without conversions agree through
// empty lists.
bool FormatsAgree(std::string_view key, std::string_view translation) {
    std::optional<std::vector<std::string>> wanted = FormatArguments(key);
    std::optional<std::vector<std::string>> given = FormatArguments(translation);
    return wanted && given && *wanted == *given;
}

MessageCatalogue::MessageCatalogue(std::vector<CatalogueEntry> entries) {
    // Stable, so that of several entries for one key the first in the file
    // comes first and is the one kept.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.key < b.key; });
    for (size_t i = 0; i < entries.size(); ++i) {
        // Compares with the sorted input, not with entries_, so a first entry refused for its
        // format still hides later ones.
        if (i > 0 && entries[i].key == entries[i - 1].key) continue;
        if (!FormatsAgree(entries[i].key, entries[i].translation)) continue;
        entries_.push_back(entries[i]);
    }
}

const std::string* MessageCatalogue::Find(std::string_view key) const {
    auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                  [](const CatalogueEntry& entry, std::string_view k) { return entry.key < k; });
    // lower_bound stops at the first key not less than the wanted one, which may be a different
    // key.
    if (found == entries_.end() || found->key != key) return nullptr;
    return &found->translation;
}
