// UDP sockets for matches: one non-blocking socket, IPv6 carrying IPv4 where the system allows,
// addresses kept exactly as the system gives and takes them, and the few lookups around them
// (names, the local port, the local address of the route to the internet).
//
// Every call reports failure through its result and the calling thread's last socket error
// (last_socket_error); nothing here logs or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A socket address as the system stores it: IPv4 addresses take 16 bytes, IPv6 ones 28; port
// and address in network byte order.
struct SocketAddress {
    alignas(8) uint8_t storage[128] = {};
    uint32_t length = 0;  // 0: no address
};

enum class AddressFamily { none, ipv4, ipv6, other };

AddressFamily address_family(const SocketAddress& address);
// Host order; 0 for a family without ports.
uint16_t address_port(const SocketAddress& address);
// The 4 (IPv4) or 16 (IPv6) address bytes in network order; null for other families.
const uint8_t* address_bytes(const SocketAddress& address);
// The address without its port: an IPv4-mapped IPv6 address in dotted IPv4 form, other IPv6
// addresses in their standard text form, IPv4 dotted; empty for other families.
std::string address_text(const SocketAddress& address);
// The IPv6 form (::ffff:a.b.c.d, 28 bytes) of an IPv4 address with its port, flow information
// and scope 0; any other address unchanged.
SocketAddress ipv4_mapped(const SocketAddress& address);

// The calling thread's last socket error number.
int last_socket_error();

// The first address that `host` and `port` resolve to for a datagram socket, IPv4 only or of
// any family. False when the name does not resolve.
bool resolve_udp(const std::string& host, uint16_t port, bool ipv4_only, SocketAddress& out);

// This machine's IPv4 address on the route towards the public IPv4 address `public_ipv4`
// (dotted): a UDP socket connected there sends nothing, the system only picks the route's local
// address. Empty when any step fails.
std::string route_local_ipv4(const char* public_ipv4, uint16_t port);

class UdpSocket {
public:
    enum class Received {
        datagram,     // `length` bytes arrived from `from`
        too_long,     // a datagram longer than the buffer was lost
        unreachable,  // an unreachable notice for an earlier send
        none,         // nothing waiting, or another error
    };

    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // An IPv6 socket with IPv6-only off (dual_stack true), else an IPv4 one (false); send and
    // receive buffers of `buffer_bytes`, non-blocking. False when neither socket opens.
    bool open(bool& dual_stack, int buffer_bytes);
    bool is_open() const { return fd_ >= 0; }
    void close();
    // Binds to `port` on every local address of the socket's family.
    bool bind_any(uint16_t port, bool dual_stack);
    // One datagram; a failure is not reported.
    void send_to(const void* data, size_t length, const SocketAddress& to);
    Received receive_from(void* buffer, size_t capacity, size_t& length, SocketAddress& from);
    // The bound port, 0 when there is none or the system cannot say.
    uint16_t local_port() const;

private:
    int fd_ = -1;
};

}  // namespace platform
