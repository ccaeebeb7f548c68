// The room link on loopback with plain sockets of the test as peers, strangers, a STUN server and
// a scripted TURN relay, on a clock the test moves: the peer list, candidate paths, sending by
// role, probing, the receive rules, learning ports, settling; the relay client's requests,
// challenges, timers and caps; and the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "net/addresses.h"
#include "net/udp_link.h"
#include "tests/net/room_link_fixtures.h"

namespace {

using qz3test::bytes_of;
using qz3test::delivered;
using qz3test::FakeLinkClock;
using qz3test::pump;
using qz3test::RawUdp;
using qznet::RoomLink;
using qznet::RoomLinkTestAccess;
namespace stun = qznet::stun;

using Impl = RoomLink::Impl;
using Candidates = std::vector<RoomLink::Candidate>;

std::string text(const std::vector<uint8_t>& d) { return std::string(d.begin(), d.end()); }

void open_link(RoomLink& link, bool loopback = true) {
    link.set_allow_loopback(loopback);
    std::string error;
    ASSERT_TRUE(link.open(0, error)) << error;
}

uint16_t port_of(const RoomLink& link) { return RoomLinkTestAccess::local_port(link); }

TEST(RoomLinkPeers, set_peer_keeps_eight_then_the_relayed_one_normalised_usable_and_parsable) {
    RoomLink link;
    open_link(link, false);
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back("1.2.3." + std::to_string(i) + ":5000");
    link.set_peer(ten, "9.9.9.9:7", false);
    const Impl& s = link.state();
    ASSERT_EQ(s.peer_addresses.size(), 9u);
    EXPECT_EQ(s.peer_addresses[7], "1.2.3.8:5000");
    EXPECT_EQ(s.peer_addresses[8], "9.9.9.9:7");
    EXPECT_EQ(s.peer_relayed_address, "9.9.9.9:7");

    link.set_peer({"127.0.0.1:5", "[2001:DB8::1]:5", "[2001:db8::1]:5", "0.0.0.0:5", "bad", "[::1]:6"}, "1.2.3.4:0",
                  true);
    EXPECT_EQ(s.peer_addresses, (std::vector<std::string>{"[2001:db8::1]:5"}));
    EXPECT_EQ(s.peer_relayed_address, "");
    link.set_allow_loopback(true);
    link.set_peer({"127.0.0.1:5", "[::1]:6"}, "127.0.0.1:5", true);  // the relayed one is a duplicate
    EXPECT_EQ(s.peer_addresses, (std::vector<std::string>{"127.0.0.1:5", "[::1]:6"}));
    EXPECT_EQ(s.peer_relayed_address, "");
    EXPECT_TRUE(s.have_peer);
    link.forget_peer();
    EXPECT_FALSE(s.have_peer);
    EXPECT_TRUE(s.peer_addresses.empty());

    // An IPv4-only socket cannot reach IPv6 peers.
    platform::fail_ipv6_sockets_for_tests(true);
    RoomLink v4;
    open_link(v4, false);
    platform::fail_ipv6_sockets_for_tests(false);
    EXPECT_FALSE(v4.state().dual_stack);
    v4.set_peer({"[2001:db8::1]:5", "1.2.3.4:5"}, "[2001:db8::2]:6", false);
    EXPECT_EQ(v4.state().peer_addresses, (std::vector<std::string>{"1.2.3.4:5"}));
}

TEST(RoomLinkPeers, candidates_are_direct_then_through_the_relay_for_public_peers) {
    RoomLink link;
    open_link(link);
    link.set_peer({"10.0.0.5:1", "198.51.100.7:2"}, "203.0.113.1:3", false);
    EXPECT_EQ(RoomLinkTestAccess::candidates(link),
              (Candidates{{"10.0.0.5:1", false}, {"198.51.100.7:2", false}, {"203.0.113.1:3", false}}));
    RoomLinkTestAccess::impl(link).relay_state = RoomLink::RelayState::ready;
    EXPECT_EQ(RoomLinkTestAccess::candidates(link), (Candidates{{"10.0.0.5:1", false},
                                                                {"198.51.100.7:2", false},
                                                                {"203.0.113.1:3", false},
                                                                {"198.51.100.7:2", true},
                                                                {"203.0.113.1:3", true}}));
    link.set_relay_only(true);
    EXPECT_EQ(RoomLinkTestAccess::candidates(link), (Candidates{{"198.51.100.7:2", true}, {"203.0.113.1:3", true}}));
    EXPECT_TRUE(link.own_addresses().empty());
    RoomLinkTestAccess::impl(link).relay_state = RoomLink::RelayState::failed;
    EXPECT_TRUE(RoomLinkTestAccess::candidates(link).empty());
}

TEST(RoomLinkReceive, without_a_socket_nothing_is_received_and_open_reports_its_port) {
    RoomLink link;
    std::vector<char> d;
    EXPECT_FALSE(link.receive(d));
    EXPECT_EQ(port_of(link), 0);
    EXPECT_TRUE(link.gathered());  // asked nothing
    EXPECT_EQ(link.describe([](const std::string& a) { return a; }), "relay none");

    // A taken port: any free port instead.
    RawUdp taken;
    RoomLink other;
    std::string error;
    platform::fail_ipv6_sockets_for_tests(true);  // so that the taken IPv4 port clashes
    ASSERT_TRUE(other.open(taken.port, error)) << error;
    platform::fail_ipv6_sockets_for_tests(false);
    EXPECT_NE(port_of(other), 0);
    EXPECT_NE(port_of(other), taken.port);
}

TEST(RoomLinkReceive, the_host_answers_whom_it_last_heard_and_knocks_until_settled) {
    FakeLinkClock clock;
    RawUdp a, b, stranger("127.0.0.2");
    RoomLink host;
    open_link(host);
    const uint16_t port = port_of(host);
    host.set_peer({a.address(), b.address()}, "", true);

    // Probes at once on every candidate, then every 150 ms.
    std::vector<uint8_t> d;
    const std::string probe("QZNQ\0\0\0\0", 8);
    ASSERT_TRUE(a.receive(d));
    EXPECT_EQ(text(d), probe);
    ASSERT_TRUE(b.receive(d));
    EXPECT_EQ(text(d), probe);
    clock.advance(149);
    EXPECT_TRUE(delivered(host).empty());
    EXPECT_FALSE(a.receive(d, 30));
    clock.advance(1);
    EXPECT_TRUE(delivered(host).empty());
    EXPECT_TRUE(a.receive(d));
    b.drain(20);

    // Nothing heard: what the session sends is dropped, and lock does not settle.
    host.send("QZNPearly", 9);
    host.lock();
    EXPECT_FALSE(host.settled());
    EXPECT_FALSE(b.receive(d, 30));
    EXPECT_EQ(host.path_text(), "no way yet");

    // A probe from a peer host is a knock and never delivered; a stranger's session datagram is
    // delivered before settling and counted as unexpected.
    a.send_to(port, probe);
    stranger.send_to(port, "QZNPstranger");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPstranger"}));
    b.send_to(port, "QZNPfrom b");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPfrom b"}));
    host.send("reply", 5);
    ASSERT_TRUE(b.receive(d));
    EXPECT_EQ(text(d), "reply");
    host.lock();
    ASSERT_TRUE(host.settled());
    EXPECT_EQ(host.path_text(), "to " + b.address());
    EXPECT_FALSE(host.settled_on_relay());

    // Settled: only b's datagrams, and no more probes.
    a.send_to(port, "QZNPfrom a");
    stranger.send_to(port, "QZNPstranger again");
    b.send_to(port, "QZNPb again");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPb again"}));
    a.drain(20);
    clock.advance(1000);
    EXPECT_TRUE(delivered(host).empty());
    EXPECT_FALSE(a.receive(d, 30));

    const Impl& s = host.state();
    EXPECT_EQ(s.path_counters.at("d " + a.address()).knocks, 1u);
    EXPECT_EQ(s.path_counters.at("d " + a.address()).got, 1u);
    EXPECT_EQ(s.path_counters.at("d " + b.address()).got, 2u);
    EXPECT_EQ(s.unexpected_count, 2);
    EXPECT_EQ(s.unexpected_senders, (std::vector<std::string>{stranger.address()}));
}

TEST(RoomLinkReceive, probing_stops_thirty_seconds_after_set_peer) {
    FakeLinkClock clock;
    RawUdp a;
    RoomLink host;
    open_link(host);
    host.set_peer({a.address()}, "", true);
    int probes = 0;
    std::vector<uint8_t> d;
    for (double t = 0; t < 31000; t += 150) {
        std::vector<char> out;
        host.receive(out);
        while (a.receive(d, 0)) ++probes;
        clock.advance(150);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    while (a.receive(d, 0)) ++probes;
    EXPECT_EQ(probes, 200);  // at 0, 150, ... 29,850 ms
}

TEST(RoomLinkReceive, the_guest_sends_everywhere_accepts_peer_hosts_and_learns_new_ports) {
    RawUdp a, stranger("127.0.0.2");
    RoomLink guest;
    open_link(guest);
    const uint16_t port = port_of(guest);
    guest.set_peer({a.address(), "127.0.0.1:9"}, "", false);
    guest.send("QZNPhello", 9);
    std::vector<uint8_t> d;
    ASSERT_TRUE(a.receive(d));
    EXPECT_EQ(text(d), "QZNPhello");
    EXPECT_EQ(guest.state().path_counters.at("d 127.0.0.1:9").sent, 1u);

    stranger.send_to(port, "QZNPstranger");
    a.send_to(port, "QZNPfrom a");
    EXPECT_EQ(delivered(guest), (std::vector<std::string>{"QZNPfrom a"}));

    // The peer's host on new ports: four are learned, the fifth is not.
    std::vector<std::unique_ptr<RawUdp>> others;
    for (int i = 0; i < 5; ++i) {
        others.push_back(std::make_unique<RawUdp>());
        others.back()->send_to(port, "QZNPnew port");
        EXPECT_EQ(delivered(guest).size(), 1u);
    }
    const Impl& s = guest.state();
    ASSERT_EQ(s.peer_addresses.size(), 6u);
    EXPECT_EQ(s.learned_count, 4);
    EXPECT_EQ(s.peer_addresses[5], others[3]->address());
    guest.send("QZNPall", 7);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(others[size_t(i)]->receive(d)) << i;
    EXPECT_FALSE(others[4]->receive(d, 30));
    guest.lock();  // the guest has heard a; the session never locks a guest, but lock still works
    EXPECT_TRUE(guest.settled());
}

TEST(RoomLinkReceive, short_long_and_foreign_datagrams) {
    RawUdp a;
    RoomLink host;
    open_link(host);
    const uint16_t port = port_of(host);
    host.set_peer({a.address()}, "", true);
    const std::string big = "QZNP" + std::string(2100, 'x');
    a.send_to(port, big);                              // longer than the buffer: lost, never cut
    a.send_to(port, "QZN");                            // too short to be ours
    a.send_to(port, "QZNXsomething");                  // ours but no session datagram: counted, dropped
    a.send_to(port, "HELLOthere");                     // not ours
    a.send_to(port, "QZNP" + std::string(2044, 'y'));  // exactly the buffer
    const auto got = delivered(host);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 2048u);
    EXPECT_EQ(host.state().unexpected_count, 2);
    EXPECT_EQ(host.state().path_counters.at("d " + a.address()).got, 2u);
}

TEST(RoomLinkReceive, relay_only_counts_direct_datagrams_but_never_delivers_them) {
    RawUdp a;
    RoomLink host;
    open_link(host);
    host.set_relay_only(true);
    host.set_peer({a.address()}, "", true);
    a.send_to(port_of(host), "QZNPdirect");
    RawUdp stranger("127.0.0.2");
    stranger.send_to(port_of(host), "QZNPstranger");
    EXPECT_TRUE(delivered(host).empty());
    EXPECT_EQ(host.state().path_counters.at("d " + a.address()).got, 1u);
    EXPECT_EQ(host.state().unexpected_count, 1);
    std::vector<uint8_t> d;
    EXPECT_FALSE(a.receive(d, 30));  // no relay: no candidate, no probe
}

TEST(RoomLinkGathering, the_public_address_comes_from_the_stun_server_only) {
    RawUdp server, stranger;
    RoomLink link;
    open_link(link);
    EXPECT_TRUE(link.gathered());
    link.ask_public_address(server.address());
    EXPECT_FALSE(link.gathered());
    std::vector<char> out;
    link.receive(out);  // the first Binding goes out
    std::vector<uint8_t> d;
    ASSERT_TRUE(server.receive(d));
    stun::Message request;
    ASSERT_TRUE(stun::parse(d.data(), d.size(), request));
    EXPECT_EQ(request.type, stun::binding_request);
    EXPECT_TRUE(request.attributes.empty());

    stun::Message answer;
    answer.type = stun::binding_success;
    std::memcpy(answer.transaction_id, request.transaction_id, 12);
    qznet::RawAddress mapped;
    ASSERT_TRUE(qznet::parse_raw_address("203.0.113.5:4000", mapped));
    answer.add_xor_address(stun::xor_mapped_address, mapped);
    stranger.send_to(port_of(link), stun::build_request(answer, {}));  // the same answer from elsewhere
    EXPECT_TRUE(delivered(link).empty());
    EXPECT_FALSE(link.gathered());
    server.send_to(port_of(link), stun::build_request(answer, {}));
    ASSERT_TRUE(pump(link, [&] { return link.gathered(); }));
    EXPECT_EQ(link.public_address(), "203.0.113.5:4000");

    std::vector<std::string> want;
    const std::string lan = qznet::lan_address();
    if (!lan.empty()) want.push_back(lan + ":" + std::to_string(port_of(link)));
    want.push_back("203.0.113.5:4000");
    EXPECT_EQ(link.own_addresses(), want);
}

TEST(RoomLinkGathering, an_unanswered_question_settles_after_twelve_bindings) {
    FakeLinkClock clock;
    RawUdp server;
    RoomLink link;
    open_link(link);
    link.ask_public_address(server.address());
    std::vector<char> out;
    for (int i = 0; i < 13; ++i) {
        link.receive(out);
        clock.advance(250);
        if (i < 12) {
            EXPECT_FALSE(link.gathered()) << i;
        }
    }
    EXPECT_TRUE(link.gathered());
    EXPECT_EQ(server.drain().size(), 12u);
}

// --- the relay client against a scripted relay ----------------------------------------------

// A relay that the test drives by hand: it reads the link's requests and answers them.
struct ScriptedRelay {
    RawUdp socket;
    RoomLink& link;
    FakeLinkClock& clock;

    ScriptedRelay(RoomLink& link, FakeLinkClock& clock) : link(link), clock(clock) {}

    // The next request, after letting the link run once.
    bool next(stun::Message& out, int timeout_ms = 500) {
        std::vector<char> d;
        link.receive(d);
        std::vector<uint8_t> bytes;
        return socket.receive(bytes, timeout_ms) && stun::parse(bytes.data(), bytes.size(), out);
    }
    void answer(const stun::Message& to, uint16_t type, const std::function<void(stun::Message&)>& fill) {
        stun::Message m;
        m.type = type;
        std::memcpy(m.transaction_id, to.transaction_id, 12);
        fill(m);
        socket.send_to(port_of(link), stun::build_request(m, {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<char> d;
        link.receive(d);
    }
    void challenge(const stun::Message& to, int code, const std::string& realm, const std::string& nonce) {
        answer(to, uint16_t(to.type | 0x0110), [&](stun::Message& m) {
            const uint8_t value[4] = {0, 0, uint8_t(code / 100), uint8_t(code % 100)};
            m.add(stun::error_code_attribute, value, 4);
            if (!realm.empty()) m.add(stun::realm, realm.data(), realm.size());
            if (!nonce.empty()) m.add(stun::nonce, nonce.data(), nonce.size());
        });
    }
    void refuse(const stun::Message& to, int code) { challenge(to, code, "", ""); }
    void allocated(const stun::Message& to, const std::string& relayed, uint32_t lifetime) {
        answer(to, stun::allocate_success, [&](stun::Message& m) {
            qznet::RawAddress raw;
            if (!relayed.empty() && qznet::parse_raw_address(relayed, raw))
                m.add_xor_address(stun::xor_relayed_address, raw);
            qznet::parse_raw_address("203.0.113.9:1234", raw);
            m.add_xor_address(stun::xor_mapped_address, raw);
            m.add_u32(stun::lifetime, lifetime);
        });
    }
    // Allocation through one 401 challenge; the relay is ready afterwards.
    void make_ready(uint32_t lifetime = 600) {
        link.use_relay(socket.address(), "user", "secret");
        stun::Message m;
        ASSERT_TRUE(next(m));
        challenge(m, 401, "realm", "nonce1");
        ASSERT_TRUE(next(m));
        allocated(m, "127.0.0.1:50000", lifetime);
        ASSERT_EQ(link.state().relay_state, RoomLink::RelayState::ready);
    }
};

std::vector<std::string> note_texts(const RoomLink& link) {
    std::vector<std::string> out;
    for (const auto& n : link.state().notes) out.push_back(n.text_before + n.address + n.text_after);
    return out;
}

TEST(RelayClient, a_401_is_answered_with_credentials_and_the_allocation_becomes_ready) {
    FakeLinkClock clock;
    RoomLink link;
    open_link(link);
    ScriptedRelay relay(link, clock);
    link.use_relay(relay.socket.address(), "user", "secret");
    EXPECT_FALSE(link.gathered());
    stun::Message first;
    ASSERT_TRUE(relay.next(first));
    EXPECT_EQ(first.type, stun::allocate_request);
    EXPECT_EQ(first.find(stun::username), nullptr);
    EXPECT_EQ(first.find(stun::message_integrity), nullptr);
    ASSERT_NE(first.find(stun::requested_transport), nullptr);
    EXPECT_EQ(*first.find(stun::requested_transport), (std::vector<uint8_t>{0x11, 0, 0, 0}));
    EXPECT_EQ(*first.find(stun::lifetime), (std::vector<uint8_t>{0, 0, 0x02, 0x58}));

    // Unanswered re-sends raise the tries; a challenge brings them down to 4.
    for (int i = 0; i < 5; ++i) {
        clock.advance(500);
        stun::Message again;
        ASSERT_TRUE(relay.next(again));
        EXPECT_EQ(std::memcmp(again.transaction_id, first.transaction_id, 12), 0);  // re-sent unchanged
    }
    EXPECT_EQ(link.state().allocate_tries, 6);
    relay.challenge(first, 401, "realm", "nonce1");
    EXPECT_EQ(link.state().allocate_tries, 4);
    stun::Message signed_one;
    ASSERT_TRUE(relay.next(signed_one));
    EXPECT_EQ(signed_one.type, stun::allocate_request);
    EXPECT_NE(std::memcmp(signed_one.transaction_id, first.transaction_id, 12), 0);
    ASSERT_GE(signed_one.attributes.size(), 6u);
    const size_t n = signed_one.attributes.size();
    EXPECT_EQ(signed_one.attributes[n - 4].type, stun::username);
    EXPECT_EQ(signed_one.attributes[n - 3].type, stun::realm);
    EXPECT_EQ(signed_one.attributes[n - 2].type, stun::nonce);
    EXPECT_EQ(signed_one.attributes[n - 1].type, stun::message_integrity);
    EXPECT_EQ(signed_one.text(stun::username), "user");
    EXPECT_EQ(signed_one.text(stun::nonce), "nonce1");
    EXPECT_EQ(link.state().key, stun::long_term_key("user", "realm", "secret"));

    // A late answer to the old Allocate changes nothing.
    relay.allocated(first, "127.0.0.1:40000", 600);
    EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::asking);

    relay.allocated(signed_one, "127.0.0.1:50000", 30);
    EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::ready);
    EXPECT_EQ(link.relayed_address(), "127.0.0.1:50000");
    EXPECT_EQ(link.public_address(), "203.0.113.9:1234");  // from the Allocate's mapped address
    EXPECT_EQ(link.state().lifetime_s, 60);                // 30 is read as 60
    EXPECT_EQ(link.state().next_refresh_ms, qz3test::fake_link_now + 30000);
    EXPECT_TRUE(link.gathered());
    EXPECT_TRUE(note_texts(link).empty());

    // The first Refresh half a lifetime later, with the lifetime and the credentials.
    clock.advance(29999);
    stun::Message m;
    EXPECT_FALSE(relay.next(m, 30));
    clock.advance(1);
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.type, stun::refresh_request);
    EXPECT_EQ(*m.find(stun::lifetime), (std::vector<uint8_t>{0, 0, 0, 60}));
    EXPECT_NE(m.find(stun::message_integrity), nullptr);
    // Unanswered, it comes again 20 s later; answered, half a lifetime later.
    clock.advance(20000);
    ASSERT_TRUE(relay.next(m));
    relay.answer(m, stun::refresh_success, [](stun::Message&) {});
    EXPECT_EQ(link.state().next_refresh_ms, qz3test::fake_link_now + 30000);
}

TEST(RelayClient, refusals_of_the_allocation) {
    struct Row {
        const char* name;
        std::function<void(ScriptedRelay&, const stun::Message&)> answer;
        const char* note;  // "" for none
        bool signed_first;
    } rows[] = {
        {"an error response", [](ScriptedRelay& r, const stun::Message& m) { r.refuse(m, 486); },
         "the relay refused this side: 486", false},
        {"a challenge without a nonce",
         [](ScriptedRelay& r, const stun::Message& m) { r.challenge(m, 401, "realm", ""); },
         "the relay refused this side: 401", false},
        {"the same realm again to a signed request",
         [](ScriptedRelay& r, const stun::Message& m) { r.challenge(m, 401, "realm", "nonce2"); },
         "the relay refused the login", true},
        {"success without a relayed address", [](ScriptedRelay& r, const stun::Message& m) { r.allocated(m, "", 600); },
         "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLinkClock clock;
        RoomLink link;
        open_link(link);
        ScriptedRelay relay(link, clock);
        link.use_relay(relay.socket.address(), "user", "wrong");
        stun::Message m;
        ASSERT_TRUE(relay.next(m));
        if (row.signed_first) {
            relay.challenge(m, 401, "realm", "nonce1");
            ASSERT_TRUE(relay.next(m));
            ASSERT_NE(m.find(stun::message_integrity), nullptr);
        }
        row.answer(relay, m);
        EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::failed);
        EXPECT_EQ(note_texts(link), *row.note ? std::vector<std::string>{row.note} : std::vector<std::string>{});
        EXPECT_TRUE(link.gathered());
        EXPECT_EQ(link.relayed_address(), "");
    }

    // A 401 with another realm to a signed request is answered again with the new realm.
    FakeLinkClock clock;
    RoomLink link;
    open_link(link);
    ScriptedRelay relay(link, clock);
    link.use_relay(relay.socket.address(), "user", "secret");
    stun::Message m;
    ASSERT_TRUE(relay.next(m));
    relay.challenge(m, 401, "realm", "nonce1");
    ASSERT_TRUE(relay.next(m));
    relay.challenge(m, 401, "other realm", "nonce2");
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.text(stun::realm), "other realm");
    EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::asking);
}

TEST(RelayClient, a_silent_relay_gets_eight_allocates_500_ms_apart_then_the_note) {
    FakeLinkClock clock;
    RoomLink link;
    open_link(link);
    ScriptedRelay relay(link, clock);
    link.use_relay(relay.socket.address(), "user", "secret");
    std::vector<char> out;
    for (int i = 0; i < 8; ++i) {
        link.receive(out);
        EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::asking) << i;
        clock.advance(500);
    }
    link.receive(out);  // 4000 ms after the first: the ninth due time
    EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::failed);
    EXPECT_EQ(note_texts(link), std::vector<std::string>{"the relay didn't answer"});
    const auto sent = relay.socket.drain();
    ASSERT_EQ(sent.size(), 8u);
    for (const auto& d : sent) EXPECT_EQ(d, sent[0]);

    // Called too rarely for that: "in time" after 6000 ms.
    RoomLink rare;
    open_link(rare);
    ScriptedRelay relay2(rare, clock);
    rare.use_relay(relay2.socket.address(), "user", "secret");
    rare.receive(out);
    clock.advance(5999);
    rare.receive(out);
    EXPECT_EQ(rare.state().relay_state, RoomLink::RelayState::asking);
    clock.advance(2);
    rare.receive(out);
    EXPECT_EQ(rare.state().relay_state, RoomLink::RelayState::failed);
    EXPECT_EQ(note_texts(rare), std::vector<std::string>{"the relay didn't answer in time"});
}

TEST(RelayClient, permissions_stale_nonces_refresh_errors_and_teardown) {
    FakeLinkClock clock;
    auto link = std::make_unique<RoomLink>();
    open_link(*link);
    ScriptedRelay relay(*link, clock);
    relay.make_ready(600);

    // Private peers get no permission; an IPv6 peer's address is masked with the request's id.
    link->set_peer({"10.0.0.1:5", "192.168.1.2:5", "172.20.0.1:5", "169.254.1.1:5", "[fd00::1]:5", "198.51.100.7:9000",
                    "[2001:db8::5]:7"},
                   "", false);
    stun::Message p1, p2, m;
    ASSERT_TRUE(relay.next(p1));
    ASSERT_TRUE(relay.next(p2));
    EXPECT_FALSE(relay.next(m, 30));
    qznet::RawAddress peer;
    ASSERT_TRUE(p1.read_address(stun::xor_peer_address, peer));
    EXPECT_EQ(qznet::address_text(peer), "198.51.100.7:0");
    ASSERT_TRUE(p2.read_address(stun::xor_peer_address, peer));
    EXPECT_EQ(qznet::normalize_address(qznet::address_text(peer)), "");  // port 0 does not normalise
    EXPECT_EQ(qznet::address_text(peer), "[2001:db8:0:0:0:0:0:5]:0");

    // A stale nonce: the new one is kept and the same request goes out again at once.
    relay.challenge(p1, 438, "", "nonce2");
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.type, stun::permission_request);
    EXPECT_EQ(m.text(stun::nonce), "nonce2");
    EXPECT_EQ(m.text(stun::realm), "realm");
    relay.answer(m, stun::permission_success, [](stun::Message&) {});
    relay.refuse(p2, 403);
    EXPECT_EQ(note_texts(*link), (std::vector<std::string>{"the relay let through 198.51.100.7:9000",
                                                           "the relay refused [2001:db8::5]:7: 403"}));

    // Permissions again after 240 s; the Refresh at 300 s.
    clock.advance(240001);
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.type, stun::permission_request);
    relay.socket.drain(20);
    clock.advance(60000);
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.type, stun::refresh_request);
    relay.challenge(m, 438, "", "nonce3");
    ASSERT_TRUE(relay.next(m));
    EXPECT_EQ(m.type, stun::refresh_request);
    EXPECT_EQ(m.text(stun::nonce), "nonce3");
    relay.refuse(m, 508);
    EXPECT_EQ(link->state().relay_state, RoomLink::RelayState::failed);
    EXPECT_EQ(link->state().relayed_address, "");
    EXPECT_EQ(note_texts(*link).back(), "the relay refused to keep it: 508");
    for (const auto& c : RoomLinkTestAccess::candidates(*link)) EXPECT_FALSE(c.via_relay);

    // A failed relay is not released; a ready one gets a Refresh of lifetime 0.
    link.reset();
    EXPECT_TRUE(relay.socket.drain(30).empty());
    auto ready = std::make_unique<RoomLink>();
    open_link(*ready);
    ScriptedRelay relay2(*ready, clock);
    relay2.make_ready();
    relay2.socket.drain(20);
    ready.reset();
    const auto last = relay2.socket.drain();
    ASSERT_EQ(last.size(), 1u);
    ASSERT_TRUE(stun::parse(last[0].data(), last[0].size(), m));
    EXPECT_EQ(m.type, stun::refresh_request);
    EXPECT_EQ(*m.find(stun::lifetime), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(RelayClient, data_indications_and_send_indications_carry_the_match) {
    FakeLinkClock clock;
    RawUdp direct;
    RoomLink host;
    open_link(host);
    ScriptedRelay relay(host, clock);
    relay.make_ready();
    host.set_peer({direct.address(), "198.51.100.7:9000"}, "", true);
    relay.socket.drain(20);
    direct.drain(20);
    auto data_indication = [&](const std::string& from, const std::string& payload) {
        stun::Message m;
        m.type = stun::data_indication;
        stun::new_transaction_id(m.transaction_id);
        qznet::RawAddress raw;
        qznet::parse_raw_address(from, raw);
        m.add_xor_address(stun::xor_peer_address, raw);
        m.add(stun::data_attribute, payload.data(), payload.size());
        relay.socket.send_to(port_of(host), stun::build_request(m, {}));
    };
    data_indication("198.51.100.7:9000", "QZNP" + std::string(2100, 'z'));  // too long: dropped
    data_indication("198.51.100.7:9000", "QZNPrelayed");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPrelayed"}));
    EXPECT_EQ(host.state().path_counters.at("r 198.51.100.7:9000").got, 1u);

    // Answers go back through the relay as Send indications.
    host.send("QZNPanswer", 10);
    std::vector<uint8_t> d;
    ASSERT_TRUE(relay.socket.receive(d));
    stun::Message m;
    ASSERT_TRUE(stun::parse(d.data(), d.size(), m));
    EXPECT_EQ(m.type, stun::send_indication);
    EXPECT_EQ(m.text(stun::data_attribute), "QZNPanswer");
    EXPECT_EQ(m.find(stun::message_integrity), nullptr);
    qznet::RawAddress to;
    ASSERT_TRUE(m.read_address(stun::xor_peer_address, to));
    EXPECT_EQ(qznet::address_text(to), "198.51.100.7:9000");

    // Settled on the direct path: the same address through the relay is not the settled path.
    direct.send_to(port_of(host), "QZNPdirect");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPdirect"}));
    host.lock();
    EXPECT_EQ(host.path_text(), "to " + direct.address());
    data_indication(direct.address(), "QZNPthrough the relay");
    direct.send_to(port_of(host), "QZNPdirect again");
    EXPECT_EQ(delivered(host), (std::vector<std::string>{"QZNPdirect again"}));
}

TEST(RelayClient, the_pending_map_keeps_64_and_forgets_the_smallest_id) {
    FakeLinkClock clock;
    RoomLink link;
    open_link(link);
    ScriptedRelay relay(link, clock);
    relay.make_ready();
    relay.socket.drain(20);
    for (int i = 0; i < 65; ++i) RoomLinkTestAccess::send_refresh(link, 600);
    const auto sent = relay.socket.drain();
    ASSERT_EQ(sent.size(), 65u);
    std::vector<stun::Message> requests(65);
    for (size_t i = 0; i < 65; ++i) ASSERT_TRUE(stun::parse(sent[i].data(), sent[i].size(), requests[i]));
    const auto smallest = std::min_element(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
        return std::memcmp(a.transaction_id, b.transaction_id, 12) < 0;
    });
    EXPECT_EQ(link.state().pending.size(), 64u);
    qznet::TransactionId id;
    std::memcpy(id.data(), smallest->transaction_id, 12);
    EXPECT_EQ(link.state().pending.count(id), 0u);
    relay.refuse(*smallest, 508);  // forgotten: its answer is ignored
    EXPECT_EQ(link.state().relay_state, RoomLink::RelayState::ready);
}

// --- the status line ----------------------------------------------------------------------

TEST(RoomLinkStatus, the_status_line_and_the_settled_path) {
    RoomLink link;
    auto mask = [](const std::string& a) { return "<" + a + ">"; };
    EXPECT_EQ(link.describe(mask), "relay none");
    EXPECT_EQ(link.path_text(), "no way yet");
    EXPECT_FALSE(link.settled_on_relay());

    Impl& s = RoomLinkTestAccess::impl(link);
    s.relay_state = RoomLink::RelayState::asking;
    RoomLinkTestAccess::add_note(link, "the relay let through ", "1.2.3.4:5", "");
    RoomLinkTestAccess::add_note(link, "the relay let through ", "1.2.3.4:5", "");  // a repeat
    for (int i = 0; i < 12; ++i) RoomLinkTestAccess::add_note(link, "n" + std::to_string(i), "", "");
    EXPECT_EQ(s.notes.size(), 12u);  // the thirteenth is not added
    s.notes.resize(2);
    s.path_counters["r 9.9.9.9:1"] = {1, 0, 0, 0, 0};
    s.path_counters["d 5.6.7.8:2"] = {3, 0, 2, 5, 0};
    s.path_counters["d 1.1.1.1:3"] = {4, 2, 0, 0, 10065};
    s.unexpected_count = 5;
    s.unexpected_senders = {"relayed 8.8.8.8:1", "relayed 8.8.4.4:2", "7.7.7.7:3"};
    EXPECT_EQ(link.describe(mask),
              "relay still asking; the relay let through <1.2.3.4:5>; n0"
              "; to <1.1.1.1:3>: sent 4 (2 failed, error 10065), got 0 and 0 knocks"
              "; to <5.6.7.8:2>: sent 3, got 2 and 5 knocks"
              "; through this side's relay to <9.9.9.9:1>: sent 1, got 0 and 0 knocks"
              "; 5 from no one expected (<relayed 8.8.8.8:1>, <relayed 8.8.4.4:2>, <7.7.7.7:3>)");
    s.relay_state = RoomLink::RelayState::ready;
    EXPECT_EQ(link.describe(mask).substr(0, 12), "relay ready;");
    s.relay_state = RoomLink::RelayState::failed;
    EXPECT_EQ(link.describe(mask).substr(0, 13), "relay failed;");

    struct Row {
        const char* settled_address;
        bool via_relay;
        const char* peer_relayed;
        bool on_relay;
        const char* path;
    } rows[] = {
        {"9.9.9.9:1", true, "", true, "through this side's relay to 9.9.9.9:1"},
        {"5.6.7.8:2", false, "", false, "to 5.6.7.8:2"},
        {"5.6.7.8:2", false, "5.6.7.8:2", true, "to 5.6.7.8:2"},  // directly to the peer's relay
        {"5.6.7.8:2", false, "5.6.7.8:3", false, "to 5.6.7.8:2"},
    };
    for (const Row& r : rows) {
        s.settled = true;
        s.settled_address = r.settled_address;
        s.settled_via_relay = r.via_relay;
        s.peer_relayed_address = r.peer_relayed;
        EXPECT_EQ(link.settled_on_relay(), r.on_relay) << r.path;
        EXPECT_EQ(link.path_text(), r.path);
    }
}

}  // namespace
