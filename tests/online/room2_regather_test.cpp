// Gathering the room link again: which moments are quiet enough to start, the pauses while the
// relay is missing, and a regathering through the stand-in that tells the lobby the new link's
// addresses and puts the new link in use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "net/room_link.h"
#include "online/online.h"
#include "online/rooms2/room2_client.h"
#include "online/rooms2/room2_membership.h"
#include "tests/online/room2_lobby_fixture.h"

using lobby_test::Room2Test;
using lobby_test::wait_until;

class room2_regather : public Room2Test {
protected:
    // Bob, in Ann's room and AWAY behind her in the line once his intent is answered: a quiet
    // moment for him, with both regathering after 5 s.
    Online& bob_away_behind_ann() {
        online->room2_regather_ms = 5000;
        Online& bob = another("BOB", "bob.txt");
        bob.room2_regather_ms = 5000;
        make_room({&bob});
        bob.room2_set_ready(false, "");
        EXPECT_TRUE(passes2_until([&] { return !bob.room2->you_ready && bob.room2->intents.empty(); }));
        return bob;
    }
};

namespace {

constexpr double minute = 60000;

// A member waiting in the line behind someone, both seats taken, its relay fine, its link
// gathered 300 minutes ago.
void waiting_behind(Online::Room2& room, double now) {
    room.has_state = true;
    room.mid = "00ab";
    room.pos = 2;
    room.line = {{"ANN", "", true}, {"BOB", "", true}};
    room.has_seat_a = room.has_seat_b = true;
    room.phase = "PLAYING";
    room.gathered_ms = now - 300 * minute;
}

}  // namespace

TEST_F(room2_regather, only_quiet_moments_start_it) {
    using Setup = std::function<void(Online::Room2&, double)>;
    struct Case {
        const char* name;
        Setup setup;
        bool starts;
    };
    const auto relay_missing = [](Online::Room2& room) { room.relay_asked = true; };
    const Case cases[] = {
        {"waiting behind others, 300 minutes on", [](Online::Room2&, double) {}, true},
        {"waiting behind others, 299 minutes on",
         [](Online::Room2& room, double now) { room.gathered_ms = now - 299 * minute; }, false},
        {"first in line", [](Online::Room2& room, double) { room.line[0].ready = false; }, false},
        {"in a ready check", [](Online::Room2& room, double) { room.ready_check_you = true; }, false},
        {"READY chosen and not shown yet",
         [](Online::Room2& room, double) {
             room.intents.push_back({"away", "", -1, 0, 1, false, false});
         },
         false},
        {"readiness shown otherwise than the lobby's", [](Online::Room2& room, double) { room.in_line_ready = false; },
         false},
        {"at the table", [](Online::Room2& room, double) { room.at_table = true, room.pos = 0; }, false},
        {"a watcher at place 0 with its relay", [](Online::Room2& room, double) { room.watcher = true, room.pos = 0; },
         false},
        {"a watcher at place 0 without its relay, a seat free",
         [&](Online::Room2& room, double) {
             room.watcher = true, room.pos = 0, room.has_seat_b = false;
             relay_missing(room);
         },
         true},
        {"next in line without a relay, 3 minutes on",
         [&](Online::Room2& room, double now) {
             room.line[0].ready = false;
             relay_missing(room);
             room.gathered_ms = now - 3 * minute;
         },
         true},
        {"next in line without a relay, 2 minutes on",
         [&](Online::Room2& room, double now) {
             room.line[0].ready = false;
             relay_missing(room);
             room.gathered_ms = now - 2 * minute;
         },
         false},
        {"the third try without a relay waits 12 minutes: 11 on",
         [&](Online::Room2& room, double now) {
             room.line[0].ready = false;
             relay_missing(room);
             room.regather_tries = 2;
             room.gathered_ms = now - 11 * minute;
         },
         false},
        {"the fifth try waits 24 minutes, as the fourth did: 24 on",
         [&](Online::Room2& room, double now) {
             room.line[0].ready = false;
             relay_missing(room);
             room.regather_tries = 4;
             room.gathered_ms = now - 24 * minute;
         },
         true},
        {"at the table between matches without a relay",
         [&](Online::Room2& room, double) {
             room.at_table = true, room.pos = 0, room.phase = "DECIDED", room.match = 3, room.reported_match = 3;
             relay_missing(room);
         },
         true},
        {"before the next try's time", [](Online::Room2& room, double now) { room.next_regather_ms = now + 1; }, false},
    };
    online->lobby_url = url();
    online->now_ms = 1e9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online->room2 = std::make_unique<Online::Room2>();
        Online::Room2& room = *online->room2;
        room.link = std::make_unique<qznet::RoomLink>();
        std::string error;
        ASSERT_TRUE(room.link->open(0, error)) << error;
        waiting_behind(room, online->now_ms);
        c.setup(room, online->now_ms);
        if (room.at_table) online->room_link = std::move(room.link);
        online->room2_regather();
        EXPECT_EQ(online->room2_regather_link != nullptr, c.starts);
        if (c.starts) {
            EXPECT_EQ(online->room2->next_regather_ms, online->now_ms + 60000);
        }
        room2_take_down(*online);
        online->room_link.reset();
    }
}

TEST_F(room2_regather, the_lobby_is_told_the_new_links_addresses_and_the_new_link_goes_in_use) {
    Online& bob = bob_away_behind_ann();
    ASSERT_FALSE(HasFailure());
    const qznet::RoomLink* before = bob.room2->link.get();
    const std::string mid = bob.room2->mid;
    ASSERT_TRUE(passes2_until([&] { return bob.room2 && bob.room2->link.get() != before; }, 100));
    const std::vector<qznet::json::Value> enters = requests("/v2/room/enter");
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[1]["mid"].str(), mid);
    EXPECT_EQ(enters[1]["mkey"].str(), bob.room2->mkey);
    EXPECT_EQ(enters[1]["rb"].number, 6);
    EXPECT_EQ(bob.room2->mid, mid);
    EXPECT_FALSE(bob.room2_regather_link);
    EXPECT_FALSE(bob.room2_regathered);
}

TEST_F(room2_regather, a_membership_the_lobby_had_dropped_is_replaced_by_the_new_one) {
    Online& bob = bob_away_behind_ann();
    ASSERT_FALSE(HasFailure());
    script(std::string(R"({"path":"/v2/room/enter","json":{"code":")") + bob.room2->code +
           R"(","mid":"00cd","mkey":"0123456789abcdef0123456789abcdef"}})");
    ASSERT_TRUE(passes2_until([&] { return bob.room2 && bob.room2->mid == "00cd"; }, 100));
    EXPECT_EQ(bob.room2->last_seq, -1);
    EXPECT_FALSE(bob.room2->socket) << "a socket for the new membership comes next";
    Room2KeptMembership kept;
    ASSERT_TRUE(room2_membership_load(bob.room2_path, kept));
    EXPECT_EQ(kept.mid, "00cd");
}
