// The session against a second implementation of the match datagrams (netplay_py_peer.py) over
// loopback UDP: the handshake with settings blobs of every piece boundary, the refusals seen
// from both sides, the answer limit, malformed datagrams before and during the handshake, and a
// few seconds of inputs both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/match_datagrams.h"
#include "net/session.h"
#include "net/state_hash.h"
#include "net/udp_link.h"
#include "tests/net/netplay_fakes.h"
#include "tests/net/test_servers.h"

namespace {

using qz3test::FakeGame;
using qznet::Session;

constexpr int input_frames = 120;

std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t((i * 131 + 7) ^ (i >> 8));
    return bytes;
}

// The inputs each side plays, as the peer script has them.
uint16_t py_input(uint32_t frame) { return uint16_t(((frame / 3) * 37 + 5) & 0x3FF); }
uint16_t cpp_input(uint32_t frame) { return uint16_t(((frame / 4) * 11 + 1) & 0x3FF); }

double now_ms() {
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

Session::Config config() {
    Session::Config c;
    c.game = "fake";
    c.version = "v9.9.9-test";
    c.rom_hash = 0x1234;
    c.name = "CPLUSPLUS";
    c.tag = "ctag";
    return c;
}

// The UDP link with the times (on the clock the session is polled with) at which the session
// sent its hellos, and the longest wait between two polls while it did.
struct PacedLink : qznet::Link {
    qznet::UdpLink udp;
    const double* clock = nullptr;
    std::vector<double> hellos;

    bool host(uint16_t port, std::string& error) { return udp.host(port, error); }
    bool join(const std::string& address, uint16_t port, std::string& error) { return udp.join(address, port, error); }
    uint16_t local_port() const { return udp.local_port(); }
    void send(const char* data, int length) override {
        if (length > 4 && uint8_t(data[4]) == uint8_t(qznet::Msg::hello)) hellos.push_back(*clock);
        udp.send(data, length);
    }
    bool receive(std::vector<char>& out) override { return udp.receive(out); }
    void lock() override { udp.lock(); }
};

// One session on a UDP link against the peer script: polls every millisecond with the real
// clock, advances a frame every frame time while the match runs, and keeps the script's lines.
struct Match {
    PacedLink link;
    double poll_now = 0;         // the clock of the session's latest poll
    double longest_poll_gap = 0;  // the longest wait between two polls before the match began
    FakeGame game{0x5A5A};
    std::unique_ptr<Session> session;
    qz3test::ChildProcess peer;
    std::vector<std::string> lines;
    std::string error;

    Match() { link.clock = &poll_now; }
    ~Match() {
        if (!::testing::Test::HasFailure()) return;
        for (const std::string& l : lines) std::fprintf(stderr, "peer: %s\n", l.c_str());
    }

    bool start_peer(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3", QZ3_NETPLAY_PY_PEER});
        return peer.start(args, error);
    }
    bool has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    bool has_prefix(const std::string& prefix) const { return !line_with(prefix).empty(); }
    std::string line_with(const std::string& prefix) const {
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) return l;
        return "";
    }
    // Until `done` says so, the session has ended and `done` is not given, or `seconds` pass.
    template <typename Done>
    void run(double seconds, Done done) {
        const double until = now_ms() + seconds * 1000;
        double next_frame = now_ms();
        while (now_ms() < until) {
            std::string line;
            while (peer.read_line(line, 2)) lines.push_back(line);  // waits about a millisecond
            if (session) {
                const double now = now_ms();
                if (poll_now != 0 && session->phase == 0) longest_poll_gap = std::max(longest_poll_gap, now - poll_now);
                poll_now = now;
                session->poll(now);
                if (session->phase == 1 && now_ms() >= next_frame) {
                    session->advance(cpp_input(session->frames));
                    next_frame += session->options.frame_ms;
                }
            }
            if (done()) return;
        }
    }
    void run_to_end(double seconds) {
        run(seconds, [&] { return session->phase == 2 && lines.size() > 0 && lines.back() == "done"; });
    }
};

std::string end_text(Session& session) {
    Session::Event e, last;
    while (session.next_event(e)) last = e;
    return last.kind == 3 ? last.text : "(no end)";
}

struct BlobRow {
    size_t size;
    bool garbage;
};
const BlobRow blob_rows[] = {{0, false}, {1024, false}, {1025, true}, {131205, true}};

TEST(NetplayPyPeer, guest_takes_blobs_of_every_size_then_plays) {
    for (const BlobRow& row : blob_rows) {
        SCOPED_TRACE("blob of " + std::to_string(row.size) + (row.garbage ? " with garbage" : ""));
        Match m;
        std::vector<std::string> args = {
            "host", "--blob-size", std::to_string(row.size), "--frames", std::to_string(input_frames), "--leave-first"};
        if (row.garbage) args.push_back("--garbage");
        ASSERT_TRUE(m.start_peer(args)) << m.error;
        std::string port_line;
        ASSERT_TRUE(m.peer.read_line(port_line, 10000));
        ASSERT_EQ(port_line.compare(0, 5, "port "), 0) << port_line;
        ASSERT_TRUE(m.link.join("127.0.0.1", uint16_t(std::stoi(port_line.substr(5))), m.error)) << m.error;
        m.session =
            std::make_unique<Session>(&m.link, m.game, config(), Session::Options{}, false, std::vector<uint8_t>{});
        m.run_to_end(30);

        EXPECT_EQ(m.session->end_reason, Session::opponent_left) << end_text(*m.session);
        EXPECT_EQ(m.session->peer_leave_reason, 1);
        EXPECT_EQ(end_text(*m.session), "Your opponent left the match.");
        EXPECT_EQ(m.game.starts, 1);
        EXPECT_EQ(m.game.settings, pattern(row.size));
        EXPECT_EQ(m.game.peer, "pytag");
        EXPECT_EQ(m.session->peer_name, "PYHOST");
        EXPECT_TRUE(m.has("hello 2 fake v9.9.9-test 1234 CPLUSPLUS ctag")) << m.line_with("hello ");
        // Hellos go every 100 ms until the answer: on the session's own clock, the first poll 100 ms
        // after the last hello sends the next, however late a loaded machine runs that poll.
        ASSERT_GE(m.link.hellos.size(), 4u);
        for (size_t i = 1; i < m.link.hellos.size(); ++i) {
            const double gap = m.link.hellos[i] - m.link.hellos[i - 1];
            EXPECT_TRUE(gap >= 100 && gap <= 100 + m.longest_poll_gap + 1)
                << "hello " << i << " after " << gap << " ms, polls at most " << m.longest_poll_gap << " ms apart";
        }
        // As the peer saw them arrive (stamped by its kernel): no burst, and the pace held on average.
        int gaps[3] = {};
        ASSERT_EQ(std::sscanf(m.line_with("hello gaps ").c_str(), "hello gaps %d %d %d", &gaps[0], &gaps[1], &gaps[2]),
                  3);
        for (int gap : gaps) EXPECT_GE(gap, 20);
        EXPECT_GE(gaps[0] + gaps[1] + gaps[2], 3 * 80) << gaps[0] << " " << gaps[1] << " " << gaps[2];
        EXPECT_TRUE(m.has("inputs ok " + std::to_string(input_frames))) << m.line_with("inputs ");
        for (uint32_t f = 0; f < uint32_t(input_frames); ++f) ASSERT_EQ(m.game.played[f].p1, py_input(f)) << f;
        EXPECT_GT(m.session->rtt_samples, 0u);
    }
}

TEST(NetplayPyPeer, host_sends_blobs_of_every_size_then_plays) {
    for (const BlobRow& row : blob_rows) {
        SCOPED_TRACE("blob of " + std::to_string(row.size) + (row.garbage ? " with garbage" : ""));
        Match m;
        ASSERT_TRUE(m.link.host(0, m.error)) << m.error;
        m.session = std::make_unique<Session>(&m.link, m.game, config(), Session::Options{}, true, pattern(row.size));
        std::vector<std::string> args = {"guest", "--port", std::to_string(m.link.local_port()), "--frames",
                                         std::to_string(input_frames)};
        if (row.garbage) args.push_back("--garbage");
        ASSERT_TRUE(m.start_peer(args)) << m.error;
        // The script's verdict can come while this side still has the last frames to play: they
        // are stepped at the frame rate, which a slow machine (or a sanitizer) falls behind.
        m.run(30, [&] {
            return (m.has_prefix("inputs ") && m.game.frame >= uint32_t(input_frames)) || m.session->phase == 2;
        });
        ASSERT_TRUE(m.has("inputs ok " + std::to_string(input_frames))) << end_text(*m.session);
        m.session->leave(1);
        m.run_to_end(10);

        char blob_line[64];
        const std::vector<uint8_t> blob = pattern(row.size);
        std::snprintf(blob_line, sizeof blob_line, "blob %zu %016llx", row.size,
                      static_cast<unsigned long long>(qznet::state_hash(blob.data(), blob.size())));
        EXPECT_TRUE(m.has(blob_line)) << m.line_with("blob ");
        EXPECT_TRUE(m.has("answer CPLUSPLUS " + std::to_string(row.size) + " " +
                          std::to_string((row.size + 1023) / 1024) + " ctag"))
            << m.line_with("answer ");
        EXPECT_TRUE(m.has("leaves 3 reason 1")) << m.line_with("leaves ");
        EXPECT_EQ(end_text(*m.session), "You left the match.");
        EXPECT_EQ(m.game.peer, "gtag");
        EXPECT_EQ(m.session->peer_name, "PYGUEST");
        for (uint32_t f = 0; f < uint32_t(input_frames); ++f) ASSERT_EQ(m.game.played[f].p2, py_input(f)) << f;
    }
}

TEST(NetplayPyPeer, host_refuses_another_version_game_or_rom_twice) {
    struct Row {
        std::vector<std::string> args;
        int reason;
        std::string text;
    };
    const Row rows[] = {
        {{"--protocol", "3"},
         1,
         "Your opponent has v9.9.9-test, you have v9.9.9-test: you both need the same version."},
        {{"--version", "v1.0 (old)"},
         1,
         "Your opponent has v1.0old, you have v9.9.9-test: you both need the same version."},
        {{"--game", "other"}, 2, "Your opponent is playing another game."},
        {{"--rom", "0x999"}, 3, "Your game files (the ROM) aren't the same as your opponent's."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Match m;
        ASSERT_TRUE(m.link.host(0, m.error)) << m.error;
        m.session = std::make_unique<Session>(&m.link, m.game, config(), Session::Options{}, true, pattern(10));
        std::vector<std::string> args = {"guest", "--port", std::to_string(m.link.local_port())};
        args.insert(args.end(), row.args.begin(), row.args.end());
        ASSERT_TRUE(m.start_peer(args)) << m.error;
        m.run(10, [&] { return !m.lines.empty() && m.lines.back() == "done"; });
        EXPECT_EQ(m.session->end_reason, Session::refused);
        EXPECT_EQ(end_text(*m.session), row.text);
        EXPECT_EQ(m.game.starts, 0);
        const std::string refusal = "refusal " + std::to_string(row.reason) + " v9.9.9-test";
        int seen = 0;
        for (const std::string& l : m.lines) seen += l == refusal;
        EXPECT_EQ(seen, 2) << m.line_with("refusal");
    }
}

TEST(NetplayPyPeer, guest_reads_every_refusal) {
    const std::pair<int, std::string> rows[] = {
        {1, "The host has v9.9.9-test, you have v0.0.1: you both need the same version."},
        {2, "The host is playing another game."},
        {3, "Your game files (the ROM) aren't the same as the host's."},
        {7, "The host couldn't take you."},
    };
    for (const auto& [reason, text] : rows) {
        SCOPED_TRACE(text);
        Match m;
        ASSERT_TRUE(m.start_peer({"host", "--refuse", std::to_string(reason)})) << m.error;
        std::string port_line;
        ASSERT_TRUE(m.peer.read_line(port_line, 10000));
        ASSERT_TRUE(m.link.join("127.0.0.1", uint16_t(std::stoi(port_line.substr(5))), m.error)) << m.error;
        Session::Config c = config();
        c.version = "v0.0.1";
        m.session = std::make_unique<Session>(&m.link, m.game, c, Session::Options{}, false, std::vector<uint8_t>{});
        m.run(10, [&] { return m.session->phase == 2; });
        EXPECT_EQ(m.session->end_reason, Session::refused);
        EXPECT_EQ(end_text(*m.session), text);
    }
}

TEST(NetplayPyPeer, host_answers_ten_times_then_gives_up) {
    Match m;
    ASSERT_TRUE(m.link.host(0, m.error)) << m.error;
    Session::Options options;
    options.give_up_ms = 2500;
    m.session = std::make_unique<Session>(&m.link, m.game, config(), options, true, pattern(3000));
    ASSERT_TRUE(m.start_peer({"guest", "--port", std::to_string(m.link.local_port()), "--never-ack"})) << m.error;
    m.run(10, [&] { return !m.lines.empty() && m.lines.back() == "done"; });
    EXPECT_TRUE(m.has("answers 10")) << m.line_with("answers");
    EXPECT_EQ(m.session->end_reason, Session::no_connection);
    EXPECT_EQ(end_text(*m.session), "Your opponent couldn't finish connecting.");
}

}  // namespace
