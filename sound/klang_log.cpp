#include "sound/klang_log.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace snd {

namespace {

std::atomic<bool> fatal_raised{false};

// Doubles reach integer conversions only through here: NaN and out-of-range values must not
// become undefined behaviour.
int64_t to_int64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

int64_t signed_of(const sound_log_arg& arg) {
    return arg.kind == sound_log_arg::floating_value ? to_int64(arg.f) : arg.s;
}

uint64_t unsigned_of(const sound_log_arg& arg) {
    switch (arg.kind) {
    case sound_log_arg::signed_value:
        // A negative int prints as its 32-bit pattern, as the chip code's %x of an int expects.
        if (arg.s >= -2147483648LL && arg.s <= -1) return uint32_t(int32_t(arg.s));
        return arg.u;
    case sound_log_arg::floating_value: return uint64_t(to_int64(arg.f));
    default: return arg.u;
    }
}

double double_of(const sound_log_arg& arg) {
    switch (arg.kind) {
    case sound_log_arg::floating_value: return arg.f;
    case sound_log_arg::signed_value: return double(arg.s);
    default: return double(arg.u);
    }
}

// Formats one directive into a 256-character buffer and appends what fitted.
template <typename T>
void append_piece(std::string& out, const std::string& directive, T value) {
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
    if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

void write_stderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

bool sound_log_enabled() {
    static const bool enabled = std::getenv("QZ3_CHIP_LOG") != nullptr;
    return enabled;
}

void sound_log_int(const char* format, int value) {
    if (!sound_log_enabled()) return;
    sound_log_arg arg;
    arg.kind = sound_log_arg::signed_value;
    arg.s = value;
    arg.u = uint64_t(int64_t(value));
    write_stderr(sound_log_format(format, &arg, 1));
}

void sound_log_uint(const char* format, unsigned value) {
    if (!sound_log_enabled()) return;
    sound_log_arg arg;
    arg.kind = sound_log_arg::unsigned_value;
    arg.s = value;
    arg.u = value;
    write_stderr(sound_log_format(format, &arg, 1));
}

std::string sound_log_append(const char* chars, size_t length, const char* tail) {
    std::string result(chars, length);
    result += tail;
    return result;
}

// Each directive keeps its flags, width and precision and drops its length letters; then:
// floating conversions take the value as a double; d and i print it as a 64-bit signed value;
// o, u, x and X as 64-bit unsigned (a negative int as its 32-bit pattern); c prints the low
// byte; p prints hex; s prints a text, or a number for a non-text value; an unknown conversion
// prints its own letter. Every directive consumes one value; a missing value is 0.
std::string sound_log_format(const char* format, const sound_log_arg* args, size_t count) {
    std::string out;
    size_t next = 0;
    const sound_log_arg zero;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char* directive_start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p && ((*p >= '0' && *p <= '9') || *p == '.')) ++p;
        const size_t directive_length = size_t(p - directive_start);
        while (*p && std::strchr("hlLqjzt", *p)) ++p;
        const bool have_value = next < count;
        const sound_log_arg& arg = have_value ? args[next++] : zero;
        if (!*p) {
            append_piece(out, sound_log_append(directive_start, directive_length, "lld"), (long long)signed_of(arg));
            break;
        }
        const char conversion = *p++;
        const char conversion_text[2] = {conversion, 0};
        switch (conversion) {
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            append_piece(out, sound_log_append(directive_start, directive_length, conversion_text), double_of(arg));
            break;
        case 'd':
        case 'i':
            append_piece(out, sound_log_append(directive_start, directive_length, "lld"), (long long)signed_of(arg));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            const char ll[4] = {'l', 'l', conversion, 0};
            append_piece(out, sound_log_append(directive_start, directive_length, ll),
                         (unsigned long long)unsigned_of(arg));
            break;
        }
        case 'c':
            if (have_value)
                append_piece(out, sound_log_append(directive_start, directive_length, "c"),
                             int(uint8_t(signed_of(arg))));
            break;
        case 'p': append_piece(out, std::string("%llx"), (unsigned long long)unsigned_of(arg)); break;
        case 's':
            if (arg.kind == sound_log_arg::text_value)
                append_piece(out, sound_log_append(directive_start, directive_length, "s"),
                             arg.text ? arg.text : "(null)");
            else
                append_piece(out, std::string("%lld"), (long long)signed_of(arg));
            break;
        default: out += conversion; break;
        }
    }
    return out;
}

void sound_fatal(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    std::fprintf(stderr, "fatal: %s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
    fatal_raised.store(true);
}

bool sound_fatal_raised() { return fatal_raised.load(); }

}  // namespace snd
