#include "net/match_terms.h"

#include <vector>

namespace qz3net {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// The run of digits at `at`; false when there is none.
bool digits(const std::string& text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    return at > start;
}

bool all_of(const std::string& text, bool (*test)(char)) {
    for (char c : text)
        if (!test(c)) return false;
    return true;
}

}  // namespace

bool same_game(const std::string& terms, const std::string& own, const std::string& peer, bool troupe_edition,
               Terms& out) {
    out = Terms{};
    const std::string older_ostrel = troupe_edition ? "+ostrel" : "+ostrel2";
    if (terms == peer) {
        out.on_host_options = true;
        return true;
    }
    if (terms == peer + "+ostrel3") {
        out.on_host_options = out.ostrel_on = true;
        return true;
    }
    if (terms == peer + older_ostrel) {
        out.on_host_options = out.ostrel_on = true;
        out.ostrel_variant = 1;
        return true;
    }

    const std::string base = own.substr(0, own.find('+'));
    if (terms.compare(0, base.size(), base) != 0 || base.size() > terms.size()) return false;
    if (terms.size() > base.size() && terms[base.size()] != '+') return false;

    std::vector<std::string> seen;
    size_t at = base.size();
    while (at < terms.size()) {
        const size_t next = terms.find('+', at + 1);
        const std::string tag = terms.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? terms.size() : next;
        for (const std::string& s : seen)
            if (s == tag) return false;
        seen.push_back(tag);
        if (tag == "+ostrel3") {
            out.ostrel_on = true;
        } else if (tag == older_ostrel) {
            if (out.ostrel_on) return false;
            out.ostrel_on = true;
            out.ostrel_variant = 1;
        } else if (tag == "+stage") {
            out.stage = true;
        } else if (tag == "+1v1" && troupe_edition) {
            out.team_mode = 1;
        } else {
            return false;  // unknown, "+1v1" in the base game, or "+" alone
        }
    }
    if (troupe_edition && out.team_mode == -1) out.team_mode = 0;
    return true;
}

std::string normalize_version(const std::string& version) {
    if (version.empty() || version[0] != 'v') return version;
    size_t at = 1;
    if (!digits(version, at) || at >= version.size() || version[at] != '.') return version;
    ++at;
    if (!digits(version, at) || at >= version.size() || version[at] != '.') return version;
    ++at;
    if (!digits(version, at)) return version;
    if (at == version.size()) return netplay_version;

    const std::string suffix = version.substr(at);
    bool plain = suffix.size() >= 2 && suffix[0] == '-' && is_lower(suffix[1]);
    for (size_t i = 2; plain && i < suffix.size(); ++i)
        plain = is_lower(suffix[i]) || is_digit(suffix[i]) || suffix[i] == '-';

    const size_t g = version.rfind("-g");
    if (g == std::string::npos || g < at) return plain ? netplay_version : version;
    if (!plain) return version;
    if (g + 2 >= version.size()) return netplay_version;
    // A development build names its exact commit: "-N-gHEX".
    const size_t dash = version.rfind('-', g - 1);
    const std::string n = dash == std::string::npos || dash < at ? "" : version.substr(dash + 1, g - dash - 1);
    const std::string hex = version.substr(g + 2);
    if (!n.empty() && all_of(n, is_digit) && all_of(hex, is_hex)) return version;
    return netplay_version;
}

std::string host_tagged_version(const std::string& version) { return version.substr(0, version.find('+')) + "+host1"; }

}  // namespace qz3net
