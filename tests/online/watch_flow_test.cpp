// The watcher against the stand-in lobby's scripted answers, on a test clock: starting from a
// code, the presence answers that end the watch and those that do not, the lobby's "match"
// value, the out-of-step restart, and a snapshot that stays pending.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "online/rooms2/room2_membership.h"
#include "tests/online/lobby_fixture.h"
#include "tests/support/files.h"

namespace {

using lobby_test::wait_until;

constexpr const char* match_hex = "00000000000000aa";

class watch_flow : public lobby_test::LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        online->now_ms = 1000;
    }
    void TearDown() override {
        online->stop();
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }

    void pass(double step_ms = 10) { online->update(online->now_ms + step_ms); }
    bool passes_until(const std::function<bool()>& ready, double step_ms = 10, int timeout_ms = 15000) {
        return wait_until(
            [&] {
                pass(step_ms);
                return ready();
            },
            timeout_ms);
    }
    void watch() {
        tr::line error;
        ASSERT_TRUE(online->watch_by_code(settings, "qx7-kmp", error)) << error.english();
        ASSERT_EQ(online->mode, 4);
        ASSERT_EQ(online->watch_code, "QX7KMP");
    }
    // Every presence answer `json` with `status`, always.
    void presence(int status, const std::string& json) {
        script(R"({"path":"/v1/watch/seen","times":0,"status":)" + std::to_string(status) + R"(,"json":)" + json + "}");
    }
    size_t asked(const std::string& path, const std::string& with = "") {
        size_t n = 0;
        for (const qznet::json::Value& entry : received())
            n += entry["path"].str() == path && entry["query"].str().find(with) != std::string::npos;
        return n;
    }
    // The notice a failure queued, and the watch's end.
    void expect_failed(tr::text id, const std::string& name) {
        EXPECT_EQ(online->mode, 0) << name;
        EXPECT_EQ(online->status_line.id, id.id) << name;
        EXPECT_EQ(online->last_activity, 6) << name;
        ASSERT_FALSE(online->notices.empty()) << name;
        EXPECT_EQ(online->notices.back().kind, 2) << name;
        EXPECT_EQ(online->notices.back().line.id, id.id) << name;
    }
};

TEST_F(watch_flow, a_watch_starts_from_a_good_code_and_lobby) {
    struct Case {
        const char* name;
        const char* code;
        const char* lobby;  // "" for the stand-in
        int error;          // -1: it starts
    };
    const std::vector<Case> cases = {
        {"lower case with a hyphen", "qx7-kmp", "", -1},
        {"five characters", "QX7-KM", "", tr::WATCH_CODE_BAD.id},
        {"http elsewhere", "QX7KMP", "http://example.org", tr::LOBBY_NOT_HTTPS.id},
        {"https", "QX7KMP", "https://lobby.invalid", -1},
        {"local http", "QX7KMP", "http://127.0.0.1:9", -1},
    };
    for (const Case& c : cases) {
        OnlineSettings from = settings;
        if (*c.lobby) from.lobby = c.lobby;
        tr::line error;
        const bool started = online->watch_by_code(from, c.code, error);
        EXPECT_EQ(started, c.error < 0) << c.name;
        if (c.error >= 0) {
            EXPECT_EQ(error.id, c.error) << c.name;
            continue;
        }
        EXPECT_EQ(online->mode, 4) << c.name;
        EXPECT_EQ(online->watch_code, "QX7KMP") << c.name;
        EXPECT_EQ(online->watcher_id.size(), 16u) << c.name;
        EXPECT_FALSE(online->is_host) << c.name;
        online->stop();
    }
    online->game_id.clear();
    tr::line error;
    EXPECT_FALSE(online->watch_by_code(settings, "QX7KMP", error));
    EXPECT_EQ(error.id, tr::ONLINE_NOT_READY.id);
}

TEST_F(watch_flow, the_presence_answers_that_end_the_watch) {
    struct Case {
        const char* name;
        const char* answer;  // a script of /v1/watch/seen
        double step_ms;
        tr::text line;
    };
    const std::vector<Case> cases = {
        {"503 off", R"("status":503,"json":{"error":"off"})", 10, tr::WATCH_OFF},
        {"404 bad", R"("status":404,"json":{"error":"bad"})", 10, tr::WATCH_OFF},
        {"429 full", R"("status":429,"json":{"error":"full"})", 10, tr::WATCH_FULL},
        {"429 busy", R"("status":429,"json":{"error":"busy"})", 10, tr::WATCH_BUSY},
        {"404 before any match", R"("status":404,"json":{"error":"none"})", 10, tr::WATCH_NOTHING},
        {"404 that isn't JSON", R"("status":404,"body":"gone")", 10, tr::WATCH_NOTHING},
        {"no answer for 20 s", R"("fault":"reset")", 1000, tr::WATCH_LOBBY_GONE},
        {"answers, but never a match, for two minutes", R"("json":{"live":true})", 1000, tr::WATCH_NONE_STARTED},
    };
    for (const Case& c : cases) {
        clear_lobby();
        script(std::string(R"({"path":"/v1/watch/seen","times":0,)") + c.answer + "}");
        online->notices.clear();
        ASSERT_NO_FATAL_FAILURE(watch());
        const double began = online->now_ms;
        // The presence answers come over a real socket while the test's clock steps a second a
        // pass: each step waits for the answer on its way, so that a busy machine does not let
        // test seconds pass between a request and its answer.
        auto answered = [&] {
            for (int i = 0; i < 5000 && online->seen_fetch && !online->seen_fetch->done.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return online->mode != 4;
        };
        ASSERT_TRUE(passes_until(answered, c.step_ms, 30000)) << c.name;
        expect_failed(c.line, c.name);
        if (c.line.id == tr::WATCH_LOBBY_GONE.id) {
            EXPECT_GT(online->now_ms - began, 20000) << c.name;
            EXPECT_LT(online->now_ms - began, 30000) << c.name;
        }
        if (c.line.id == tr::WATCH_NOTHING.id || c.line.id == tr::WATCH_NONE_STARTED.id) {
            ASSERT_EQ(online->status_line.args.size(), 1u) << c.name;
            EXPECT_EQ(online->status_line.args[0].second.english(), "QX7-KMP") << c.name;
        }
        // "Try again" watches the same code.
        tr::line error;
        ASSERT_TRUE(online->again(settings, error)) << c.name;
        EXPECT_EQ(online->mode, 4) << c.name;
        EXPECT_EQ(online->watch_code, "QX7KMP") << c.name;
        online->stop();
    }
}

TEST_F(watch_flow, only_sixteen_hexadecimal_digits_name_a_match) {
    struct Case {
        const char* name;
        const char* match;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"16 digits", "\"00000000000000aa\"", true},
        {"15 digits", "\"0000000000000aa\"", false},
        {"17 digits", "\"000000000000000aa\"", false},
        {"16 characters, not all hexadecimal", "\"00000000000000zz\"", false},
        {"a number", "170", false},
    };
    for (const Case& c : cases) {
        clear_lobby();
        presence(200, std::string(R"({"live":true,"match":)") + c.match + "}");
        ASSERT_NO_FATAL_FAILURE(watch());
        ASSERT_TRUE(passes_until([&] { return asked("/v1/watch/seen") >= 1 && !online->seen_fetch; })) << c.name;
        pass();
        EXPECT_EQ(online->viewer != nullptr, c.followed) << c.name;
        EXPECT_EQ(online->followed_match, c.followed ? 0xaau : 0u) << c.name;
        online->stop();
    }
}

TEST_F(watch_flow, the_presence_pace_and_a_404_once_a_match_is_followed) {
    presence(200, std::string(R"({"live":true,"watchers":20000000,"match":")") + match_hex + R"("})");
    ASSERT_NO_FATAL_FAILURE(watch());
    pass();
    EXPECT_EQ(online->next_seen_ms, online->now_ms + 2000) << "every 2 s while no match is replayed";
    ASSERT_TRUE(passes_until([&] { return online->viewer != nullptr; }));
    EXPECT_EQ(online->watch_watchers, 10000000);
    // The start is asked for; the stand-in has no such match.
    ASSERT_TRUE(passes_until([&] { return online->no_more_match; }));

    clear_lobby();
    presence(404, R"({"error":"none"})");
    online->viewer->state = 3;  // replaying
    ASSERT_TRUE(passes_until([&] { return asked("/v1/watch/seen") >= 1; }, 100));
    const double asked_at = online->now_ms;
    EXPECT_GE(online->next_seen_ms - asked_at, 14000) << "every 15 s while a match is replayed";
    ASSERT_TRUE(passes_until([&] { return !online->seen_fetch; }));
    for (int i = 0; i < 10; ++i) pass();
    EXPECT_EQ(online->mode, 4) << "a 404 is only an answer once a match is followed";
    EXPECT_EQ(online->status_line.id, -1);
}

TEST_F(watch_flow, out_of_step_twice_ends_the_watch) {
    presence(200, std::string(R"({"live":true,"match":")") + match_hex + R"("})");
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(passes_until([&] { return online->viewer != nullptr; }));
    online->viewer->state = 6;
    online->viewer->text = "The match went out of step here at frame 240.";
    pass();
    EXPECT_EQ(online->viewer, nullptr) << "dropped, to be made again from the match's start";
    EXPECT_EQ(online->followed_match, 0u);
    EXPECT_EQ(online->out_of_step_restarts, 1);
    EXPECT_EQ(online->mode, 4);
    ASSERT_TRUE(passes_until([&] { return online->viewer != nullptr; }, 100));
    EXPECT_EQ(online->followed_match, 0xaau) << "the same match again";
    online->viewer->state = 6;
    pass();
    expect_failed(tr::WATCH_OUT_OF_STEP, "the second time");
}

TEST_F(watch_flow, a_pending_snapshot_is_asked_for_every_second_for_90_s) {
    presence(200, std::string(R"({"live":true,"match":")") + match_hex + R"("})");
    script(R"({"path":"/v1/watch/snap","times":0,"json":{"frame":9000,"pending":true}})");
    // The match's start and frames never come: the viewer is made to look as if it replays.
    script(R"({"path":"/v1/watch/start","times":0,"status":500,"json":{}})");
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(passes_until([&] { return online->viewer != nullptr; }));
    online->viewer->state = 2;
    online->viewer->started = true;
    online->watch_snap = true;
    const double first = online->now_ms;
    ASSERT_TRUE(passes_until([&] { return online->snap_state == 3; }, 50, 60000));
    const double settled = online->now_ms;
    EXPECT_GE(settled - first, 90000);
    EXPECT_LT(settled - first, 93000);
    const size_t questions = asked("/v1/watch/snap", "m=");
    EXPECT_GE(questions, 60u);
    EXPECT_LE(questions, 92u) << "at most once a second";
    // Then the frame last offered is tried once; the answer is no snapshot.
    EXPECT_EQ(asked("/v1/watch/snap", "f=9000"), 1u);

    // Once caught up, a pending snapshot is not waited for.
    online->stop();
    clear_lobby();
    presence(200, std::string(R"({"live":true,"match":")") + match_hex + R"("})");
    script(R"({"path":"/v1/watch/snap","times":0,"json":{"frame":9000,"pending":true}})");
    script(R"({"path":"/v1/watch/start","times":0,"status":500,"json":{}})");
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(passes_until([&] { return online->viewer != nullptr; }));
    online->viewer->state = 3;
    online->viewer->started = true;
    online->watch_snap = true;
    online->watch_caught_up = true;
    ASSERT_TRUE(passes_until([&] { return online->snap_state == 3; }, 250));
    EXPECT_EQ(asked("/v1/watch/snap", "m="), 1u);
}

// Watching the table from inside a Zavid 2 room: a failing or finished watch stops only the
// watch (the room, its line and its retry time kept), there is no two-minute limit, and the
// table's own checks let a stale replay go or give the watch up with the room's notice.
class watch_in_room : public watch_flow {
protected:
    // A watch by its code leaves any room first: the room comes after, as when the member
    // watches its room's table.
    void watch() {
        ASSERT_NO_FATAL_FAILURE(watch_flow::watch());
        online->room2 = std::make_unique<Online::Room2>();
        online->room2->watch_table = true;
    }
    // The watch's own step only: the room's driver stays out of these.
    void room_pass(double step_ms = 10) {
        online->now_ms += step_ms;
        online->watch_poll();
    }
    bool room_passes_until(const std::function<bool()>& ready, double step_ms = 10, int timeout_ms = 15000) {
        return wait_until(
            [&] {
                room_pass(step_ms);
                return ready();
            },
            timeout_ms);
    }
    void expect_still_in_room(const std::string& name) {
        EXPECT_EQ(online->mode, 0) << name;
        ASSERT_NE(online->room2, nullptr) << name << ": the room is kept";
        EXPECT_EQ(online->status_line.id, -1) << name;
        EXPECT_FALSE(online->last_match.valid) << name;
    }
};

TEST_F(watch_in_room, a_failed_or_finished_watch_stops_only_the_watch) {
    presence(503, R"({"error":"off"})");
    ASSERT_NO_FATAL_FAILURE(watch());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(room_passes_until([&] { return online->mode != 4; }));
    std::string log = testing::internal::GetCapturedStderr();
    expect_still_in_room("failed");
    EXPECT_EQ(online->room2->watch_not_before, online->now_ms + 5000);
    EXPECT_TRUE(online->notices.empty());
    EXPECT_NE(log.find("watching QX7-KMP: Watching isn't available right now."), std::string::npos) << log;

    // A watched match over for 45 s with no next one: the watch is over, the member stays, and
    // so does its membership file.
    clear_lobby();
    presence(200, std::string(R"({"live":true,"match":")") + match_hex + R"("})");
    ASSERT_NO_FATAL_FAILURE(watch());
    qz3test::TempDir folder;
    online->room2_path = (folder.path() / "room2.txt").string();
    ASSERT_TRUE(room2_membership_save(
        online->room2_path, room2_membership_line("QX7KMP", "1a2b", std::string(32, 'a'), "-"), room2_wall_ms()));
    ASSERT_TRUE(room_passes_until([&] { return online->viewer != nullptr; }));
    online->viewer->state = 5;
    const double over_from = online->now_ms;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(room_passes_until([&] { return online->mode != 4; }, 250));
    log = testing::internal::GetCapturedStderr();
    EXPECT_GT(online->now_ms - over_from, 45000);
    expect_still_in_room("over");
    EXPECT_EQ(online->room2->watch_not_before, online->now_ms + 1000);
    Room2KeptMembership kept;
    EXPECT_TRUE(room2_membership_load(online->room2_path, kept)) << "the membership file is kept";
    EXPECT_EQ(kept.code, "QX7KMP");
    EXPECT_TRUE(online->notices.empty());
    EXPECT_NE(log.find("watching QX7-KMP: The match is over. (still in the room's line)"), std::string::npos) << log;
}

TEST_F(watch_in_room, no_two_minute_limit_but_30_s_without_a_frame_while_the_table_plays) {
    presence(200, R"({"live":true})");
    ASSERT_NO_FATAL_FAILURE(watch());
    // Between matches the watch waits as long as it takes.
    ASSERT_FALSE(room_passes_until([&] { return online->mode != 4; }, 1000, 2000)) << "150 s of the clock";
    ASSERT_GT(online->now_ms - online->watch_started_ms, 120000);
    EXPECT_EQ(online->mode, 4);

    online->room2->phase = "PLAYING";
    const double playing_from = online->now_ms;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(room_passes_until([&] { return online->mode != 4; }, 500));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GT(online->now_ms - playing_from, 30000);
    EXPECT_LT(online->now_ms - playing_from, 32000);
    expect_still_in_room("given up");
    EXPECT_FALSE(online->room2->watch_table) << "the table is no longer watched";
    ASSERT_EQ(online->notices.size(), 1u);
    EXPECT_EQ(online->notices.back().kind, 7);
    EXPECT_EQ(online->notices.back().line.id, tr::ROOM2_WATCH_FAILED.id);
    EXPECT_NE(log.find("watching QX7-KMP: no frame caught up in 30 s (no match had): let go"), std::string::npos)
        << log;
}

TEST_F(watch_in_room, a_stale_replay_is_let_go_and_the_next_pair_followed) {
    presence(200, std::string(R"({"live":true,"match":")") + match_hex + R"("})");
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(room_passes_until([&] { return online->viewer != nullptr; }));

    // Caught up, the table playing, and no frame for 6 s: watched again from the match's start.
    online->room2->phase = "PLAYING";
    online->watch_caught_up = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(room_passes_until([&] { return online->viewer == nullptr; }, 100));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("watching QX7-KMP: no frame for 6 s: let go"), std::string::npos) << log;
    EXPECT_EQ(online->followed_match, 0u);
    EXPECT_FALSE(online->watch_caught_up);
    EXPECT_EQ(online->mode, 4);
    ASSERT_TRUE(room_passes_until([&] { return online->viewer != nullptr; }, 100)) << "the same match again";

    // The next pair connecting while this match is over: let go, and not picked up again.
    online->room2->phase = "CONNECTING";
    online->viewer->state = 5;
    testing::internal::CaptureStderr();
    room_pass();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("watching QX7-KMP: the next pair connecting: the last match let go"), std::string::npos) << log;
    EXPECT_EQ(online->viewer, nullptr);
    EXPECT_EQ(online->followed_match, 0xaau);
    for (int i = 0; i < 300; ++i) room_pass();
    EXPECT_EQ(online->viewer, nullptr) << "a match let go is not picked up again";
    EXPECT_EQ(online->mode, 4);
}

// While the member watches its room's table, Start on the watched match's input answers a
// ready check: only the frame on which Start rises, and only while a check waits for it.
TEST_F(watch_in_room, start_on_the_watched_match_answers_the_ready_check) {
    presence(200, R"({"live":true})");
    ASSERT_NO_FATAL_FAILURE(watch());
    Online::Room2& room = *online->room2;
    room.mid = "1a2b";
    const struct {
        const char* name;
        uint16_t input;
        bool check_runs;
        bool answered;
    } steps[] = {
        {"Start without a check", 0x100, false, false},
        {"released", 0, true, false},
        {"another button", 0x010, true, false},
        {"Start rises during the check", 0x110, true, true},
        {"held", 0x100, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        room.ready_check_you = step.check_runs;
        room.start_sent = false;
        room.ready_deadline = online->now_ms + 9000;
        room.intents.clear();
        EXPECT_FALSE(online->watch_step(step.input)) << "no match is replayed yet";
        EXPECT_EQ(room.start_sent, step.answered);
        EXPECT_EQ(!room.intents.empty() && room.intents.back().start_press, step.answered);
    }
}

}  // namespace
