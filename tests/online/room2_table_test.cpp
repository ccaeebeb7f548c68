// A Zavid 2 room played through: three boards running the netplay game, each with its own
// `Online`, in one room at the stand-in lobby. The ready checks are answered by the test
// switch, the lobby seats two members, they play the table's match over the room link on
// loopback, and the game's verdict comes from scene bytes that every board writes as a function
// of the session's frame (so that both boards of a match agree frame by frame): both players in
// at first, then side a alone. The winner stays at the table and the line moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/game_desc.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"
#include "tests/online/match_fixture.h"

using lobby_test::LobbyTest;
using match_test::MatchSide;

namespace {

// Where the verdict is read from, in RAM the game leaves alone: the two round counters and the
// fight state (bit 0 side a in the game, bit 1 side b).
constexpr uint32_t scene_at = 0x120000;
constexpr uint32_t decided_from_frame = 150;

tk::GameDesc with_scene_bytes() {
    tk::GameDesc desc = qz3test::netplay_game;
    desc.scene_bytes_at[0] = scene_at;
    desc.scene_bytes_at[1] = scene_at + 1;
    desc.scene_bytes_at[2] = scene_at + 2;
    return desc;
}

struct TableSide : MatchSide {
    explicit TableSide(const std::string& name, const tk::GameDesc* desc) : MatchSide(name) {
        if (!ok()) return;
        board.desc = desc;
        online->room2_ready_test = "now";
    }

    // The board writes its scene bytes at the end of every frame it runs, replayed ones too.
    void hook_frames() {
        if (hooked || !online->adapter.frame_done) return;
        hooked = true;
        online->adapter.frame_done = [this, inner = online->adapter.frame_done](uint32_t frame) {
            board.ram[scene_at ^ 3] = 0;
            board.ram[(scene_at + 1) ^ 3] = 0;
            board.ram[(scene_at + 2) ^ 3] = frame < decided_from_frame ? 3 : 1;
            inner(frame);
        };
    }
    void table_pass() {
        pass();
        hook_frames();
    }
    bool hooked = false;
};

class room2_table : public LobbyTest {};

TEST_F(room2_table, three_members_play_two_table_matches_and_the_line_moves_on) {
    static const tk::GameDesc desc = with_scene_bytes();
    TableSide ann("ANN", &desc), bob("BOB", &desc), cid("CID", &desc);
    ASSERT_TRUE(ann.ok()) << ann.error;
    ASSERT_TRUE(bob.ok()) << bob.error;
    ASSERT_TRUE(cid.ok()) << cid.error;
    TableSide* sides[] = {&ann, &bob, &cid};
    for (TableSide* side : sides) side->settings.lobby = url();
    // The stand-in gives a seated pair this long to start; the sanitizers slow the boards' start.
    set(R"({"room2_connect_ms":300000})");

    const auto run = [&](const std::function<bool()>& done, int timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(timeout_ms) * match_test::sanitizer_slowdown);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return done();
            for (TableSide* side : sides) side->table_pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    const auto in_room = [](const TableSide& side) {
        return side.online->room2 && side.online->room2->client_phase == 2;
    };
    // The stand-in's results, in the order reported.
    const auto results = [&] {
        std::vector<std::string> out;
        for (const qznet::json::Value& entry : received()) {
            if (entry["kind"].str() == "ws_text") {
                qznet::json::Value message;
                if (qznet::json::parse(entry["data"].str(), message) && message["op"].str() == "result")
                    out.push_back(message["winner"].str() + std::to_string(int(message["n"].number)));
            } else if (entry["kind"].str() == "http" && entry["path"].str() == "/v2/room/result") {
                out.push_back(entry["json"]["winner"].str() + std::to_string(int(entry["json"]["n"].number)));
            }
        }
        return out;
    };

    tr::line error;
    ASSERT_TRUE(ann.online->room2_create(ann.settings, error)) << error.english();
    ASSERT_TRUE(run([&] { return in_room(ann); }, 20000));
    const std::string code = ann.online->room2->code;
    ASSERT_TRUE(bob.online->room2_enter(bob.settings, code, error, false));
    ASSERT_TRUE(run([&] { return in_room(bob); }, 20000));
    ASSERT_TRUE(cid.online->room2_enter(cid.settings, code, error, false));
    ASSERT_TRUE(run([&] { return in_room(cid); }, 20000));

    // Match 1: Ann, the first to answer her ready check, hosts on seat a against Bob.
    ASSERT_TRUE(run([&] { return ann.online->mode == 3 && bob.online->mode == 3; }, 60000))
        << "ann mode " << ann.online->mode << ", bob mode " << bob.online->mode;
    EXPECT_TRUE(ann.online->room2->at_table);
    EXPECT_EQ(ann.online->room2->seat_side, "a");
    EXPECT_EQ(bob.online->room2->seat_side, "b");
    EXPECT_EQ(ann.online->room2->match, 1);
    // The holder's side had 25 s to connect, the challenger's 50 s; both told the lobby so, with
    // the table's match.
    ASSERT_NE(ann.online->session, nullptr);
    ASSERT_NE(bob.online->session, nullptr);
    EXPECT_EQ(ann.online->session->options.give_up_ms, ann.online->room2->holder == "a" ? 25000 : 50000);
    EXPECT_EQ(bob.online->session->options.give_up_ms, ann.online->room2->holder == "b" ? 25000 : 50000);
    int connecting = 0;
    for (const qznet::json::Value& entry : received()) {
        qznet::json::Value message;
        if (entry["kind"].str() == "ws_text" && qznet::json::parse(entry["data"].str(), message) &&
            message["op"].str() == "connecting" && message["n"].number == 1)
            ++connecting;
        if (entry["kind"].str() == "http" && entry["path"].str() == "/v2/room/connecting" &&
            entry["json"]["n"].number == 1)
            ++connecting;
    }
    EXPECT_GE(connecting, 2);

    // Side a's win is reported; Bob goes back to the line and Cid is seated against Ann.
    ASSERT_TRUE(
        run([&] { return cid.online->mode == 3 && ann.online->mode == 3 && ann.online->room2->match == 2; }, 90000))
        << "cid mode " << cid.online->mode;
    std::vector<std::string> reported = results();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), "a1");
    EXPECT_FALSE(bob.online->room2->at_table);
    EXPECT_GE(bob.online->room2->pos, 1) << "the loser stands in the line again";
    EXPECT_EQ(ann.online->room2->holder, "a");
    EXPECT_EQ(ann.online->room2->streak, 1);
    EXPECT_EQ(cid.online->room2->seat_side, "b");

    // Match 2 goes the same way: Ann's streak grows, Cid joins the line behind Bob.
    ASSERT_TRUE(run([&] { return ann.online->room2->streak == 2 && cid.online->room2->pos >= 1; }, 90000));
    reported = results();
    EXPECT_NE(std::find(reported.begin(), reported.end(), "a2"), reported.end());
    EXPECT_FALSE(cid.online->room2->at_table);
    ASSERT_GE(ann.online->room2->line.size(), 2u);
    EXPECT_EQ(ann.online->room2->line[0].name, "BOB") << "the line moved on";

    for (TableSide* side : sides) side->online->stop();
    EXPECT_TRUE(lobby_test::wait_until([] { return farewells_pending() == 0; }));
}

}  // namespace
