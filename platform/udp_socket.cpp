#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

thread_local int last_error = 0;
std::atomic<bool> ipv6_fails{false};

// Records the failure in errno as this thread's last socket error.
void note_errno() { last_error = socket_error_from_errno(errno); }

static_assert(sizeof(SocketAddress::storage) >= sizeof(sockaddr_storage), "room for any socket address");

const sockaddr* as_sockaddr(const SocketAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage); }
const sockaddr_in* as_v4(const SocketAddress& a) { return reinterpret_cast<const sockaddr_in*>(a.storage); }
const sockaddr_in6* as_v6(const SocketAddress& a) { return reinterpret_cast<const sockaddr_in6*>(a.storage); }

}  // namespace

AddressFamily address_family(const SocketAddress& address) {
    if (address.length < sizeof(sa_family_t)) return AddressFamily::none;
    switch (as_sockaddr(address)->sa_family) {
    case AF_INET: return address.length >= sizeof(sockaddr_in) ? AddressFamily::ipv4 : AddressFamily::other;
    case AF_INET6: return address.length >= sizeof(sockaddr_in6) ? AddressFamily::ipv6 : AddressFamily::other;
    default: return AddressFamily::other;
    }
}

uint16_t address_port(const SocketAddress& address) {
    switch (address_family(address)) {
    case AddressFamily::ipv4: return ntohs(as_v4(address)->sin_port);
    case AddressFamily::ipv6: return ntohs(as_v6(address)->sin6_port);
    default: return 0;
    }
}

const uint8_t* address_bytes(const SocketAddress& address) {
    switch (address_family(address)) {
    case AddressFamily::ipv4: return reinterpret_cast<const uint8_t*>(&as_v4(address)->sin_addr);
    case AddressFamily::ipv6: return reinterpret_cast<const uint8_t*>(&as_v6(address)->sin6_addr);
    default: return nullptr;
    }
}

std::string address_text(const SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    switch (address_family(address)) {
    case AddressFamily::ipv4:
        if (!inet_ntop(AF_INET, &as_v4(address)->sin_addr, text, sizeof text)) return "";
        return text;
    case AddressFamily::ipv6: {
        const in6_addr& a6 = as_v6(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            if (!inet_ntop(AF_INET, a6.s6_addr + 12, text, sizeof text)) return "";
        } else if (!inet_ntop(AF_INET6, &a6, text, sizeof text)) {
            return "";
        }
        return text;
    }
    default: return "";
    }
}

SocketAddress ipv4_mapped(const SocketAddress& address) {
    if (address_family(address) != AddressFamily::ipv4) return address;
    SocketAddress mapped;
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = as_v4(address)->sin_port;
    a6.sin6_addr.s6_addr[10] = 0xFF;
    a6.sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(a6.sin6_addr.s6_addr + 12, &as_v4(address)->sin_addr, 4);
    std::memcpy(mapped.storage, &a6, sizeof a6);
    mapped.length = sizeof a6;
    return mapped;
}

int socket_error_from_errno(int error) {
    switch (error) {
    case EINTR: return socket_error::interrupted;
    case EBADF: return socket_error::bad_handle;
    case EACCES:
    case EPERM: return socket_error::access_denied;
    case EFAULT: return socket_error::bad_address;
    case EINVAL: return socket_error::invalid_argument;
    case EMFILE:
    case ENFILE: return socket_error::too_many_sockets;
    case EAGAIN: return socket_error::would_block;
    case ENOTSOCK: return socket_error::not_a_socket;
    case EMSGSIZE: return socket_error::message_too_long;
    case EPROTONOSUPPORT: return socket_error::protocol_not_supported;
    case EAFNOSUPPORT: return socket_error::family_not_supported;
    case EADDRINUSE: return socket_error::address_in_use;
    case EADDRNOTAVAIL: return socket_error::address_not_available;
    case ENETDOWN: return socket_error::network_down;
    case ENETUNREACH: return socket_error::network_unreachable;
    // A refused UDP send comes back as a refused connection here and as a reset there.
    case ECONNREFUSED:
    case ECONNRESET: return socket_error::connection_reset;
    case ENOBUFS:
    case ENOMEM: return socket_error::no_buffers;
    case ENOTCONN: return socket_error::not_connected;
    case ETIMEDOUT: return socket_error::timed_out;
    case EHOSTUNREACH:
    case EHOSTDOWN: return socket_error::host_unreachable;
    default: return socket_error::system_call_failed;
    }
}

int last_socket_error() { return last_error; }

void fail_ipv6_sockets_for_tests(bool fail) { ipv6_fails.store(fail); }

SocketAddress ipv4_address(const uint8_t bytes[4], uint16_t port) {
    SocketAddress out;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    std::memcpy(&a.sin_addr, bytes, 4);
    std::memcpy(out.storage, &a, sizeof a);
    out.length = sizeof a;
    return out;
}

SocketAddress ipv6_address(const uint8_t bytes[16], uint16_t port) {
    SocketAddress out;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    std::memcpy(&a.sin6_addr, bytes, 16);
    std::memcpy(out.storage, &a, sizeof a);
    out.length = sizeof a;
    return out;
}

bool parse_ipv4(const std::string& text, uint8_t out[4]) { return inet_pton(AF_INET, text.c_str(), out) == 1; }

bool parse_ipv6(const std::string& text, uint8_t out[16]) { return inet_pton(AF_INET6, text.c_str(), out) == 1; }

std::string ipv6_text(const uint8_t bytes[16]) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, bytes, text, sizeof text)) return "";
    return text;
}

namespace {

bool resolve_with(const std::string& host, uint16_t port, int family, SocketAddress& out) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0 || results == nullptr) return false;
    bool ok = results->ai_addrlen <= sizeof out.storage;
    if (ok) {
        out = SocketAddress{};
        std::memcpy(out.storage, results->ai_addr, results->ai_addrlen);
        out.length = uint32_t(results->ai_addrlen);
    }
    freeaddrinfo(results);
    return ok;
}

}  // namespace

bool resolve_udp(const std::string& host, uint16_t port, bool ipv4_only, SocketAddress& out) {
    return resolve_with(host, port, ipv4_only ? AF_INET : AF_UNSPEC, out);
}

bool resolve_udp_family(const std::string& host, uint16_t port, AddressFamily family, SocketAddress& out) {
    if (family == AddressFamily::ipv4) return resolve_with(host, port, AF_INET, out);
    if (family == AddressFamily::ipv6) return resolve_with(host, port, AF_INET6, out);
    return false;
}

std::string route_local_ipv4(const char* public_ipv4, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return "";
    std::string text;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, public_ipv4, &to.sin_addr) == 1 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        char buffer[INET_ADDRSTRLEN] = {};
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            inet_ntop(AF_INET, &local.sin_addr, buffer, sizeof buffer))
            text = buffer;
    }
    ::close(fd);
    return text;
}

bool UdpSocket::open(bool& dual_stack, int buffer_bytes) {
    close();
    if (!ipv6_fails.load()) fd_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    dual_stack = fd_ >= 0;
    if (!dual_stack) fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) {
        note_errno();
        return false;
    }
    // As on the other system, the results of the options are not needed for a working socket.
    if (dual_stack) {
        int off = 0;
        ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
    int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool UdpSocket::bind_any(uint16_t port, bool dual_stack) {
    if (fd_ < 0) {
        last_error = socket_error::not_a_socket;
        return false;
    }
    int result;
    if (dual_stack) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        result = ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    } else {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port);
        result = ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }
    if (result != 0) note_errno();
    return result == 0;
}

bool UdpSocket::send_to(const void* data, size_t length, const SocketAddress& to) {
    if (fd_ < 0) {
        last_error = socket_error::not_a_socket;
        return false;
    }
    if (to.length == 0) {
        last_error = socket_error::bad_address;
        return false;
    }
    if (::sendto(fd_, data, length, MSG_NOSIGNAL, as_sockaddr(to), socklen_t(to.length)) < 0) {
        note_errno();
        return false;
    }
    return true;
}

UdpSocket::Received UdpSocket::receive_from(void* buffer, size_t capacity, size_t& length, SocketAddress& from) {
    length = 0;
    from = SocketAddress{};
    if (fd_ < 0) {
        last_error = socket_error::not_a_socket;
        return Received::none;
    }
    socklen_t from_length = sizeof from.storage;
    // MSG_TRUNC makes the call answer the datagram's real length, so a longer one is seen for
    // what it is rather than cut silently.
    ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(from.storage), &from_length);
    if (n < 0) {
        note_errno();
        return last_error == socket_error::connection_reset ? Received::unreachable : Received::none;
    }
    if (size_t(n) > capacity) {
        last_error = socket_error::message_too_long;
        return Received::too_long;
    }
    from.length = from_length <= sizeof from.storage ? uint32_t(from_length) : 0;
    length = size_t(n);
    return Received::datagram;
}

uint16_t UdpSocket::local_port() const {
    if (fd_ < 0) return 0;
    SocketAddress local;
    socklen_t length = sizeof local.storage;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(local.storage), &length) != 0) return 0;
    local.length = uint32_t(length);
    return address_port(local);
}

}  // namespace platform
