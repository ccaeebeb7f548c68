// The private record of RoomLink, shared by its three source files (and read by its tests).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/room_link.h"
#include "platform/udp_socket.h"

namespace qznet {

using TransactionId = std::array<uint8_t, 12>;

struct RoomLink::Impl {
    static constexpr size_t buffer_bytes = 2048;  // longer datagrams are lost
    static constexpr int receive_tries = 256;
    static constexpr int socket_buffer_bytes = 262144;
    static constexpr size_t max_lobby_addresses = 8;
    static constexpr int max_learned = 4;
    static constexpr size_t max_notes = 12;
    static constexpr size_t max_unexpected_listed = 3;
    static constexpr size_t max_pending = 64;
    static constexpr double probe_every_ms = 150;
    static constexpr double probe_for_ms = 30000;

    // Socket.
    platform::UdpSocket sock;
    bool dual_stack = true;
    bool winsock_started = false;  // nothing to start here; kept false

    // Gathering.
    double gather_start_ms = 0;
    std::string stun_server;
    std::string public_address;
    int binding_count = 0;
    double next_binding_ms = 0;
    bool public_settled = true;

    // Relay.
    RelayState relay_state = RelayState::none;
    std::string relay_server, relay_user, relay_password;
    std::string relayed_address;
    bool permissions_due = false;

    // The relay client's bookkeeping.
    std::string realm;
    std::string nonce;
    std::vector<uint8_t> key;  // empty: unauthenticated requests
    int allocate_tries = 0;
    TransactionId allocate_id{};
    std::vector<uint8_t> allocate_request;
    bool allocate_signed = false;
    double first_allocate_ms = 0;
    double next_allocate_ms = 0;
    double next_refresh_ms = 0;
    double last_permissions_ms = 0;
    double lifetime_s = 600;
    std::map<TransactionId, uint16_t> pending;  // request type by transaction id
    std::map<TransactionId, std::string> pending_permissions;

    // Peer.
    bool hosting = false;
    bool have_peer = false;
    bool relay_only = false;
    bool allow_loopback = false;
    std::vector<std::string> peer_addresses;
    std::string peer_relayed_address;
    int learned_count = 0;

    // Paths.
    bool heard = false;
    std::string heard_address;
    bool heard_via_relay = false;
    bool settled = false;
    std::string settled_address;
    bool settled_via_relay = false;
    double probe_deadline_ms = 0;
    double next_probe_ms = 0;

    // Diagnostics.
    std::map<std::string, PathCounters> path_counters;  // "d " or "r " + address
    std::vector<Note> notes;
    int unexpected_count = 0;
    std::vector<std::string> unexpected_senders;
};

}  // namespace qznet
