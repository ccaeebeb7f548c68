// The small printf-like shim through which the sound chip code prints its own messages, and the
// sound board's fatal stop. Messages go to stderr only when QZ3_CHIP_LOG is set (looked up once
// per process); none of this changes what the chips compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace snd {

// One value for sound_log_format. Integer kinds carry the value in both integer fields.
struct sound_log_arg {
    enum kind_type : int { signed_value = 0, unsigned_value = 1, floating_value = 2, text_value = 3 };
    int kind = signed_value;
    int64_t s = 0;
    uint64_t u = 0;
    double f = 0.0;
    const char* text = nullptr;
};

// True when QZ3_CHIP_LOG is set to anything; the variable is read at the first call only.
bool sound_log_enabled();

// Format one value and write it to stderr (no newline added), when sound_log_enabled().
void sound_log_int(const char* format, int value);
void sound_log_uint(const char* format, unsigned value);

// printf-style formatting over typed values: length letters are dropped and integers print as
// 64-bit values; missing values print as 0. See the .cpp for the conversion rules.
std::string sound_log_format(const char* format, const sound_log_arg* args, size_t count);

// The characters [chars, chars + length) followed by the C string tail.
std::string sound_log_append(const char* chars, size_t length, const char* tail);

// Logs "fatal: <text>" and raises the process-wide stop flag that the sound board checks before
// it runs; it never throws.
void sound_fatal(const char* text);
bool sound_fatal_raised();

}  // namespace snd
