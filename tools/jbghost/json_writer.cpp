/*
 * Builds indented JSON by appending to one string, with a stack of open brackets that decides
 * commas, line breaks and indentation. The value writers, Key and Open call BeforeValue first,
 * which places the separator; Open then pushes a level and Close pops it. The caller has to
 * balance the brackets and give a key before each value in an object, since neither is checked
 * here.
 */
#include "json_writer.h"

#include <cstdio>

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", u);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::BeforeValue() {
    // The comma and line break were placed before the key, so its value follows on the same line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) text_ += ',';
    level.empty = false;
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    text_ += bracket;
    levels_.push_back({bracket == '{', true});
}

void JsonWriter::Close(char bracket) {
    // Read before the pop; a level with nothing inside closes on its own line, as {} or [].
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
        text_ += '\n';
        text_.append(2 * levels_.size(), ' ');
    }
    text_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() { Open('{'); return *this; }
JsonWriter& JsonWriter::EndObject() { Close('}'); return *this; }
JsonWriter& JsonWriter::BeginArray() { Open('['); return *this; }
JsonWriter& JsonWriter::EndArray() { Close(']'); return *this; }

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    text_ += JsonQuote(key);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    text_ += JsonQuote(value);
    return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

JsonWriter& JsonWriter::StringOrNull(std::string_view value) {
    return value.empty() ? Null() : String(value);
}

// Unlike the overload above, an empty but non-null text gives "" here, not null.
JsonWriter& JsonWriter::StringOrNull(const char* value) { return value ? String(value) : Null(); }

JsonWriter& JsonWriter::NumberOrNull(int64_t value, bool present) { return present ? Number(value) : Null(); }

std::string JsonWriter::Text() const { return levels_.empty() ? text_ + "\n" : text_; }
