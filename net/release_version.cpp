#include "net/release_version.h"

#include <algorithm>

namespace update_check {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_digits(const std::string& text) { return !text.empty() && std::all_of(text.begin(), text.end(), digit); }

// The pieces between the `separator` characters, empty ones included.
std::vector<std::string> split_at(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return pieces;
        start = at + 1;
    }
}

// A commit count and hash as a build describes itself: 12-gabcdef0.
bool commit_hash(const std::string& piece) {
    if (piece.size() < 5 || piece[0] != 'g') return false;
    return std::all_of(piece.begin() + 1, piece.end(), hex);
}

struct Segment {
    bool present = false;
    bool rc = false;
    long number = 0;
    std::string head;
};

Segment segment_of(const std::string& pre) {
    Segment segment;
    size_t at = prerelease_at(pre);
    if (at == std::string::npos) {
        segment.head = pre;
        return segment;
    }
    segment.present = true;
    segment.rc = pre[at] != 'b';
    size_t digits_at = at + (segment.rc ? 2 : 4);
    for (size_t i = digits_at; i < pre.size(); ++i) segment.number = segment.number * 10 + (pre[i] - '0');
    segment.head = at == 0 ? std::string() : pre.substr(0, at - 1);
    return segment;
}

bool numeric_identifier(const std::string& text) { return text.size() <= 9 && all_digits(text); }

}  // namespace

bool parse_version(const std::string& text, version& out) {
    out.parts.clear();
    out.pre.clear();
    if (text.empty() || text.size() > 64) return false;
    size_t at = 0;
    if (text[0] == 'v' || text[0] == 'V') ++at;
    for (;;) {
        if (at >= text.size() || !digit(text[at])) return false;
        int number = 0;
        int digits = 0;
        while (at < text.size() && digit(text[at])) {
            if (++digits > 9) return false;
            number = number * 10 + (text[at] - '0');
            ++at;
        }
        out.parts.push_back(number);
        if (out.parts.size() > 4) return false;
        if (at < text.size() && text[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    if (at == text.size()) return true;
    if (text[at] != '-') return false;
    out.pre = text.substr(at + 1);
    if (out.pre.empty() || out.pre.size() > 40 || !letter(out.pre[0])) return false;
    for (char c : out.pre) {
        if (!letter(c) && !digit(c) && c != '-' && c != '.') return false;
    }
    std::vector<std::string> pieces = split_at(out.pre, '-');
    for (const std::string& piece : pieces) {
        if (piece.empty() || piece == "dirty") return false;
    }
    size_t n = pieces.size();
    if (n >= 2 && all_digits(pieces[n - 2]) && commit_hash(pieces[n - 1])) return false;
    return true;
}

size_t prerelease_at(const std::string& pre) {
    size_t dash = pre.rfind('-');
    size_t start = dash == std::string::npos ? 0 : dash + 1;
    for (const char* word : {"beta", "rc"}) {
        std::string w = word;
        if (pre.compare(start, w.size(), w) != 0) continue;
        size_t rest = pre.size() - start - w.size();
        if (rest > 9) continue;
        bool digits = true;
        for (size_t i = start + w.size(); i < pre.size(); ++i) digits = digits && digit(pre[i]);
        if (digits) return start;
    }
    return std::string::npos;
}

int compare_pre(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        if (a.empty() && b.empty()) return 0;
        return a.empty() ? 1 : -1;
    }
    std::vector<std::string> left = split_dots(a);
    std::vector<std::string> right = split_dots(b);
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        bool left_number = numeric_identifier(left[i]);
        bool right_number = numeric_identifier(right[i]);
        if (left_number && right_number) {
            long l = std::stol(left[i]);
            long r = std::stol(right[i]);
            if (l != r) return l > r ? 1 : -1;
        } else if (left_number != right_number) {
            return left_number ? -1 : 1;
        } else {
            int order = left[i].compare(right[i]);
            if (order != 0) return order > 0 ? 1 : -1;
        }
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

int version::compare(const version& other) const {
    size_t count = std::max(parts.size(), other.parts.size());
    for (size_t i = 0; i < count; ++i) {
        int mine = i < parts.size() ? parts[i] : 0;
        int theirs = i < other.parts.size() ? other.parts[i] : 0;
        if (mine != theirs) return mine > theirs ? 1 : -1;
    }
    Segment a = segment_of(pre);
    Segment b = segment_of(other.pre);
    int heads = compare_pre(a.head, b.head);
    if (heads != 0) return heads;
    if (a.present != b.present) return a.present ? -1 : 1;
    if (!a.present) return 0;
    if (a.rc != b.rc) return a.rc ? 1 : -1;
    if (a.number != b.number) return a.number > b.number ? 1 : -1;
    return 0;
}

std::vector<std::string> split_dots(const std::string& text) { return split_at(text, '.'); }

std::string strip_v(const std::string& text) {
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) return text.substr(1);
    return text;
}

}  // namespace update_check
