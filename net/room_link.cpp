#include "net/room_link.h"

#include <algorithm>
#include <cstring>

#include "net/addresses.h"
#include "net/link_clock.h"
#include "net/room_link_impl.h"
#include "net/stun.h"
#include "net/udp_link.h"

namespace qznet {
namespace {

constexpr char probe_datagram[8] = {'Q', 'Z', 'N', 'Q', 0, 0, 0, 0};

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool same_host_as_a_peer(const std::vector<std::string>& peers, const std::string& from) {
    const std::string host = host_part(from);
    for (const std::string& p : peers)
        if (host_part(p) == host) return true;
    return false;
}

std::string path_key(const std::string& address, bool via_relay) { return (via_relay ? "r " : "d ") + address; }

}  // namespace

RoomLink::RoomLink() : impl_(std::make_unique<Impl>()) { impl_->gather_start_ms = link_clock_ms(); }

RoomLink::~RoomLink() { teardown(); }

bool RoomLink::open(uint16_t port, std::string& error) {
    // The other system's network start-up has no counterpart here, so its failure text never
    // arises.
    Impl& s = *impl_;
    if (!s.sock.open(s.dual_stack, Impl::socket_buffer_bytes)) {
        error = "Couldn't open a UDP socket: " + wsa_error_text();
        return false;
    }
    if (s.sock.bind_any(port, s.dual_stack)) return true;
    if (port != 0) return open(0, error);
    error = "Couldn't open a port: " + wsa_error_text();
    s.sock.close();
    return false;
}

void RoomLink::set_relay_only(bool only) { impl_->relay_only = only; }

void RoomLink::set_allow_loopback(bool allow) { impl_->allow_loopback = allow; }

void RoomLink::ask_public_address(const std::string& stun_server) {
    if (stun_server.empty()) return;
    Impl& s = *impl_;
    s.stun_server = stun_server;
    s.public_settled = false;
    s.binding_count = 0;
    s.next_binding_ms = 0;
    s.gather_start_ms = link_clock_ms();
}

void RoomLink::use_relay(const std::string& relay_server, const std::string& user, const std::string& password) {
    if (relay_server.empty()) return;
    Impl& s = *impl_;
    s.relay_server = relay_server;
    s.relay_user = user;
    s.relay_password = password;
    s.relay_state = RelayState::asking;
    s.gather_start_ms = link_clock_ms();
    s.allocate_tries = 0;
    s.next_allocate_ms = 0;
    s.allocate_id = {};
    s.allocate_request.clear();
    s.key.clear();
}

bool RoomLink::gathered() const { return impl_->public_settled && impl_->relay_state != RelayState::asking; }

std::vector<std::string> RoomLink::own_addresses() const {
    const Impl& s = *impl_;
    std::vector<std::string> out;
    if (s.relay_only) return out;
    const std::string lan = lan_address();
    if (!lan.empty()) out.push_back(lan + ":" + std::to_string(local_port()));
    if (!s.public_address.empty() && !contains(out, s.public_address)) out.push_back(s.public_address);
    return out;
}

std::string RoomLink::relayed_address() const {
    return impl_->relay_state == RelayState::ready ? impl_->relayed_address : std::string();
}

std::string RoomLink::public_address() const { return impl_->public_address; }

void RoomLink::set_peer(const std::vector<std::string>& addresses, const std::string& relayed, bool hosting) {
    Impl& s = *impl_;
    // Takes an address the socket can send to: canonical, usable as a peer's, and of a family
    // the socket carries.
    auto acceptable = [&](const std::string& normal) {
        platform::SocketAddress address;
        uint32_t length = 0;
        return !normal.empty() && is_usable_address(normal, s.allow_loopback) &&
               parse_address(normal, s.dual_stack, address, length) && !contains(s.peer_addresses, normal);
    };
    s.peer_addresses.clear();
    for (const std::string& text : addresses) {
        if (s.peer_addresses.size() >= Impl::max_lobby_addresses) break;
        const std::string normal = normalize_address(text);
        if (acceptable(normal)) s.peer_addresses.push_back(normal);
    }
    s.peer_relayed_address.clear();
    const std::string normal_relayed = normalize_address(relayed);
    if (acceptable(normal_relayed)) {
        s.peer_addresses.push_back(normal_relayed);
        s.peer_relayed_address = normal_relayed;
    }
    s.hosting = hosting;
    s.have_peer = !s.peer_addresses.empty();
    s.heard = false;
    s.settled = false;
    s.learned_count = 0;
    s.permissions_due = true;
    s.next_probe_ms = 0;
    s.probe_deadline_ms = link_clock_ms() + Impl::probe_for_ms;
    tick();
}

void RoomLink::forget_peer() {
    Impl& s = *impl_;
    s.peer_addresses.clear();
    s.have_peer = false;
    s.heard = false;
    s.settled = false;
}

std::vector<RoomLink::Candidate> RoomLink::candidates() const {
    const Impl& s = *impl_;
    std::vector<Candidate> out;
    if (!s.relay_only)
        for (const std::string& a : s.peer_addresses) out.push_back({a, false});
    if (s.relay_state == RelayState::ready)
        for (const std::string& a : s.peer_addresses)
            if (!is_private_address(a)) out.push_back({a, true});
    return out;
}

uint16_t RoomLink::local_port() const { return impl_->sock.local_port(); }

void RoomLink::send(const char* data, int length) {
    if (length < 0) return;
    Impl& s = *impl_;
    if (s.settled) {
        send_to({s.settled_address, s.settled_via_relay}, data, size_t(length));
    } else if (s.hosting) {
        if (s.heard) send_to({s.heard_address, s.heard_via_relay}, data, size_t(length));
    } else {
        for (const Candidate& c : candidates()) send_to(c, data, size_t(length));
    }
}

void RoomLink::probe(double now) {
    Impl& s = *impl_;
    if (!s.hosting || !s.have_peer || s.settled || now >= s.probe_deadline_ms || now < s.next_probe_ms) return;
    for (const Candidate& c : candidates()) send_to(c, probe_datagram, sizeof probe_datagram);
    s.next_probe_ms = now + Impl::probe_every_ms;
}

bool RoomLink::receive(std::vector<char>& out) {
    Impl& s = *impl_;
    if (!s.sock.is_open()) return false;
    tick();
    char buffer[Impl::buffer_bytes];
    for (int tries = 0; tries < Impl::receive_tries; ++tries) {
        size_t length = 0;
        platform::SocketAddress sender;
        switch (s.sock.receive_from(buffer, sizeof buffer, length, sender)) {
        case platform::UdpSocket::Received::too_long:
        case platform::UdpSocket::Received::unreachable: continue;
        case platform::UdpSocket::Received::none: return false;
        case platform::UdpSocket::Received::datagram: break;
        }
        std::string from = sockaddr_text(sender);
        bool via_relay = false;
        const char* data = buffer;
        std::vector<uint8_t> unwrapped;

        stun::Message message;
        if (stun::is_message(buffer, length)) {
            if (!stun::parse(buffer, length, message)) continue;
            TransactionId id;
            std::memcpy(id.data(), message.transaction_id, 12);
            if (from == s.stun_server && message.type == stun::binding_success && s.pending.count(id) &&
                s.pending.at(id) == stun::binding_request) {
                s.pending.erase(id);
                RawAddress mapped;
                if (message.read_address(stun::xor_mapped_address, mapped) ||
                    message.read_address(stun::mapped_address, mapped))
                    s.public_address = normalize_address(address_text(mapped));
                s.public_settled = true;
                continue;
            }
            if (from != s.relay_server) continue;
            if (message.type != stun::data_indication) {
                relay_answer(message);
                continue;
            }
            const std::vector<uint8_t>* inner = message.find(stun::data_attribute);
            RawAddress peer;
            if (!inner || inner->size() > Impl::buffer_bytes || !message.read_address(stun::xor_peer_address, peer))
                continue;
            unwrapped = *inner;
            data = reinterpret_cast<const char*>(unwrapped.data());
            length = unwrapped.size();
            from = normalize_address(address_text(peer));
            via_relay = true;
        }

        const bool ours = length > 3 && std::memcmp(data, "QZN", 3) == 0;
        if (ours && same_host_as_a_peer(s.peer_addresses, from)) {
            PathCounters& counters = s.path_counters[path_key(from, via_relay)];
            if (data[3] == 'Q')
                ++counters.knocks;
            else
                ++counters.got;
            learn_peer_port(from, via_relay);
            if (s.relay_only && !via_relay) continue;
        } else {
            ++s.unexpected_count;
            const std::string entry = via_relay ? "relayed " + from : from;
            if (s.unexpected_senders.size() < Impl::max_unexpected_listed && !contains(s.unexpected_senders, entry))
                s.unexpected_senders.push_back(entry);
            if (length <= 3 || (s.relay_only && !via_relay)) continue;
        }

        if (length < 4 || std::memcmp(data, "QZNP", 4) != 0) continue;
        if (s.settled) {
            if (from != s.settled_address || via_relay != s.settled_via_relay) continue;
        } else {
            if (!s.hosting && !same_host_as_a_peer(s.peer_addresses, from)) continue;
            s.heard_address = from;
            s.heard_via_relay = via_relay;
            s.heard = true;
        }
        out.assign(data, data + length);
        return true;
    }
    return false;
}

void RoomLink::learn_peer_port(const std::string& from, bool via_relay) {
    Impl& s = *impl_;
    if (s.hosting || !s.have_peer || s.settled || s.learned_count > 3) return;
    if (s.relay_only && !via_relay) return;
    const std::string host = host_part(from);
    if (!s.peer_relayed_address.empty() && host == host_part(s.peer_relayed_address)) return;
    bool known_host = false;
    for (const std::string& p : s.peer_addresses)
        if (p != s.peer_relayed_address && host_part(p) == host) known_host = true;
    if (!known_host || contains(s.peer_addresses, from)) return;
    s.peer_addresses.push_back(from);
    ++s.learned_count;
    s.permissions_due = true;
}

void RoomLink::lock() {
    Impl& s = *impl_;
    if (s.settled || !s.heard) return;
    s.settled_address = s.heard_address;
    s.settled_via_relay = s.heard_via_relay;
    s.settled = true;
}

bool RoomLink::settled() const { return impl_->settled; }

}  // namespace qznet
