#include "net/addresses.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qznet {
namespace {

// The four numbers of "%u.%u.%u.%u" at the start of the host; false when four are not there.
bool four_numbers(const std::string& host, unsigned n[4]) {
    return std::sscanf(host.c_str(), "%u.%u.%u.%u", &n[0], &n[1], &n[2], &n[3]) == 4;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string host_part(const std::string& text) {
    if (text.empty()) return "";
    if (text[0] == '[') {
        const size_t close = text.find(']');
        return close == std::string::npos ? text.substr(1) : text.substr(1, close - 1);
    }
    const size_t colon = text.rfind(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

bool parse_address(const std::string& text, bool ipv6_form, platform::SocketAddress& out, uint32_t& length) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    // atoi's reading: leading digits only; a long run of digits is caught by the range check.
    const std::string digits = text.substr(colon + 1);
    long port = 0;
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])) && port <= 65535; ++i)
        port = port * 10 + (digits[i] - '0');
    if (negative) port = -port;
    if (port < 1 || port > 65535) return false;

    const std::string host = host_part(text);
    uint8_t bytes[16] = {};
    if (platform::parse_ipv4(host, bytes + 12)) {
        if (ipv6_form) {
            bytes[10] = bytes[11] = 0xFF;
            out = platform::ipv6_address(bytes, uint16_t(port));
        } else {
            out = platform::ipv4_address(bytes + 12, uint16_t(port));
        }
    } else if (ipv6_form && platform::parse_ipv6(host, bytes)) {
        out = platform::ipv6_address(bytes, uint16_t(port));
    } else {
        return false;
    }
    length = out.length;
    return true;
}

bool parse_raw_address(const std::string& text, RawAddress& out) {
    platform::SocketAddress address;
    uint32_t length = 0;
    RawAddress raw;
    if (parse_address(text, false, address, length)) {
        std::memcpy(raw.bytes, platform::address_bytes(address), 4);
    } else if (parse_address(text, true, address, length)) {
        raw.is_v6 = true;
        std::memcpy(raw.bytes, platform::address_bytes(address), 16);
    } else {
        return false;
    }
    raw.port = platform::address_port(address);
    out = raw;
    return true;
}

std::string sockaddr_text(const platform::SocketAddress& address) {
    const platform::AddressFamily family = platform::address_family(address);
    if (family != platform::AddressFamily::ipv4 && family != platform::AddressFamily::ipv6) return "";
    const std::string host = platform::address_text(address);  // mapped IPv4 comes out dotted
    if (host.empty()) return "";
    const std::string port = std::to_string(platform::address_port(address));
    const bool dotted = host.find(':') == std::string::npos;
    return dotted ? host + ":" + port : "[" + host + "]:" + port;
}

std::string address_text(const RawAddress& raw) {
    char text[64];
    if (!raw.is_v6) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", raw.bytes[0], raw.bytes[1], raw.bytes[2], raw.bytes[3],
                      unsigned(raw.port));
        return text;
    }
    std::string groups;
    for (int g = 0; g < 8; ++g) {
        char group[8];
        std::snprintf(group, sizeof group, "%x", unsigned(raw.bytes[2 * g] << 8 | raw.bytes[2 * g + 1]));
        if (g) groups += ":";
        groups += group;
    }
    std::snprintf(text, sizeof text, "[%s]:%u", groups.c_str(), unsigned(raw.port));
    return text;
}

std::string normalize_address(const std::string& text) {
    platform::SocketAddress address;
    uint32_t length = 0;
    if (!parse_address(text, true, address, length)) return "";
    return sockaddr_text(address);
}

bool is_private_address(const std::string& text) {
    const std::string host = host_part(text);
    unsigned n[4];
    if (four_numbers(host, n))
        return n[0] == 10 || (n[0] == 172 && n[1] >= 16 && n[1] <= 31) || (n[0] == 192 && n[1] == 168) ||
               (n[0] == 169 && n[1] == 254);
    const std::string start = lower(host.substr(0, 2));
    return start == "fc" || start == "fd" || start == "fe";
}

bool is_usable_address(const std::string& text, bool allow_loopback) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    const long port = std::atol(text.c_str() + colon + 1);
    if (port <= 0 || port > 65535) return false;
    const std::string host = host_part(text);
    if (host.empty()) return false;
    unsigned n[4];
    if (four_numbers(host, n)) {
        if (n[0] < 1 || n[0] > 223 || n[1] > 255 || n[2] > 255 || n[3] > 255) return false;
        return n[0] != 127 || allow_loopback;
    }
    const std::string h = lower(host);
    if (h == "::" || starts_with(h, "ff") || starts_with(h, "::ffff:")) return false;
    if (h == "::1") return allow_loopback;
    return true;
}

std::string resolve_address(const std::string& host, uint16_t port) {
    for (platform::AddressFamily family : {platform::AddressFamily::ipv4, platform::AddressFamily::ipv6}) {
        platform::SocketAddress address;
        if (platform::resolve_udp_family(host, port, family, address)) return sockaddr_text(address);
    }
    return "";
}

}  // namespace qznet
