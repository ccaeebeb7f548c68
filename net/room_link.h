// The link over which two players whom the lobby introduced play a match. Each side opens one
// UDP socket and gathers its candidate addresses (LAN address with the socket's port, public
// address from a STUN server, relayed address on its TURN relay); the lobby swaps them; then
// every combination is a candidate path (directly to each peer address, and through this side's
// relay to each non-private one), all used at once until the session's datagrams pass.
//
// The guest sends every session datagram on every path and accepts the peer's from any of its
// hosts. The host sends nothing until a session datagram reached it, answers on the path last
// heard from, and knocks on every path with an 8-byte probe every 150 ms for 30 s; the session
// locks it onto the guest's path when it accepts the hello.
//
// No thread and no lock: everything happens inside the calls, on the thread that runs the
// session. Times come from link_clock_ms.
//
// Implemented, by group, in:
//   room_link.cpp         opening, gathering, addresses, the peer, sending, probing, receiving
//   relay_client.cpp      STUN and TURN: binding, allocation, refresh, permissions, teardown
//   room_link_status.cpp  settled_on_relay, path_text, describe, add_note
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/link.h"

namespace qznet {

namespace stun {
struct Message;
}

class RoomLink final : public Link {
public:
    enum class RelayState { none = 0, asking = 1, ready = 2, failed = 3 };

    struct PathCounters {
        uint32_t sent = 0;
        uint32_t failed = 0;
        uint32_t got = 0;
        uint32_t knocks = 0;
        int32_t last_error = 0;  // socket error number of the last failed direct send
    };

    struct Note {
        std::string text_before;
        std::string address;  // masked when described; may be empty
        std::string text_after;
        bool operator==(const Note&) const = default;
    };

    struct Candidate {
        std::string address;  // canonical
        bool via_relay = false;
        bool operator==(const Candidate&) const = default;
    };

    struct Impl;

    RoomLink();
    ~RoomLink() override;
    RoomLink(const RoomLink&) = delete;
    RoomLink& operator=(const RoomLink&) = delete;

    // --- room_link.cpp -----------------------------------------------------------------------
    // Binds `port` on every local address (any free port when that one is taken).
    bool open(uint16_t port, std::string& error);
    void set_relay_only(bool only);
    void set_allow_loopback(bool allow);
    void ask_public_address(const std::string& stun_server);
    void use_relay(const std::string& relay_server, const std::string& user, const std::string& password);
    // The public-address question is settled and the relay is not still asking.
    bool gathered() const;
    // This side's direct candidates for the lobby: LAN address:port, then the public address.
    std::vector<std::string> own_addresses() const;
    // The relayed address once the relay is ready, else "".
    std::string relayed_address() const;
    std::string public_address() const;
    void set_peer(const std::vector<std::string>& addresses, const std::string& relayed, bool hosting);
    void forget_peer();

    void send(const char* data, int length) override;
    bool receive(std::vector<char>& out) override;
    void lock() override;

    bool settled() const;

    // --- room_link_status.cpp ----------------------------------------------------------------
    // The settled path goes through a relay at either end.
    bool settled_on_relay() const;
    // "through this side's relay to A", "to A" or "no way yet"; unmasked.
    std::string path_text() const;
    // The status line for the log; addresses go through `mask`.
    std::string describe(const std::function<std::string(const std::string&)>& mask) const;

    // The private record, read by the status and by tests.
    const Impl& state() const { return *impl_; }

private:
    friend class RoomLinkTestAccess;

    // --- room_link.cpp -----------------------------------------------------------------------
    std::vector<Candidate> candidates() const;
    uint16_t local_port() const;
    void learn_peer_port(const std::string& from, bool via_relay);
    void probe(double now);

    // --- room_link_status.cpp ----------------------------------------------------------------
    void add_note(const std::string& before, const std::string& address, const std::string& after);

    // --- relay_client.cpp --------------------------------------------------------------------
    void tick();
    void relay_answer(const stun::Message& answer);
    void send_binding();
    void send_allocate();
    void send_refresh(uint32_t lifetime);
    void create_permission(const std::string& peer);
    std::vector<uint8_t> send_relay_request(stun::Message& message);
    void send_to(const Candidate& path, const char* data, size_t length);
    void send_raw(const std::string& server, const std::vector<uint8_t>& bytes);
    void teardown();

    std::unique_ptr<Impl> impl_;
};

}  // namespace qznet
