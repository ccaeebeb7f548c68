// UDP sockets for matches: one non-blocking socket, IPv6 carrying IPv4 where the system allows,
// addresses kept exactly as the system gives and takes them, and the few lookups around them
// (names, the local port, the local address of the route to the internet).
//
// Every call reports failure through its result and the calling thread's last socket error
// (last_socket_error); nothing here logs or throws. Error numbers are those of the other
// system's socket layer (socket_error below): the online texts and logs quote them, and players
// and the lobby's operators know them by those values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

namespace socket_error {
inline constexpr int interrupted = 10004;
inline constexpr int bad_handle = 10009;
inline constexpr int access_denied = 10013;
inline constexpr int bad_address = 10014;
inline constexpr int invalid_argument = 10022;
inline constexpr int too_many_sockets = 10024;
inline constexpr int would_block = 10035;  // nothing waiting on a non-blocking socket
inline constexpr int not_a_socket = 10038;
inline constexpr int message_too_long = 10040;
inline constexpr int protocol_not_supported = 10043;
inline constexpr int family_not_supported = 10047;
inline constexpr int address_in_use = 10048;
inline constexpr int address_not_available = 10049;
inline constexpr int network_down = 10050;
inline constexpr int network_unreachable = 10051;
inline constexpr int connection_reset = 10054;  // on UDP: an earlier send was refused
inline constexpr int no_buffers = 10055;
inline constexpr int not_connected = 10057;
inline constexpr int timed_out = 10060;
inline constexpr int host_unreachable = 10065;
inline constexpr int system_call_failed = 10107;  // any error without a counterpart above
}  // namespace socket_error

// The number above that stands for a system error number.
int socket_error_from_errno(int error);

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

// The calling thread's last socket error number (socket_error), set by every failing call here.
int last_socket_error();

// Tests: while set, opening an IPv6 socket fails as on a machine without IPv6.
void fail_ipv6_sockets_for_tests(bool fail);

// Socket addresses from their parts: the 4 or 16 address bytes in network order and the port
// in host order; flow information and scope 0.
SocketAddress ipv4_address(const uint8_t bytes[4], uint16_t port);
SocketAddress ipv6_address(const uint8_t bytes[16], uint16_t port);
// Strict numeric forms: a dotted IPv4 address (four decimal numbers) and an IPv6 address in
// its standard text forms. No name lookup.
bool parse_ipv4(const std::string& text, uint8_t out[4]);
bool parse_ipv6(const std::string& text, uint8_t out[16]);
// The standard IPv6 text form (lower case, longest zero run compressed).
std::string ipv6_text(const uint8_t bytes[16]);

// The first address that `host` and `port` resolve to for a datagram socket, IPv4 only or of
// any family. False when the name does not resolve.
bool resolve_udp(const std::string& host, uint16_t port, bool ipv4_only, SocketAddress& out);
// The same for one family only (ipv4 or ipv6).
bool resolve_udp_family(const std::string& host, uint16_t port, AddressFamily family, SocketAddress& out);

// This machine's IPv4 address on the route towards the public IPv4 address `public_ipv4`
// (dotted): a UDP socket connected there sends nothing, the system only picks the route's local
// address. Empty when any step fails.
std::string route_local_ipv4(const char* public_ipv4, uint16_t port);

class UdpSocket {
public:
    enum class Received {
        datagram,     // `length` bytes arrived from `from`
        too_long,     // a datagram longer than the buffer was lost
        unreachable,  // an unreachable notice for an earlier send (connection_reset)
        none,         // nothing waiting (would_block), or another error; see last_socket_error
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
    // One datagram; false (with last_socket_error) when the system refused it.
    bool send_to(const void* data, size_t length, const SocketAddress& to);
    Received receive_from(void* buffer, size_t capacity, size_t& length, SocketAddress& from);
    // The bound port, 0 when there is none or the system cannot say.
    uint16_t local_port() const;

private:
    int fd_ = -1;
};

}  // namespace platform
