// A small writer of indented JSON text for the --json output. Pure.
#ifndef JBGHOST_JSON_WRITER_H
#define JBGHOST_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds one JSON value. Inside an object every value follows Key(); the
// caller keeps objects and arrays balanced. Strings are UTF-8 and come out
// escaped as JSON requires.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Number(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // null for empty text, a null pointer, or a number that is not present.
    JsonWriter& StringOrNull(std::string_view value);
    JsonWriter& StringOrNull(const char* value);
    JsonWriter& NumberOrNull(int64_t value, bool present);

    // The text written so far, with a final line end once the value is complete.
    std::string Text() const;

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    struct Level {
        bool isObject;  // object: values follow keys
        bool empty;     // nothing written inside yet
    };
    std::string text_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// The JSON string literal of UTF-8 text, quotes included.
std::string JsonQuote(std::string_view text);

#endif
