// Helpers of the room link's tests: plain UDP sockets on 127.0.0.x as peers, strangers and a
// scripted relay; a clock the test moves; access to the link's private steps.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/link_clock.h"
#include "net/room_link.h"
#include "net/room_link_impl.h"
#include "net/stun.h"

namespace qznet {

class RoomLinkTestAccess {
public:
    static RoomLink::Impl& impl(RoomLink& link) { return *link.impl_; }
    static std::vector<RoomLink::Candidate> candidates(const RoomLink& link) { return link.candidates(); }
    static uint16_t local_port(const RoomLink& link) { return link.local_port(); }
    static void add_note(RoomLink& link, const std::string& a, const std::string& b, const std::string& c) {
        link.add_note(a, b, c);
    }
    static void send_refresh(RoomLink& link, uint32_t lifetime) { link.send_refresh(lifetime); }
    static void tick(RoomLink& link) { link.tick(); }
};

}  // namespace qznet

namespace qz3test {

inline double fake_link_now = 0;
inline double fake_link_clock() { return fake_link_now; }

// Puts the test's clock in the link's place while it lives.
struct FakeLinkClock {
    explicit FakeLinkClock(double start = 100000) {
        fake_link_now = start;
        qznet::set_link_clock_for_tests(fake_link_clock);
    }
    ~FakeLinkClock() { qznet::set_link_clock_for_tests(nullptr); }
    void advance(double ms) { fake_link_now += ms; }
};

// A plain IPv4 UDP socket bound on 127.0.0.x.
struct RawUdp {
    int fd = -1;
    uint16_t port = 0;
    std::string host;

    explicit RawUdp(const char* address = "127.0.0.1") : host(address) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~RawUdp() { close(fd); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;

    std::string address() const { return host + ":" + std::to_string(port); }
    void send_to(uint16_t to, const void* bytes, size_t size, const char* to_host = "127.0.0.1") const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        inet_pton(AF_INET, to_host, &a.sin_addr);
        sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    void send_to(uint16_t to, const std::string& bytes) const { send_to(to, bytes.data(), bytes.size()); }
    void send_to(uint16_t to, const std::vector<uint8_t>& bytes) const { send_to(to, bytes.data(), bytes.size()); }
    // One datagram within `timeout_ms`; false when none came. `from_port` gets its sender's port.
    bool receive(std::vector<uint8_t>& out, int timeout_ms = 300, uint16_t* from_port = nullptr) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        out.resize(70000);
        sockaddr_in a{};
        socklen_t n = sizeof a;
        ssize_t got = recvfrom(fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), &n);
        if (got < 0) return false;
        out.resize(size_t(got));
        if (from_port) *from_port = ntohs(a.sin_port);
        return true;
    }
    // Every datagram that arrives within `quiet_ms` of the previous one.
    std::vector<std::vector<uint8_t>> drain(int quiet_ms = 50) const {
        std::vector<std::vector<uint8_t>> all;
        std::vector<uint8_t> d;
        while (receive(d, quiet_ms)) all.push_back(d);
        return all;
    }
};

// Receives on the link until `done` holds or `timeout_ms` of real time passed; what was delivered
// goes to `delivered`.
inline bool pump(qznet::RoomLink& link, const std::function<bool()>& done, int timeout_ms = 2000,
                 std::vector<std::string>* delivered = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<char> d;
    for (;;) {
        while (link.receive(d))
            if (delivered) delivered->emplace_back(d.begin(), d.end());
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// What the link delivers within a short real wait.
inline std::vector<std::string> delivered(qznet::RoomLink& link, int wait_ms = 40) {
    std::vector<std::string> out;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    std::vector<char> d;
    while (link.receive(d)) out.emplace_back(d.begin(), d.end());
    return out;
}

inline std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace qz3test
