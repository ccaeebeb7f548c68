#include "net/json.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>

namespace qznet::json {

namespace {

// Numbers are data: they read the same whatever locale the program runs in.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool number_byte(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Value::str() const { return kind == 3 ? text : std::string(); }

std::vector<std::string> Value::strings() const {
    std::vector<std::string> out;
    if (kind != 4) return out;
    for (const Value& item : items) {
        if (item.kind == 3) out.push_back(item.text);
    }
    return out;
}

const Value& Value::operator[](const std::string& key) const {
    // Never destroyed: threads that outlive the caller (a detached update check) may read it at
    // exit.
    static const Value* const shared_null = new Value();
    if (kind != 5) return *shared_null;
    auto found = members.find(key);
    return found == members.end() ? *shared_null : found->second;
}

const char* Reader::skip_space() {
    while (pos < end && (*pos == 0x09 || *pos == 0x0A || *pos == 0x0D || *pos == 0x20)) ++pos;
    return pos;
}

bool Reader::literal(std::string_view word) {
    if (static_cast<size_t>(end - pos) < word.size() || std::memcmp(pos, word.data(), word.size()) != 0) {
        return false;
    }
    pos += word.size();
    return true;
}

bool Reader::string(std::string& out) {
    if (pos >= end || *pos != '"') return false;
    ++pos;
    while (pos < end) {
        char c = *pos;
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            ++pos;
            continue;
        }
        if (end - pos < 2) return false;
        char escaped = pos[1];
        switch (escaped) {
        case 'b': out += '\x08'; break;
        case 'f': out += '\x0c'; break;
        case 'n': out += '\x0a'; break;
        case 'r': out += '\x0d'; break;
        case 't': out += '\x09'; break;
        case 'u': {
            // Exactly four hex digits, all inside the text.
            if (end - pos < 6) return false;
            unsigned code = 0;
            for (int i = 2; i < 6; ++i) {
                int digit = hex_digit(pos[i]);
                if (digit < 0) return false;
                code = code * 16 + static_cast<unsigned>(digit);
            }
            // No UTF-8 encoding and no surrogate pairs: what is not ASCII reads as '?'.
            out += code < 128 ? static_cast<char>(code) : '?';
            pos += 6;
            continue;
        }
        default: out += escaped; break;
        }
        pos += 2;
    }
    return false;
}

bool Reader::value(Value& out) {
    if (++depth > 32) return false;
    skip_space();
    if (pos >= end) return false;
    char c = *pos;
    if (c == '{') {
        out.kind = 5;
        ++pos;
        skip_space();
        if (pos < end && *pos == '}') {
            ++pos;
            --depth;
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            if (!string(key)) return false;
            skip_space();
            if (pos >= end || *pos != ':') return false;
            ++pos;
            // A key given twice keeps its last value.
            Value& member = out.members[key];
            member = Value();
            if (!value(member)) return false;
            skip_space();
            if (pos >= end) return false;
            if (*pos == ',') {
                ++pos;
                continue;
            }
            if (*pos != '}') return false;
            ++pos;
            break;
        }
    } else if (c == '[') {
        out.kind = 4;
        ++pos;
        skip_space();
        if (pos < end && *pos == ']') {
            ++pos;
            --depth;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            if (!value(out.items.back())) return false;
            skip_space();
            if (pos >= end) return false;
            if (*pos == ']') {
                ++pos;
                break;
            }
            if (*pos != ',') return false;
            ++pos;
        }
    } else if (c == '"') {
        out.kind = 3;
        if (!string(out.text)) return false;
    } else if (literal("true")) {
        out.kind = 1;
        out.boolean = true;
    } else if (literal("false")) {
        out.kind = 1;
        out.boolean = false;
    } else if (literal("null")) {
        out.kind = 0;
    } else {
        char run[33];
        size_t length = 0;
        while (length < 32 && pos + length < end && number_byte(pos[length])) {
            run[length] = pos[length];
            ++length;
        }
        run[length] = 0;
        char* stop = run;
        double number = strtod_l(run, &stop, c_locale());
        if (stop == run || !(std::fabs(number) <= std::numeric_limits<double>::max())) return false;
        out.kind = 2;
        out.number = number;
        pos += stop - run;
    }
    --depth;
    return true;
}

bool parse(const char* data, size_t size, Value& out) {
    out = Value();
    Reader reader;
    reader.pos = data;
    reader.end = data + size;
    return reader.value(out);
}

bool parse(std::string_view text, Value& out) { return parse(text.data(), text.size(), out); }

std::string quote(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (unsigned char c : text) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string write_strings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += quote(texts[i]);
    }
    out += ']';
    return out;
}

}  // namespace qznet::json
