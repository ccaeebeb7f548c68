#include "platform/url.h"

#include <cctype>

namespace platform {

namespace {

bool starts_with_nocase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool host_byte(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

bool crack_url(const std::string& text, Url& out) {
    out = Url{};
    size_t at;
    if (starts_with_nocase(text, "https://")) {
        out.https = true;
        at = 8;
    } else if (starts_with_nocase(text, "http://")) {
        at = 7;
    } else {
        return false;
    }
    // Nothing below a blank may travel in a request line, whatever part of the address it is in.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    size_t authority_end = text.find_first_of("/?#", at);
    if (authority_end == std::string::npos) authority_end = text.size();
    std::string authority = text.substr(at, authority_end - at);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;

    std::string port_text;
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos || close < 2) return false;
        out.host = authority.substr(0, close + 1);
        for (size_t i = 1; i < close; ++i) {
            unsigned char c = authority[i];
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
        }
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port_text = authority.substr(close + 2);
            if (port_text.empty()) return false;
        }
    } else {
        size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty()) return false;
        }
        if (out.host.empty()) return false;
        for (unsigned char c : out.host) {
            if (!host_byte(c)) return false;
        }
    }
    if (out.host.size() > 255) return false;

    out.port = out.https ? 443 : 80;
    if (!port_text.empty()) {
        if (port_text.size() > 5) return false;
        unsigned value = 0;
        for (unsigned char c : port_text) {
            if (!std::isdigit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value == 0 || value > 65535) return false;
        out.port = static_cast<uint16_t>(value);
    }

    size_t extra_at = text.find_first_of("?#", authority_end);
    if (extra_at == std::string::npos) extra_at = text.size();
    if (extra_at - authority_end > 2047) return false;
    if (extra_at == authority_end) {
        out.path.assign(1, '/');
    } else {
        out.path.assign(text, authority_end, extra_at - authority_end);
    }
    out.extra.assign(text, extra_at, std::string::npos);
    return true;
}

std::string resolver_host(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace platform
