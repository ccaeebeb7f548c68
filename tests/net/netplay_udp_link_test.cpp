// The UDP link on loopback, with plain sockets of the test as the other players: who a hosting
// link answers, what it accepts once settled, lost and unwanted datagrams, the texts of its
// failures.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/udp_link.h"

namespace {

// A plain IPv4 UDP socket on 127.0.0.x.
struct Peer {
    int fd = -1;
    uint16_t port = 0;

    explicit Peer(const char* address = "127.0.0.1") {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        timeval tv{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer() { close(fd); }
    void send_to(uint16_t to, const std::string& bytes) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram within 300 ms, or "(none)".
    std::string receive() const {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n < 0 ? "(none)" : std::string(buffer, size_t(n));
    }
};

// What the link delivers within a short wait: datagrams are given a moment to arrive.
std::vector<std::string> delivered(qznet::UdpLink& link) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> out;
    std::vector<char> d;
    while (link.receive(d)) out.emplace_back(d.begin(), d.end());
    return out;
}

TEST(UdpLink, a_host_answers_the_last_qznp_sender_until_it_settles) {
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.host(0, error)) << error;
    const uint16_t port = link.local_port();
    ASSERT_NE(port, 0);
    Peer a, b, c;

    link.send("QZNPnothing", 11);  // nothing heard yet: nothing goes out
    EXPECT_EQ(a.receive(), "(none)");
    link.lock();  // nothing heard: stays unsettled
    EXPECT_FALSE(link.locked);

    a.send_to(port, "QZNPfrom a");
    b.send_to(port, "JUNKfrom b");  // not a match datagram: dropped, replies do not move
    b.send_to(port, "QZ");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{"QZNPfrom a"}));
    link.send("reply 1", 7);
    EXPECT_EQ(a.receive(), "reply 1");

    b.send_to(port, "QZNPfrom b");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{"QZNPfrom b"}));
    link.send("reply 2", 7);
    EXPECT_EQ(b.receive(), "reply 2");
    EXPECT_EQ(a.receive(), "(none)");

    link.lock();
    EXPECT_TRUE(link.locked);
    EXPECT_EQ(link.peer_address(), "127.0.0.1");
    a.send_to(port, "QZNPfrom a again");  // another port
    b.send_to(port, "anything from b");   // the peer's datagrams need no magic any more
    c.send_to(port, "QZNPfrom c");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{"anything from b"}));
    link.send("reply 3", 7);
    EXPECT_EQ(b.receive(), "reply 3");
}

TEST(UdpLink, a_settled_link_drops_another_address) {
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.host(0, error)) << error;
    Peer home("127.0.0.1"), elsewhere("127.0.0.2");
    home.send_to(link.local_port(), "QZNPhello");
    ASSERT_EQ(delivered(link).size(), 1u);
    link.lock();
    elsewhere.send_to(link.local_port(), "QZNPfrom elsewhere");
    home.send_to(link.local_port(), "QZNPfrom home");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{"QZNPfrom home"}));
}

TEST(UdpLink, a_joining_link_talks_to_the_mapped_address) {
    Peer host;
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.join("127.0.0.1", host.port, error)) << error;
    EXPECT_TRUE(link.locked);
    EXPECT_EQ(link.peer_address(), "127.0.0.1");  // shown in dotted form, though held as ::ffff:
    link.send("QZNPhi", 6);
    ASSERT_EQ(host.receive(), "QZNPhi");
    const uint16_t port = link.local_port();  // given by the system at the first send
    ASSERT_NE(port, 0);
    host.send_to(port, "answer");
    Peer stranger;
    stranger.send_to(port, "QZNPstranger");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{"answer"}));
}

TEST(UdpLink, long_datagrams_are_lost_and_the_next_is_read) {
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.host(0, error)) << error;
    Peer a;
    const std::string just_fits = "QZNP" + std::string(2044, 'x');
    a.send_to(link.local_port(), "QZNP" + std::string(2045, 'y'));  // 2049 bytes
    a.send_to(link.local_port(), just_fits);
    a.send_to(link.local_port(), "QZNP" + std::string(5000, 'z'));
    a.send_to(link.local_port(), "QZNPlast");
    EXPECT_EQ(delivered(link), (std::vector<std::string>{just_fits, "QZNPlast"}));
}

TEST(UdpLink, a_flood_of_unwanted_datagrams_bounds_one_receive) {
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.host(0, error)) << error;
    Peer a;
    for (int i = 0; i < 256; ++i) a.send_to(link.local_port(), "JUNK");
    a.send_to(link.local_port(), "QZNPafter the flood");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<char> d;
    EXPECT_FALSE(link.receive(d));  // 256 tries spent on the flood
    ASSERT_TRUE(link.receive(d));   // the next call reads on
    EXPECT_EQ(std::string(d.begin(), d.end()), "QZNPafter the flood");
}

TEST(UdpLink, an_unreachable_peer_does_not_end_reception) {
    uint16_t closed_port;
    {
        Peer gone;
        closed_port = gone.port;
    }
    Peer host;
    qznet::UdpLink link;
    std::string error;
    ASSERT_TRUE(link.join("127.0.0.1", closed_port, error)) << error;
    link.send("QZNPinto the void", 17);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<char> d;
    EXPECT_FALSE(link.receive(d));
}

TEST(UdpLink, failures_say_what_went_wrong) {
    qznet::UdpLink first, second;
    std::string error;
    ASSERT_TRUE(first.host(0, error)) << error;
    const uint16_t port = first.local_port();
    EXPECT_FALSE(second.host(port, error));
    EXPECT_EQ(error, "Couldn't use port " + std::to_string(port) + " (another program may have it): error " +
                         std::to_string(EADDRINUSE));

    qznet::UdpLink lost;
    EXPECT_FALSE(lost.join("no-such-host.invalid", 5000, error));
    EXPECT_EQ(error, "Couldn't find no-such-host.invalid.");
    EXPECT_FALSE(lost.locked);

    qznet::UdpLink closed;  // no socket: nothing sent, nothing received
    closed.send("QZNP", 4);
    std::vector<char> d;
    EXPECT_FALSE(closed.receive(d));
    EXPECT_EQ(closed.local_port(), 0);
    EXPECT_EQ(closed.peer_address(), "");
}

TEST(UdpLink, lan_address_is_dotted_or_empty) {
    const std::string address = qznet::lan_address();
    EXPECT_NE(address, "0.0.0.0");
    if (!address.empty()) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
    EXPECT_EQ(qznet::socket_error_text().compare(0, 6, "error "), 0);
}

}  // namespace
