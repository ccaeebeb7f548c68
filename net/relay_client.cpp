// The relay client of RoomLink: Binding requests to the STUN server for the public address, and
// on the TURN relay the allocation (Allocate, Refresh), the permissions for the peer's addresses
// (CreatePermission) and the Send indications that carry datagrams to the peer. Nothing runs in
// the background: the timers are checked whenever the link is called.
#include <algorithm>
#include <cstring>

#include "net/addresses.h"
#include "net/link_clock.h"
#include "net/room_link.h"
#include "net/room_link_impl.h"
#include "net/stun.h"

namespace qznet {
namespace {

constexpr int max_bindings = 12;
constexpr double binding_every_ms = 250;
constexpr int max_allocates = 8;
constexpr double allocate_every_ms = 500;
constexpr double gather_limit_ms = 4000;
constexpr double allocate_limit_ms = 6000;
constexpr double refresh_retry_ms = 20000;
constexpr double permissions_every_ms = 240000;
constexpr uint32_t allocate_lifetime_s = 600;
constexpr double shortest_lifetime_s = 60;

TransactionId id_of(const uint8_t bytes[12]) {
    TransactionId id;
    std::memcpy(id.data(), bytes, 12);
    return id;
}

// After an insertion a map over the cap loses its first entry, the smallest id.
template <typename Map>
void cap(Map& map) {
    if (map.size() > RoomLink::Impl::max_pending) map.erase(map.begin());
}

}  // namespace

void RoomLink::send_raw(const std::string& server, const std::vector<uint8_t>& bytes) {
    Impl& s = *impl_;
    platform::SocketAddress to;
    uint32_t length = 0;
    if (s.sock.is_open() && parse_address(server, s.dual_stack, to, length))
        s.sock.send_to(bytes.data(), bytes.size(), to);
}

std::vector<uint8_t> RoomLink::send_relay_request(stun::Message& message) {
    Impl& s = *impl_;
    if (!s.key.empty()) {
        message.add(stun::username, s.relay_user.data(), s.relay_user.size());
        message.add(stun::realm, s.realm.data(), s.realm.size());
        message.add(stun::nonce, s.nonce.data(), s.nonce.size());
    }
    s.pending[id_of(message.transaction_id)] = message.type;
    std::vector<uint8_t> bytes = stun::build_request(message, s.key);
    send_raw(s.relay_server, bytes);
    cap(s.pending);
    return bytes;
}

void RoomLink::send_binding() {
    Impl& s = *impl_;
    stun::Message m;
    m.type = stun::binding_request;
    stun::new_transaction_id(m.transaction_id);
    s.pending[id_of(m.transaction_id)] = stun::binding_request;
    send_raw(s.stun_server, stun::build_request(m, {}));
}

void RoomLink::send_allocate() {
    Impl& s = *impl_;
    stun::Message m;
    m.type = stun::allocate_request;
    stun::new_transaction_id(m.transaction_id);
    m.add_u32(stun::requested_transport, 0x11000000);
    m.add_u32(stun::lifetime, allocate_lifetime_s);
    s.allocate_signed = !s.key.empty();
    s.allocate_request = send_relay_request(m);
    s.allocate_id = id_of(m.transaction_id);
    s.next_allocate_ms = link_clock_ms() + allocate_every_ms;
}

void RoomLink::send_refresh(uint32_t lifetime) {
    stun::Message m;
    m.type = stun::refresh_request;
    stun::new_transaction_id(m.transaction_id);
    m.add_u32(stun::lifetime, lifetime);
    send_relay_request(m);
}

void RoomLink::create_permission(const std::string& peer) {
    Impl& s = *impl_;
    RawAddress raw;
    if (is_private_address(peer) || !parse_raw_address(peer, raw)) return;
    raw.port = 0;
    stun::Message m;
    m.type = stun::permission_request;
    stun::new_transaction_id(m.transaction_id);  // before the address that is masked with it
    m.add_xor_address(stun::xor_peer_address, raw);
    send_relay_request(m);
    s.pending_permissions[id_of(m.transaction_id)] = peer;
    cap(s.pending_permissions);
}

void RoomLink::send_to(const Candidate& path, const char* data, size_t length) {
    Impl& s = *impl_;
    PathCounters& counters = s.path_counters[(path.via_relay ? "r " : "d ") + path.address];
    ++counters.sent;
    if (path.via_relay) {
        RawAddress peer;
        if (!parse_raw_address(path.address, peer)) return;
        stun::Message m;
        m.type = stun::send_indication;
        stun::new_transaction_id(m.transaction_id);
        m.add_xor_address(stun::xor_peer_address, peer);
        m.add(stun::data_attribute, data, length);
        send_raw(s.relay_server, stun::build_request(m, {}));
        return;
    }
    platform::SocketAddress to;
    uint32_t to_length = 0;
    if (!s.sock.is_open() || !parse_address(path.address, s.dual_stack, to, to_length)) {
        ++counters.failed;
        return;
    }
    if (!s.sock.send_to(data, length, to)) {
        ++counters.failed;
        counters.last_error = platform::last_socket_error();
    }
}

void RoomLink::tick() {
    Impl& s = *impl_;
    const double now = link_clock_ms();

    if (!s.public_settled && now >= s.next_binding_ms) {
        const int n = s.binding_count++;
        if (n < max_bindings) {
            send_binding();
            s.next_binding_ms = now + binding_every_ms;
        } else {
            s.public_settled = true;
        }
    }

    if (s.relay_state == RelayState::asking && now >= s.next_allocate_ms) {
        bool go_on = true;
        if (s.allocate_tries != 0) {
            if (s.allocate_tries++ > max_allocates - 1) {
                s.relay_state = RelayState::failed;
                add_note("the relay didn't answer", "", "");
                go_on = false;
            }
        } else {
            s.allocate_tries = 1;
            s.first_allocate_ms = now;
        }
        if (go_on) {
            if (s.allocate_request.empty()) {
                send_allocate();
            } else {
                s.pending[s.allocate_id] = stun::allocate_request;
                send_raw(s.relay_server, s.allocate_request);
                s.next_allocate_ms = now + allocate_every_ms;
            }
        }
    }

    if (s.relay_state == RelayState::ready) {
        if (now >= s.next_refresh_ms) {
            send_refresh(uint32_t(s.lifetime_s));
            s.next_refresh_ms = now + refresh_retry_ms;
        }
        if (s.have_peer && (s.permissions_due || now - s.last_permissions_ms > permissions_every_ms)) {
            const std::vector<std::string> peers = s.peer_addresses;
            for (const std::string& p : peers) create_permission(p);
            s.permissions_due = false;
            s.last_permissions_ms = now;
        }
    }

    if (now - s.gather_start_ms > gather_limit_ms) {
        s.public_settled = true;
        if (s.relay_state == RelayState::asking && s.relayed_address.empty() && s.allocate_tries > 0 &&
            now - s.first_allocate_ms > allocate_limit_ms) {
            s.relay_state = RelayState::failed;
            add_note("the relay didn't answer in time", "", "");
        }
    }

    probe(now);
}

void RoomLink::relay_answer(const stun::Message& answer) {
    Impl& s = *impl_;
    const double now = link_clock_ms();
    const TransactionId id = id_of(answer.transaction_id);
    const auto found = s.pending.find(id);
    if (found == s.pending.end()) return;
    const uint16_t kind = found->second;
    s.pending.erase(found);
    const int code = answer.error_code();
    std::string peer;
    if (const auto p = s.pending_permissions.find(id); p != s.pending_permissions.end()) {
        peer = p->second;
        s.pending_permissions.erase(p);
    }
    if (kind == stun::allocate_request && (s.relay_state != RelayState::asking || id != s.allocate_id)) return;

    if (code == 401 || code == 438) {
        const std::vector<uint8_t>* nonce = answer.find(stun::nonce);
        const std::string realm = answer.text(stun::realm);
        if (!nonce) {
            if (kind == stun::allocate_request) {
                s.relay_state = RelayState::failed;
                add_note("the relay refused this side: " + std::to_string(code), "", "");
            }
            return;
        }
        if (kind == stun::allocate_request && code == 401 && s.allocate_signed && realm == s.realm) {
            s.relay_state = RelayState::failed;
            add_note("the relay refused the login", "", "");
            return;
        }
        if (!realm.empty()) s.realm = realm;
        s.nonce.assign(nonce->begin(), nonce->end());
        s.key = stun::long_term_key(s.relay_user, s.realm, s.relay_password);
        if (kind == stun::allocate_request) {
            s.allocate_tries = std::min(s.allocate_tries, 4);
            send_allocate();
        } else if (kind == stun::refresh_request) {
            send_refresh(uint32_t(s.lifetime_s));
        } else if (kind == stun::permission_request && !peer.empty()) {
            create_permission(peer);
        }
        return;
    }

    switch (answer.type) {
    case stun::allocate_success: {
        RawAddress raw;
        if (answer.read_address(stun::xor_relayed_address, raw))
            s.relayed_address = normalize_address(address_text(raw));
        if (s.public_address.empty() && answer.read_address(stun::xor_mapped_address, raw))
            s.public_address = normalize_address(address_text(raw));
        const std::vector<uint8_t>* lifetime = answer.find(stun::lifetime);
        if (lifetime && lifetime->size() == 4) {
            const uint32_t value = uint32_t((*lifetime)[0]) << 24 | uint32_t((*lifetime)[1]) << 16 |
                                   uint32_t((*lifetime)[2]) << 8 | (*lifetime)[3];
            s.lifetime_s = std::max(double(value), shortest_lifetime_s);
        }
        s.relay_state = s.relayed_address.empty() ? RelayState::failed : RelayState::ready;
        s.next_refresh_ms = now + 500 * s.lifetime_s;
        s.permissions_due = s.have_peer;
        break;
    }
    case stun::refresh_success: s.next_refresh_ms = now + 500 * s.lifetime_s; break;
    case stun::permission_success:
        s.last_permissions_ms = now;
        add_note("the relay let through ", peer, "");
        break;
    case stun::allocate_error:
        s.relay_state = RelayState::failed;
        add_note("the relay refused this side: " + std::to_string(code), "", "");
        break;
    case stun::refresh_error:
        add_note("the relay refused to keep it: " + std::to_string(code), "", "");
        s.relayed_address.clear();
        s.relay_state = RelayState::failed;
        break;
    case stun::permission_error: add_note("the relay refused ", peer, ": " + std::to_string(code)); break;
    default: break;
    }
}

void RoomLink::teardown() {
    Impl& s = *impl_;
    if (s.sock.is_open()) {
        if (s.relay_state == RelayState::ready) send_refresh(0);
        s.sock.close();
    }
}

}  // namespace qznet
