// Network addresses as the lobby-arranged link passes them around: host:port texts (a.b.c.d:port
// and [IPv6]:port), the socket addresses of the socket layer, and the raw form that STUN and
// TURN attributes carry. Every address the link stores or compares is first put into the
// canonical form of normalize_address, so plain text equality is address equality.
//
// No state; bad input gives false or an empty text. Only resolve_address looks names up.
#pragma once

#include <cstdint>
#include <string>

#include "net/udp_link.h"
#include "platform/udp_socket.h"

namespace qznet {

struct RawAddress {
    bool is_v6 = false;
    uint8_t bytes[16] = {};  // network order; IPv4 uses the first four
    uint16_t port = 0;       // host order
};

// The host of an address text: inside the brackets of [v6]:port, else before the last ':'.
std::string host_part(const std::string& text);
// host:port into a socket address; with `ipv6_form` an IPv4 host becomes its IPv4-mapped IPv6
// address (the form a dual-stack socket sends to). The port must be 1..65535, read as atoi
// reads it. No name lookup.
bool parse_address(const std::string& text, bool ipv6_form, platform::SocketAddress& out, uint32_t& length);
// IPv4 first, then IPv6.
bool parse_raw_address(const std::string& text, RawAddress& out);
// The canonical text: dotted IPv4 (also for IPv4-mapped IPv6), else [inet_ntop form], ":port".
std::string sockaddr_text(const platform::SocketAddress& address);
// IPv6 with all eight groups written out; pass it through normalize_address before keeping it.
std::string address_text(const RawAddress& raw);
// The canonical form, or "" when the text does not parse.
std::string normalize_address(const std::string& text);
// 10/8, 172.16/12, 192.168/16, 169.254/16, and IPv6 hosts beginning fc, fd or fe.
bool is_private_address(const std::string& text);
// Whether the address may be a peer's: a port, a host that is not 0.x, multicast, ::, ff..,
// ::ffff:..; loopback only with `allow_loopback`.
bool is_usable_address(const std::string& text, bool allow_loopback);
// The canonical text of the first address the host resolves to, IPv4 tried first; "" when it
// resolves to none. Blocks for the lookup.
std::string resolve_address(const std::string& host, uint16_t port);
// "error " and the calling thread's last socket error number: the same text as
// socket_error_text, under the name the room link's messages use.
inline std::string wsa_error_text() { return socket_error_text(); }

}  // namespace qznet
