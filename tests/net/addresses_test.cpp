// Address texts: host parts, parsing into socket addresses, the canonical form, private and
// usable peers, raw STUN addresses written out, name resolution; and the socket layer's error
// numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "net/addresses.h"
#include "platform/udp_socket.h"

namespace {

TEST(Addresses, host_part) {
    struct Row {
        const char *text, *host;
    } rows[] = {
        {"[::1]:5000", "::1"},
        {"1.2.3.4:5", "1.2.3.4"},
        {"[::1", "::1"},
        {"lobby.example", "lobby.example"},
        {"", ""},
        {"a:b:c", "a:b"},
        {"[2001:db8::1]:9", "2001:db8::1"},
    };
    for (const Row& r : rows) EXPECT_EQ(qznet::host_part(r.text), r.host) << r.text;
}

TEST(Addresses, normalize_gives_the_canonical_form_or_nothing) {
    struct Row {
        const char *text, *normal;
    } rows[] = {
        {"[2001:DB8::1]:80", "[2001:db8::1]:80"},
        {"[2001:db8:0:0:0:0:0:1]:3478", "[2001:db8::1]:3478"},
        {"1.2.3.4:0080", "1.2.3.4:80"},
        {"1.2.3.4:5000x", "1.2.3.4:5000"},    // the port is read as atoi reads it
        {"[::ffff:1.2.3.4]:7", "1.2.3.4:7"},  // a mapped IPv4 address comes out dotted
        {"1.2.3.4:0", ""},
        {"1.2.3.4:70000", ""},
        {"1.2.3.4:-5", ""},
        {"1.2.3.4", ""},
        {"lobby.example:80", ""},  // no name lookup
        {"[::1]:443", "[::1]:443"},
        {"1.2.3:4", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(qznet::normalize_address(r.text), r.normal) << r.text;
}

TEST(Addresses, parse_in_both_socket_forms) {
    platform::SocketAddress a;
    uint32_t length = 0;
    ASSERT_TRUE(qznet::parse_address("10.1.2.3:5000", false, a, length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(platform::address_family(a), platform::AddressFamily::ipv4);
    ASSERT_TRUE(qznet::parse_address("10.1.2.3:5000", true, a, length));
    EXPECT_EQ(length, 28u);
    const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(platform::address_bytes(a), mapped, 16), 0);
    EXPECT_EQ(platform::address_port(a), 5000);
    EXPECT_EQ(qznet::sockaddr_text(a), "10.1.2.3:5000");
    // An IPv4-only socket cannot reach an IPv6 peer: it does not parse in that form.
    EXPECT_FALSE(qznet::parse_address("[2001:db8::1]:5", false, a, length));
    ASSERT_TRUE(qznet::parse_address("[2001:db8::1]:5", true, a, length));
    EXPECT_EQ(qznet::sockaddr_text(a), "[2001:db8::1]:5");

    qznet::RawAddress raw;
    ASSERT_TRUE(qznet::parse_raw_address("192.0.2.1:3478", raw));
    EXPECT_FALSE(raw.is_v6);
    EXPECT_EQ(raw.bytes[0], 192);
    EXPECT_EQ(raw.port, 3478);
    ASSERT_TRUE(qznet::parse_raw_address("[2001:db8::1]:3478", raw));
    EXPECT_TRUE(raw.is_v6);
    EXPECT_EQ(qznet::address_text(raw), "[2001:db8:0:0:0:0:0:1]:3478");
    EXPECT_EQ(qznet::normalize_address(qznet::address_text(raw)), "[2001:db8::1]:3478");
    EXPECT_FALSE(qznet::parse_raw_address("name:1", raw));
}

TEST(Addresses, private_and_usable) {
    struct Row {
        const char* text;
        bool is_private, usable, usable_with_loopback;
    } rows[] = {
        {"172.31.255.1:5", true, true, true},
        {"172.32.0.1:5", false, true, true},
        {"172.15.0.1:5", false, true, true},
        {"10.0.0.1:5", true, true, true},
        {"192.168.1.1:5", true, true, true},
        {"169.254.0.9:5", true, true, true},
        {"[FE80::1]:5", true, true, true},
        {"[fd00::1]:5", true, true, true},
        {"[fc00::1]:5", true, true, true},
        {"[2001:db8::1]:5", false, true, true},
        {"127.0.0.1:5", false, false, true},
        {"127.0.0.1:0", false, false, false},
        {"0.1.2.3:5", false, false, false},
        {"224.0.0.1:5", false, false, false},
        {"223.1.1.1:5", false, true, true},
        {"1.256.0.1:5", false, false, false},
        {"1.2.3.4:65536", false, false, false},
        {"1.2.3.4", false, false, false},
        {":5", false, false, false},
        {"[ff02::1]:5", false, false, false},
        {"[::]:5", false, false, false},
        {"[::ffff:1.2.3.4]:5", false, false, false},
        {"[::1]:5", false, false, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(qznet::is_private_address(r.text), r.is_private) << r.text;
        EXPECT_EQ(qznet::is_usable_address(r.text, false), r.usable) << r.text;
        EXPECT_EQ(qznet::is_usable_address(r.text, true), r.usable_with_loopback) << r.text;
    }
}

TEST(Addresses, resolve_prefers_ipv4_and_never_guesses) {
    // localhost has both kinds of address here; the IPv4 one comes first.
    EXPECT_EQ(qznet::resolve_address("localhost", 3478), "127.0.0.1:3478");
    EXPECT_EQ(qznet::resolve_address("::1", 9), "[::1]:9");
    EXPECT_EQ(qznet::resolve_address("10.2.3.4", 80), "10.2.3.4:80");
    EXPECT_EQ(qznet::resolve_address("no-such-host.invalid", 80), "");
}

TEST(SocketErrors, system_errors_are_reported_with_the_other_systems_numbers) {
    struct Row {
        int error, number;
    } rows[] = {
        {EAGAIN, 10035},       {EMSGSIZE, 10040},   {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},
        {ECONNREFUSED, 10054}, {ECONNRESET, 10054}, {EHOSTUNREACH, 10065}, {EAFNOSUPPORT, 10047},  {EACCES, 10013},
        {EINVAL, 10022},       {ENOTSOCK, 10038},   {EMFILE, 10024},       {ENOBUFS, 10055},       {EIO, 10107},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::socket_error_from_errno(r.error), r.number) << r.error;

    // A port that is taken: the bind fails with the address-in-use number in the text.
    platform::UdpSocket first, second;
    bool dual = false;
    ASSERT_TRUE(first.open(dual, 65536));
    ASSERT_TRUE(first.bind_any(0, dual));
    ASSERT_TRUE(second.open(dual, 65536));
    EXPECT_FALSE(second.bind_any(first.local_port(), dual));
    EXPECT_EQ(qznet::wsa_error_text(), "error 10048");
    EXPECT_EQ(qznet::socket_error_text(), qznet::wsa_error_text());

    // Nothing waiting: the socket answers at once, with the would-block number.
    size_t length = 99;
    platform::SocketAddress from;
    char buffer[16];
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(first.receive_from(buffer, sizeof buffer, length, from), platform::UdpSocket::Received::none);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(platform::last_socket_error(), 10035);
    EXPECT_EQ(length, 0u);
}

TEST(SocketErrors, without_ipv6_the_direct_link_opens_an_ipv4_socket) {
    platform::fail_ipv6_sockets_for_tests(true);
    qznet::UdpLink link;
    std::string error;
    const bool hosted = link.host(0, error);
    platform::fail_ipv6_sockets_for_tests(false);
    ASSERT_TRUE(hosted) << error;
    platform::UdpSocket peer;
    bool dual = true;
    ASSERT_TRUE(peer.open(dual, 65536));
    const uint8_t loopback[4] = {127, 0, 0, 1};
    ASSERT_TRUE(peer.send_to("QZNPhi", 6, platform::ipv4_address(loopback, link.local_port())));
    std::vector<char> got;
    for (int i = 0; i < 100 && !link.receive(got); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(std::string(got.begin(), got.end()), "QZNPhi");
}

}  // namespace
