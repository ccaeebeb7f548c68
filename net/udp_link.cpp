#include "net/udp_link.h"

#include <cstring>

#include "net/match_datagrams.h"
#include "platform/udp_socket.h"

namespace qznet {
namespace {

// Any routable public IPv4 address serves: connecting a UDP socket sends nothing.
constexpr const char* route_probe_address = "8.8.8.8";
constexpr uint16_t route_probe_port = 53;

// After settling, a datagram counts only when it comes from the peer's family, port and
// address; flow information and scope of IPv6 are not compared.
bool same_source(const platform::SocketAddress& a, const platform::SocketAddress& b) {
    const platform::AddressFamily family = platform::address_family(a);
    if (family != platform::address_family(b) || platform::address_port(a) != platform::address_port(b)) return false;
    switch (family) {
    case platform::AddressFamily::ipv4:
        return std::memcmp(platform::address_bytes(a), platform::address_bytes(b), 4) == 0;
    case platform::AddressFamily::ipv6:
        return std::memcmp(platform::address_bytes(a), platform::address_bytes(b), 16) == 0;
    default: return false;
    }
}

}  // namespace

struct UdpLink::Record {
    platform::UdpSocket socket;
    platform::SocketAddress peer;   // valid while `locked`
    platform::SocketAddress heard;  // the last accepted sender before settling; length 0: none
    bool dual_stack = true;
};

UdpLink::UdpLink() : record_(std::make_unique<Record>()) {}

UdpLink::~UdpLink() = default;

bool UdpLink::open_socket(std::string& error) {
    // The other system's network start-up has no counterpart here, so its failure text never
    // arises.
    if (!record_->socket.open(record_->dual_stack, socket_buffer_bytes)) {
        error = "Couldn't open a UDP socket: " + socket_error_text();
        return false;
    }
    return true;
}

bool UdpLink::host(uint16_t port, std::string& error) {
    if (!open_socket(error)) return false;
    if (!record_->socket.bind_any(port, record_->dual_stack)) {
        error = "Couldn't use port " + std::to_string(port) + " (another program may have it): " + socket_error_text();
        return false;
    }
    return true;
}

bool UdpLink::join(const std::string& host, uint16_t port, std::string& error) {
    if (!open_socket(error)) return false;
    platform::SocketAddress resolved;
    if (!platform::resolve_udp(host, port, !record_->dual_stack, resolved)) {
        error = "Couldn't find " + host + ".";
        return false;
    }
    record_->peer = record_->dual_stack ? platform::ipv4_mapped(resolved) : resolved;
    locked = true;
    return true;
}

void UdpLink::send(const char* data, int length) {
    if (!record_->socket.is_open() || length < 0) return;
    if (locked)
        record_->socket.send_to(data, size_t(length), record_->peer);
    else if (record_->heard.length != 0)
        record_->socket.send_to(data, size_t(length), record_->heard);
}

bool UdpLink::receive(std::vector<char>& out) { return record_->socket.is_open() && receive_one(out); }

bool UdpLink::receive_one(std::vector<char>& out) {
    char buffer[buffer_bytes];
    for (int tries = 0; tries < receive_tries; ++tries) {
        size_t length = 0;
        platform::SocketAddress from;
        switch (record_->socket.receive_from(buffer, sizeof buffer, length, from)) {
        case platform::UdpSocket::Received::too_long:
        case platform::UdpSocket::Received::unreachable: continue;
        case platform::UdpSocket::Received::none: return false;
        case platform::UdpSocket::Received::datagram: break;
        }
        if (locked) {
            if (!same_source(from, record_->peer)) continue;
        } else {
            if (length < 4 || std::memcmp(buffer, datagram_magic, 4) != 0) continue;
            record_->heard = from;  // replies go to the latest such sender
        }
        out.assign(buffer, buffer + length);
        return true;
    }
    return false;
}

void UdpLink::lock() {
    if (locked || record_->heard.length == 0) return;
    record_->peer = record_->heard;
    locked = true;
}

uint16_t UdpLink::local_port() const { return record_->socket.local_port(); }

std::string UdpLink::peer_address() const { return locked ? platform::address_text(record_->peer) : std::string(); }

std::string socket_error_text() { return "error " + std::to_string(platform::last_socket_error()); }

std::string lan_address() {
    std::string text = platform::route_local_ipv4(route_probe_address, route_probe_port);
    return text == "0.0.0.0" ? std::string() : text;
}

}  // namespace qznet
