// The room link against a real TURN server: each test starts its own coturn on 127.0.0.1 (on
// ports of its own, stopped at the end) and asks it for the public address, allocates through
// its long-term credentials, is refused with a wrong password, carries a whole match of the fake
// game between two links through the relay and again over direct paths, and releases the
// allocation when a link goes. Only loopback paths: no NAT and no public relay here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "net/addresses.h"
#include "net/session.h"
#include "tests/net/netplay_fakes.h"
#include "tests/net/room_link_fixtures.h"
#include "tests/net/turn_server.h"

namespace {

using qz3test::pump;
using qz3test::TurnServer;
using qznet::RoomLink;
using qznet::RoomLinkTestAccess;

std::filesystem::path test_folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    auto folder = std::filesystem::temp_directory_path() /
                  ("qz3-turn-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    return folder;
}

struct Coturn : testing::Test {
    void SetUp() override {
        folder = test_folder();
        std::string error;
        ASSERT_TRUE(turn.start(folder, error)) << error;
    }
    void TearDown() override {
        turn.stop();
        if (!HasFailure()) std::filesystem::remove_all(folder);
    }
    // A link opened on loopback that asks the server for its public address and a relay.
    std::unique_ptr<RoomLink> gathered_link(bool relay_only, bool relay = true, const char* password = nullptr) {
        auto link = std::make_unique<RoomLink>();
        link->set_allow_loopback(true);
        link->set_relay_only(relay_only);
        std::string error;
        EXPECT_TRUE(link->open(0, error)) << error;
        link->ask_public_address(turn.address());
        if (relay) link->use_relay(turn.address(), TurnServer::user, password ? password : TurnServer::password);
        EXPECT_TRUE(pump(
            *link, [&] { return link->gathered(); }, 8000));
        return link;
    }

    std::filesystem::path folder;
    TurnServer turn;
};

std::string no_mask(const std::string& a) { return a; }

TEST_F(Coturn, the_public_address_is_the_one_the_server_saw) {
    auto link = gathered_link(false, false);
    EXPECT_EQ(link->public_address(), "127.0.0.1:" + std::to_string(RoomLinkTestAccess::local_port(*link)));
    EXPECT_EQ(link->describe(no_mask), "relay none");
}

TEST_F(Coturn, an_unsigned_allocate_is_challenged_then_signed_and_ready) {
    auto link = gathered_link(false);
    const RoomLink::Impl& s = link->state();
    ASSERT_EQ(s.relay_state, RoomLink::RelayState::ready) << link->describe(no_mask);
    EXPECT_EQ(s.realm, TurnServer::realm);  // learnt from the 401
    EXPECT_FALSE(s.nonce.empty());
    EXPECT_EQ(s.key, qznet::stun::long_term_key(TurnServer::user, TurnServer::realm, TurnServer::password));
    EXPECT_EQ(qznet::host_part(link->relayed_address()), "127.0.0.1");
    EXPECT_NE(link->relayed_address(), link->public_address());
    EXPECT_TRUE(s.notes.empty());
    EXPECT_EQ(link->describe(no_mask), "relay ready");
    EXPECT_EQ(link->describe(no_mask).find(TurnServer::password), std::string::npos);
}

TEST_F(Coturn, a_wrong_password_is_refused) {
    auto link = gathered_link(false, true, "not-the-password");
    EXPECT_EQ(link->state().relay_state, RoomLink::RelayState::failed);
    EXPECT_EQ(link->describe(no_mask), "relay failed; the relay refused the login");
    EXPECT_EQ(link->relayed_address(), "");
}

// Host and guest sessions of the fake game over two room links, the links and coturn in real
// time. The sessions' clock runs a frame per turn while a side plays on, far faster than real
// time; in a turn where neither side could (both wait for the other's datagrams) it runs at real
// time, so that coturn kept from the CPU for a moment on a busy machine is the short silence it
// is, not seconds of the sessions' time that end the match as lost.
struct Match {
    qz3test::FakeGame games[2] = {qz3test::FakeGame(0xAAAA), qz3test::FakeGame(0xBBBB)};
    std::unique_ptr<qznet::Session> sessions[2];
    std::mt19937 rng{2026};
    uint16_t held[2] = {};
    double now = 1000;

    Match(RoomLink& host, RoomLink& guest) {
        qznet::Session::Config config;
        config.game = "fake";
        config.version = "v1";
        config.name = "P";
        qznet::Session::Options options;
        sessions[0] =
            std::make_unique<qznet::Session>(&host, games[0], config, options, true, std::vector<uint8_t>(3000, 7));
        sessions[1] =
            std::make_unique<qznet::Session>(&guest, games[1], config, options, false, std::vector<uint8_t>{});
    }
    uint16_t input(int side) {
        if (std::uniform_int_distribution<int>(0, 5)(rng) == 0)
            held[side] = uint16_t(std::uniform_int_distribution<int>(0, 0x3FF)(rng));
        return held[side];
    }
    bool final(uint32_t frames) const {
        for (const auto& s : sessions)
            if (s->frames < frames || s->remote_inputs.size() < frames || s->rollback_target != qznet::no_frame)
                return false;
        return true;
    }
    // True when both sides ran `frames` frames with the same inputs and states.
    bool play(uint32_t frames, std::string& why) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto last_turn = std::chrono::steady_clock::now();
        bool played_on = false;
        while (!final(frames)) {
            const auto turn = std::chrono::steady_clock::now();
            if (turn > deadline) {
                why = "out of time at frames " + std::to_string(sessions[0]->frames) + " / " +
                      std::to_string(sessions[1]->frames);
                return false;
            }
            now += played_on ? sessions[0]->options.frame_ms
                             : std::chrono::duration<double, std::milli>(turn - last_turn).count();
            last_turn = turn;
            const uint32_t before = sessions[0]->frames + sessions[1]->frames;
            for (int side = 0; side < 2; ++side) {
                qznet::Session& s = *sessions[side];
                s.poll(now);
                if (s.phase == 1) s.advance(s.frames < frames ? input(side) : 0);
                if (s.phase == 2) {
                    why = "side " + std::to_string(side) + " ended, reason " + std::to_string(s.end_reason);
                    return false;
                }
            }
            played_on = sessions[0]->frames + sessions[1]->frames != before;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        for (uint32_t f = 0; f < frames; ++f)
            if (!(games[0].played[f] == games[1].played[f]) || games[0].after[f + 1] != games[1].after[f + 1]) {
                why = "the sides differ at frame " + std::to_string(f);
                return false;
            }
        return true;
    }
};

TEST_F(Coturn, two_relay_only_links_carry_a_match_of_2000_frames) {
    auto host = gathered_link(true);
    auto guest = gathered_link(true);
    ASSERT_NE(host->relayed_address(), "") << host->describe(no_mask);
    ASSERT_NE(guest->relayed_address(), "") << guest->describe(no_mask);
    EXPECT_TRUE(host->own_addresses().empty());  // hide-IP: only the relayed address is handed out
    host->set_peer(host->own_addresses(), guest->relayed_address(), true);
    guest->set_peer(guest->own_addresses(), host->relayed_address(), false);

    Match match(*host, *guest);
    std::string why;
    ASSERT_TRUE(match.play(2000, why)) << why << "\nhost: " << host->describe(no_mask)
                                       << "\nguest: " << guest->describe(no_mask);
    EXPECT_GT(match.sessions[0]->own_hashes.size(), 10u);
    ASSERT_TRUE(host->settled());
    EXPECT_TRUE(host->settled_on_relay());
    EXPECT_EQ(host->path_text(), "through this side's relay to " + guest->relayed_address());
    const std::string line = host->describe(no_mask);
    std::printf("host: %s\nguest: %s\n", line.c_str(), guest->describe(no_mask).c_str());
    EXPECT_NE(line.find("the relay let through " + guest->relayed_address()), std::string::npos) << line;
    EXPECT_EQ(line.find("; to "), std::string::npos) << line;  // no direct path was tried
    EXPECT_EQ(line.find(TurnServer::password), std::string::npos);
}

TEST_F(Coturn, two_links_carry_a_match_of_2000_frames_over_direct_paths) {
    // The server only tells each side its public address; there is no relay to fall back on.
    auto host = gathered_link(false, false);
    auto guest = gathered_link(false, false);
    ASSERT_FALSE(guest->own_addresses().empty());
    host->set_peer(guest->own_addresses(), guest->relayed_address(), true);
    guest->set_peer(host->own_addresses(), host->relayed_address(), false);

    Match match(*host, *guest);
    std::string why;
    ASSERT_TRUE(match.play(2000, why)) << why << "\nhost: " << host->describe(no_mask)
                                       << "\nguest: " << guest->describe(no_mask);
    ASSERT_TRUE(host->settled());
    EXPECT_FALSE(host->settled_on_relay());
    EXPECT_EQ(host->path_text().rfind("to ", 0), 0u) << host->path_text();
    std::printf("host: %s (%s)\nguest: %s\n", host->describe(no_mask).c_str(), host->path_text().c_str(),
                guest->describe(no_mask).c_str());
}

TEST_F(Coturn, destroying_a_ready_link_ends_its_allocation) {
    auto link = gathered_link(false);
    ASSERT_EQ(link->state().relay_state, RoomLink::RelayState::ready);
    link.reset();
    // coturn logs the Refresh of lifetime 0 that ends the allocation.
    std::string line;
    for (int i = 0; i < 100 && line.empty(); ++i) {
        std::istringstream log(turn.log_text());
        for (std::string l; std::getline(log, l);)
            if (l.find("refreshed") != std::string::npos && l.find("lifetime=0") != std::string::npos) line = l;
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(line.empty()) << turn.log_text();
    std::printf("coturn: %s\n", line.c_str());
    EXPECT_EQ(line.find(TurnServer::password), std::string::npos);
}

// stun-probe against the same server; its whole output, standard error included, never shows
// the password.
std::vector<std::string> probe_output(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QZ3_STUN_PROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    qz3test::ChildProcess probe;
    std::string error;
    std::vector<std::string> lines;
    if (!probe.start(argv, error)) return {error};
    for (std::string line; probe.read_line(line, 15000);) lines.push_back(line);
    return lines;
}

TEST_F(Coturn, stun_probe_prints_the_public_and_relayed_addresses_and_the_status) {
    const auto plain = probe_output({"localhost:" + std::to_string(turn.port)});
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0], "server: " + turn.address());
    EXPECT_EQ(plain[1].rfind("public address: 127.0.0.1:", 0), 0u) << plain[1];

    const auto relayed = probe_output({turn.address(), TurnServer::user, TurnServer::password});
    for (const std::string& line : relayed) {
        std::printf("stun-probe: %s\n", line.c_str());
        EXPECT_EQ(line.find(TurnServer::password), std::string::npos) << line;
    }
    ASSERT_EQ(relayed.size(), 4u);
    EXPECT_EQ(relayed[1].rfind("public address: 127.0.0.1:", 0), 0u) << relayed[1];
    EXPECT_EQ(relayed[2].rfind("relayed address: 127.0.0.1:", 0), 0u) << relayed[2];
    EXPECT_EQ(relayed[3], "status: relay ready");

    const std::string wrong = "wrong-" + std::string(TurnServer::password);
    const auto refused = probe_output({turn.address(), TurnServer::user, wrong});
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_EQ(refused[2], "relayed address: (none)");
    EXPECT_EQ(refused[3], "status: relay failed; the relay refused the login");
    for (const std::string& line : refused) EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    // Neither password reached coturn's own log either: only the key's HMAC travels.
    EXPECT_EQ(turn.log_text().find(wrong), std::string::npos);
}

}  // namespace
