// The link over one UDP socket, for direct play: a host binds a port and learns its peer from
// the first "QZNP" datagram that arrives; a guest resolves the host's address and settles on it
// at once. Beside it, the two small network helpers of the match code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/link.h"

namespace qznet {

class UdpLink final : public Link {
public:
    static constexpr int receive_tries = 256;     // recvfrom calls at most per receive
    static constexpr size_t buffer_bytes = 2048;  // longer datagrams are lost
    static constexpr int socket_buffer_bytes = 262144;

    UdpLink();
    ~UdpLink() override;
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Opens the socket and binds `port` on every local address; stays unsettled.
    bool host(uint16_t port, std::string& error);
    // Opens the socket and settles on the first address `host` and `port` resolve to (an IPv4
    // address in its IPv4-mapped form on a dual-stack socket). The socket gets its port from
    // the system on its first send.
    bool join(const std::string& host, uint16_t port, std::string& error);

    void send(const char* data, int length) override;
    bool receive(std::vector<char>& out) override;
    void lock() override;

    // The bound port; 0 without a socket or when the system cannot say.
    uint16_t local_port() const;
    // The settled peer's address without its port; empty while unsettled.
    std::string peer_address() const;

    // An IPv6 socket that carries IPv4, else an IPv4 one; 256 KB buffers; non-blocking.
    bool open_socket(std::string& error);

    bool locked = false;  // settled on one peer address

private:
    bool receive_one(std::vector<char>& out);

    struct Record;
    std::unique_ptr<Record> record_;
};

// "error " and the calling thread's last socket error number in decimal.
std::string socket_error_text();

// This machine's IPv4 address on the network that leads to the internet, dotted; empty when it
// cannot be told (never "0.0.0.0").
std::string lan_address();

}  // namespace qznet
