// JSON values as the online code reads them: the lobby's answers, spectating's match headers and
// the release list. Nothing builds a Value to write it; request bodies are put together as text
// with `quote` and `write_strings`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qznet::json {

struct Value {
    int32_t kind = 0;  // 0 null, 1 bool, 2 number, 3 string, 4 array, 5 object
    bool boolean = false;
    double number = 0;  // integers too
    std::string text;   // bytes as received (UTF-8 from the lobby); \u escapes above 127 read as '?'
    std::vector<Value> items;
    std::map<std::string, Value> members;  // by key, bytewise; a key held once

    // The text of a string, else empty.
    std::string str() const;
    // The texts of an array's string items in order, other items skipped; else empty.
    std::vector<std::string> strings() const;
    // The member `key` of an object, else the shared null value. Never inserts.
    const Value& operator[](const std::string& key) const;
};

// The state of one read over a byte range.
struct Reader {
    const char* pos = nullptr;
    const char* end = nullptr;
    int32_t depth = 0;  // value reads under way; a value deeper than 32 fails the document

    bool value(Value& out);
    const char* skip_space();
    // A string literal at `pos`, its decoded bytes appended to `out`.
    bool string(std::string& out);
    // When the next bytes are `word`, moves past them.
    bool literal(std::string_view word);
};

// The longest text that the online code hands to `parse`: the release list, the lobby's answers
// and messages are cut or refused beyond it, and a match header is shorter still. Reading a
// value takes up to some 260 bytes of memory per byte of text (an array of empty arrays), so this
// also bounds the memory that one read can take.
inline constexpr size_t max_text = 1048576;

// Reads one value from the start of `text` into `out` (reset to null first). The bytes after
// the value are not looked at. False when no value begins the text; `out` may then hold what was
// read before the failure.
bool parse(std::string_view text, Value& out);
bool parse(const char* data, size_t size, Value& out);

// `text` as a JSON string literal: the quote and the backslash escaped, bytes below 0x20 as
// \u00XX, every other byte as it is.
std::string quote(const std::string& text);
// A JSON array of string literals, without blanks: ["a","b"].
std::string write_strings(const std::vector<std::string>& texts);

}  // namespace qznet::json
