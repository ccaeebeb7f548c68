// Release version texts (v1.2.3, v1.2-rc1, v2.0.1-beta3): whether a text names a release, and
// which of two is newer. A build described by a commit count and hash, or marked dirty, is no
// release.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace update_check {

struct version {
    std::vector<int> parts;  // 1 to 4 numbers of at most nine digits
    std::string pre;         // the text after the '-' that follows the numbers; empty when none

    // 1 when this version is newer than `other`, -1 when older, 0 when they rank the same.
    int compare(const version& other) const;
};

// True when `text` is a release version; fills `out` (partly, when it is not).
bool parse_version(const std::string& text, version& out);

// Where the pre-release segment ("beta" or "rc" and up to nine digits, after the last '-')
// begins in `pre`, or npos when it has none.
size_t prerelease_at(const std::string& pre);

// Orders two pre-release heads: 1, -1 or 0. An empty head ranks above any other.
int compare_pre(const std::string& a, const std::string& b);

// The pieces between the '.' characters, empty ones included.
std::vector<std::string> split_dots(const std::string& text);

// `text` without one leading 'v' or 'V'.
std::string strip_v(const std::string& text);

}  // namespace update_check
