// The command line of a test tool: options in any order, each followed by a fixed number of
// values, and status 2 with the usage text for a bad one. A tool walks it with next(), takes
// each option's values with values(), and answers --help with its usage text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tooloptions {

class CommandLine {
public:
    CommandLine(const char* tool, const char* usage, int argc, char** argv)
        : tool_(tool), usage_(usage), argc_(argc), argv_(argv) {}

    // Moves to the next option; false at the end.
    bool next() {
        at_ += 1 + taken_;
        taken_ = 0;
        return at_ < argc_;
    }
    std::string_view option() const { return argv_[at_]; }
    bool help() const { return option() == "--help" || option() == "-h"; }

    // True, and the option's values are those `count` arguments, when that many follow.
    bool values(int count) {
        if (at_ + count >= argc_) return false;
        taken_ = count;
        return true;
    }
    // A value follows that is not the next option (which starts with "-").
    bool value_follows() const { return at_ + 1 < argc_ && argv_[at_ + 1][0] != '-'; }
    // Value i (from 0) of those taken.
    const char* value(int i) const { return argv_[at_ + 1 + i]; }

    // "tool: message" and the usage text on stderr; the status of a bad command line.
    int error(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n%s", tool_, message.c_str(), usage_);
        return 2;
    }
    int unknown_option() const { return error("unknown option " + std::string(option())); }
    void print_usage() const { std::fputs(usage_, stdout); }

private:
    const char* tool_;
    const char* usage_;
    int argc_;
    char** argv_;
    int at_ = 0;  // argv_[0] is the program
    int taken_ = 0;
};

// `text` as a whole decimal number within [low, high] into `out`; false leaves `out` alone.
inline bool read_int(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < low || value > high) return false;
    out = int(value);
    return true;
}

// `text` as "<w>x<h>", both whole numbers within [low, high], into `w` and `h`; false leaves
// them alone.
inline bool read_size(const char* text, int low, int high, int& w, int& h) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string width(text, x);
    int a = 0, b = 0;
    if (!read_int(width.c_str(), low, high, a) || !read_int(x + 1, low, high, b)) return false;
    w = a;
    h = b;
    return true;
}

}  // namespace tooloptions
