#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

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

int last_socket_error() { return errno; }

bool resolve_udp(const std::string& host, uint16_t port, bool ipv4_only, SocketAddress& out) {
    addrinfo hints{};
    hints.ai_family = ipv4_only ? AF_INET : AF_UNSPEC;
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
    fd_ = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    dual_stack = fd_ >= 0;
    if (!dual_stack) fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) return false;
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
    if (fd_ < 0) return false;
    if (dual_stack) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        return ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

void UdpSocket::send_to(const void* data, size_t length, const SocketAddress& to) {
    if (fd_ < 0 || to.length == 0) return;
    ::sendto(fd_, data, length, MSG_NOSIGNAL, as_sockaddr(to), socklen_t(to.length));
}

UdpSocket::Received UdpSocket::receive_from(void* buffer, size_t capacity, size_t& length, SocketAddress& from) {
    length = 0;
    from = SocketAddress{};
    if (fd_ < 0) return Received::none;
    socklen_t from_length = sizeof from.storage;
    // MSG_TRUNC makes the call answer the datagram's real length, so a longer one is seen for
    // what it is rather than cut silently.
    ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(from.storage), &from_length);
    if (n < 0) {
        if (errno == ECONNREFUSED) return Received::unreachable;
        return Received::none;
    }
    if (size_t(n) > capacity) return Received::too_long;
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
