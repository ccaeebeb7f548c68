// The Zavid 2 driver against the stand-in lobby on a test clock: the bodies that start a
// membership, the room socket's keep-alive and back-off, the owner requests and the kept
// operations sent again and given up, and the lobby's words that end a membership.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/rooms2/room2_client.h"
#include "online/rooms2/room2_membership.h"
#include "tests/online/room2_lobby_fixture.h"

using lobby_test::Room2Test;
using lobby_test::wait_until;

class room2_driver : public Room2Test {
protected:
    // Passes on a still clock until the socket closed or was dropped, then the wait before the
    // next one (0 when none was dropped).
    double next_socket_wait() {
        Online::Room2* room = online->room2.get();
        const bool dropped = wait_until([&] {
            online->update(online->now_ms);
            return !online->room2 || !online->room2->socket;
        });
        if (!dropped || !online->room2) return 0;
        return room->socket_retry_ms - online->now_ms;
    }
    // The clock moved to the next socket's time; one pass makes it.
    void to_next_socket() {
        online->now_ms = online->room2->socket_retry_ms - 10;
        pass2(10);
        ASSERT_TRUE(online->room2->socket);
    }
};

TEST_F(room2_driver, the_create_and_enter_bodies_and_the_membership_they_start) {
    settings.rule_extra = 1;  // the custom rule, never asked for
    settings.rule_max = 4;
    Online& bob = another("BOB", "bob.txt");
    make_room({&bob});

    const std::vector<qznet::json::Value> created = requests("/v2/room/create");
    ASSERT_EQ(created.size(), 1u);
    const qznet::json::Value& create = created[0];
    EXPECT_EQ(create["caps"].kind, 4);
    EXPECT_TRUE(create["caps"].items.empty());
    EXPECT_EQ(create["rb"].number, 6);
    EXPECT_EQ(create["listed"].kind, 1);
    EXPECT_FALSE(create["listed"].boolean);
    EXPECT_EQ(create["room"].kind, 0) << "an empty room name is not sent";
    EXPECT_EQ(create["build"].kind, 0) << "an empty build text is not sent";
    EXPECT_FALSE(create["rules"]["custom"].boolean);
    EXPECT_EQ(create["rules"]["max"].number, 4);
    EXPECT_TRUE(create["rules"]["stage"].boolean);
    EXPECT_EQ(create["mid"].kind, 0);
    EXPECT_TRUE(online->room2->rules_in_state && !online->room2->rule_custom);
    EXPECT_FALSE(online->room2->owner_key.empty());

    const std::vector<qznet::json::Value> entered = requests("/v2/room/enter");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0]["code"].str(), online->room2->code);
    EXPECT_EQ(entered[0]["mid"].kind, 0) << "no membership file yet";
    EXPECT_EQ(entered[0]["name"].str(), "BOB");

    // Both files are the owner's alone and hold the membership's line.
    struct stat st {};
    ASSERT_EQ(stat(online->room2_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Room2KeptMembership kept;
    ASSERT_TRUE(room2_membership_load(bob.room2_path, kept));
    EXPECT_EQ(kept.mid, bob.room2->mid);
    EXPECT_EQ(kept.owner_key, "-");

    // The socket is opened for the member with its credentials as they are.
    ASSERT_TRUE(passes2_until([&] { return bob.room2->socket && bob.room2->socket->state() == 1; }));
    const std::vector<std::string> queries = upgrades();
    EXPECT_NE(std::find(queries.begin(), queries.end(),
                        "code=" + bob.room2->code + "&mid=" + bob.room2->mid + "&mkey=" + bob.room2->mkey),
              queries.end());

    // Bob's program ends without leaving; started again within the hour it asks for its place
    // back with the file's membership and gets it.
    const std::string mid = bob.room2->mid, code = bob.room2->code, path = bob.room2_path;
    others.clear();
    Online& again = another("BOB", "bob.txt");
    tr::line error;
    ASSERT_TRUE(again.room2_enter(settings_of(again), code, error, false));
    ASSERT_TRUE(passes2_until([&] { return in_room(again); }));
    const std::vector<qznet::json::Value> enters = requests("/v2/room/enter");
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[1]["mid"].str(), mid);
    EXPECT_TRUE(again.room2->asked_back);
    EXPECT_TRUE(again.room2->back);
    EXPECT_EQ(again.room2->mid, mid);

    // Leaving removes the file.
    again.room2_leave(false);
    EXPECT_FALSE(again.room2);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(room2_driver, a_refused_socket_backs_off_while_polls_go_on) {
    script(R"({"path":"/v2/room/ws","fault":"refuse","status":403,"times":0})");
    make_room({});
    const double expected[] = {15000, 30000, 60000, 120000, 240000, 300000, 300000};
    const int polls_before = count("/v2/room/poll");
    for (const double wait : expected) {
        EXPECT_EQ(next_socket_wait(), wait);
        to_next_socket();
    }
    EXPECT_GT(count("/v2/room/poll"), polls_before) << "polled over HTTPS meanwhile";
    EXPECT_TRUE(online->room2);
}

TEST_F(room2_driver, upgraded_sockets_that_close_early_are_reopened_quickly_five_times) {
    script(R"({"path":"/v2/room/ws","fault":"close_early","times":6})");
    make_room({});
    const double expected[] = {2000, 2000, 2000, 2000, 2000, 15000};
    for (const double wait : expected) {
        EXPECT_EQ(next_socket_wait(), wait);
        to_next_socket();
    }
    EXPECT_EQ(online->room2->early_closes, 6);
    // The seventh is the stand-in's own and stays: after a minute open both counts start over.
    ASSERT_TRUE(passes2_until([&] { return online->room2->socket->state() == 1; }));
    ASSERT_TRUE(passes2_until([&] { return online->room2->socket_open_ms > 0; }));
    const double opened = online->room2->socket_open_ms;
    ASSERT_TRUE(passes2_until([&] { return online->now_ms - opened >= 60000; }, 1000));
    EXPECT_TRUE(online->room2->socket);
    EXPECT_EQ(online->room2->early_closes, 0);
    EXPECT_EQ(online->room2->backoff, 0);
}

TEST_F(room2_driver, a_silent_socket_is_polled_at_45_s_and_taken_as_closed_at_90_s) {
    script(R"({"path":"/v2/room/ws","fault":"silence"})");
    make_room({});
    ASSERT_TRUE(passes2_until([&] { return online->room2->socket_open_ms > 0; }));
    const double opened = online->room2->socket_open_ms;
    const int polls_before = count("/v2/room/poll");
    ASSERT_TRUE(passes2_until([&] { return online->now_ms - opened >= 44000; }, 1000));
    EXPECT_EQ(socket_texts(R"({"op":"poll"})"), 0);
    ASSERT_TRUE(passes2_until([&] { return online->now_ms - opened >= 46000; }, 1000));
    EXPECT_TRUE(wait_until([&] { return socket_texts(R"({"op":"poll"})") == 1; }));
    EXPECT_GT(socket_texts("ping"), 0) << "pings go out, their pongs don't count";
    EXPECT_EQ(count("/v2/room/poll"), polls_before) << "no HTTPS poll while the socket is open";
    ASSERT_TRUE(passes2_until([&] { return online->now_ms - opened >= 89000; }, 1000));
    EXPECT_TRUE(online->room2->socket);
    pass2(1000);
    EXPECT_FALSE(online->room2->socket);
    EXPECT_EQ(online->room2->socket_retry_ms - online->now_ms, 2000);
    EXPECT_TRUE(wait_until([&] { return count("/v2/room/poll") > polls_before; }))
        << "an HTTPS poll in the same pass as the drop";
}

TEST_F(room2_driver, owner_requests_are_sent_again_at_3_6_12_24_s_and_given_up) {
    struct Case {
        const char* name;
        const char* kind;
        int status;
        int sends;
        bool rules_back;  // the lobby's rules shown again once it was given up
        bool notice;      // the owner-only notice
    };
    const Case cases[] = {
        {"settings not answered well", "settings", 500, 5, false, false},
        {"rules refused by the lobby's load", "rules", 429, 5, true, false},
        {"settings with a wrong owner key", "settings", 403, 1, false, false},
        {"rules with a wrong owner key", "rules", 403, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        make_room({});
        // The lobby's own rules have come with the state: side off.
        ASSERT_TRUE(online->room2->lobby_rules);
        script(std::string(R"({"path":"/v2/room/settings","times":0,"status":)") + std::to_string(c.status) +
               R"(,"json":{"error":"x"}})");
        tr::line error;
        const bool rules = std::string(c.kind) == "rules";
        if (!rules) {
            ASSERT_TRUE(online->room2_settings("ROOM", true, 500, error));
        } else {
            OnlineSettings chosen = settings;
            chosen.rule_side = 1;
            online->room2_rules(chosen);
            EXPECT_TRUE(online->room2->rule_side) << "shown at once";
        }
        online->notices.clear();
        // Each time a failure is queued again, how long until it is due.
        std::vector<double> waits;
        double last_due = 0;
        ASSERT_TRUE(passes2_until(
            [&] {
                const auto& resends = online->room2_requests.resends;
                if (!resends.empty() && resends[0].due_ms != last_due) {
                    last_due = resends[0].due_ms;
                    waits.push_back(last_due - online->now_ms);
                }
                return online->room2_ops.empty() && resends.empty();
            },
            100, 60000));
        EXPECT_EQ(count("/v2/room/settings"), c.sends);
        if (c.sends == 5) {
            EXPECT_EQ(waits, (std::vector<double>{3000, 6000, 12000, 24000}));
        }
        const std::vector<qznet::json::Value> sent = requests("/v2/room/settings");
        if (!rules) {
            EXPECT_EQ(sent[0]["ready_ms"].number, 5000) << "clamped";
        } else {
            EXPECT_FALSE(sent[0]["rules"]["custom"].boolean);
            EXPECT_EQ(!online->room2->rule_side, c.rules_back);
        }
        const bool notice = std::any_of(online->notices.begin(), online->notices.end(), [](const Online::Notice& n) {
            return n.kind == 6 && n.line.id == tr::ROOM2_RULES_OWNER_ONLY.id;
        });
        EXPECT_EQ(notice, c.notice);
        online->room2_leave(false);
    }
}

TEST_F(room2_driver, a_newer_owner_request_outdates_the_one_before) {
    make_room({});
    script(R"({"path":"/v2/room/settings","times":2,"status":500,"json":{}})");
    tr::line error;
    ASSERT_TRUE(online->room2_settings("A", true, 15000, error));
    ASSERT_TRUE(online->room2_settings("B", false, 15000, error));
    ASSERT_TRUE(passes2_until([&] { return online->room2_ops.empty(); }, 10));
    // Only the newer one waits to be sent again.
    ASSERT_EQ(online->room2_requests.resends.size(), 1u);
    EXPECT_EQ(online->room2_requests.resends[0].serial, room2_latest_serial(*online, "settings"));
    EXPECT_NE(online->room2_requests.resends[0].body.find("\"room\":\"B\""), std::string::npos);
    EXPECT_EQ(count("/v2/room/settings"), 2);
}

TEST_F(room2_driver, members_who_did_not_create_the_room_change_nothing) {
    Online& bob = another("BOB");
    make_room({&bob});
    tr::line error;
    EXPECT_FALSE(bob.room2_settings("X", true, 15000, error));
    EXPECT_EQ(error.id, tr::NOTHING_TO_TRY.id);
    bob.notices.clear();
    bob.room2_rules(settings);
    ASSERT_EQ(bob.notices.size(), 1u);
    EXPECT_EQ(bob.notices[0].kind, 6);
    EXPECT_EQ(bob.notices[0].line.id, tr::ROOM2_RULES_OWNER_ONLY.id);
    EXPECT_EQ(count("/v2/room/settings"), 0);
}

TEST_F(room2_driver, a_kept_operation_the_lobby_never_shows_is_sent_five_times_then_given_up) {
    // No socket: operations go over HTTPS; the lobby answers "away" without taking it, and
    // every poll still shows READY.
    script(R"({"path":"/v2/room/ws","fault":"refuse","status":403,"times":0})");
    script(R"({"path":"/v2/room/away","times":0,"json":{"ok":true}})");
    make_room({});
    ASSERT_TRUE(online->room2->has_state);
    online->room2_set_ready(false, "");
    EXPECT_FALSE(online->room2->in_line_ready) << "shown AWAY at once";
    // Each send sets when the next is due: 3, 6, 12, 24 s on, then 48 s to the giving up.
    ASSERT_EQ(online->room2->intents.size(), 1u);
    std::vector<double> waits{online->room2->intents[0].due_ms - online->now_ms};
    int32_t tries = 1;
    ASSERT_TRUE(passes2_until(
        [&] {
            if (online->room2->intents.empty()) return true;
            const Online::Room2Intent& intent = online->room2->intents[0];
            if (intent.tries != tries) {
                tries = intent.tries;
                waits.push_back(intent.due_ms - online->now_ms);
            }
            return false;
        },
        100, 90000));
    EXPECT_EQ(waits, (std::vector<double>{3000, 6000, 12000, 24000, 48000}));
    EXPECT_EQ(tries, 5);
    EXPECT_TRUE(wait_until([&] { return count("/v2/room/away") == 5; }));
    EXPECT_TRUE(online->room2->in_line_ready) << "the lobby's word stands";
}

TEST_F(room2_driver, operations_before_a_membership_do_nothing_and_readiness_intents_replace_each_other) {
    tr::line error;
    ASSERT_TRUE(online->room2_create(settings, error));
    online->room2_set_ready(true, "");
    online->room2_set_line(true);
    EXPECT_TRUE(online->room2->intents.empty());
    EXPECT_TRUE(online->room2_ops.empty());
    ASSERT_TRUE(passes2_until([&] { return in_room(*online); }));
    // AWAY alone: the lobby takes it, the state shows it and the intent goes.
    online->room2_set_ready(false, "");
    ASSERT_TRUE(passes2_until([&] { return online->room2->intents.empty(); }));
    EXPECT_FALSE(online->room2->you_ready);
    EXPECT_FALSE(online->room2->in_line_ready);
    // Choices made in a row keep only the last of each kind.
    online->room2_set_ready(true, "");
    online->room2_set_ready(false, "");
    online->room2_set_line(true);
    online->room2_set_line(false);
    std::vector<std::string> ops;
    for (const Online::Room2Intent& intent : online->room2->intents) ops.push_back(intent.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"away", "leave_line"}));
    EXPECT_FALSE(online->room2->in_line_ready);
}

TEST_F(room2_driver, leaving_while_the_enter_request_is_out) {
    struct Case {
        const char* name;
        const char* reply;
        bool leave_sent;
    };
    const Case cases[] = {
        {"a membership comes", R"({"code":"KXQ4M7","mid":"00ab","mkey":"0123456789abcdef0123456789abcdef"})", true},
        {"a key that isn't 32 digits", R"({"code":"KXQ4M7","mid":"00ab","mkey":"0123"})", false},
        {"a code that isn't clean", R"({"code":"KXQ4MI","mid":"00ab","mkey":"0123456789abcdef0123456789abcdef"})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        script(std::string(R"({"path":"/v2/room/enter","delay_ms":1500,"json":)") + c.reply + "}");
        tr::line error;
        ASSERT_TRUE(online->room2_enter(settings, "kxq-4m7", error, false));
        EXPECT_EQ(online->room2->code, "KXQ4M7");
        ASSERT_TRUE(passes2_until([&] { return online->room2->client_phase == 1; }));
        online->room2_leave(false);
        EXPECT_FALSE(online->room2);
        EXPECT_GE(farewells_pending(), 1) << "the exit waits for the leave to come";
        ASSERT_TRUE(wait_until([] { return farewells_pending() == 0; }));
        const std::vector<qznet::json::Value> left = requests("/v2/room/leave");
        ASSERT_EQ(left.size(), c.leave_sent ? 1u : 0u);
        if (c.leave_sent) {
            EXPECT_EQ(left[0]["mid"].str(), "00ab");
            EXPECT_EQ(left[0]["code"].str(), "KXQ4M7");
        }
    }
    // Still gathering: nothing goes to the lobby.
    clear_lobby();
    tr::line error;
    ASSERT_TRUE(online->room2_enter(settings, "KXQ4M7", error, false));
    online->room2_leave(false);
    EXPECT_FALSE(online->room2);
    EXPECT_EQ(count("/v2/room/leave"), 0);
}

TEST_F(room2_driver, what_a_refused_create_or_enter_becomes) {
    struct Case {
        const char* name;
        bool create;
        bool direct;
        const char* reply;  // status and body
        int line;           // the failure line, or -1 for a fall-back
        int activity;       // last_activity after it
    };
    const Case cases[] = {
        {"full, whatever the status", false, false, R"("status":409,"json":{"error":"full"})", tr::ROOM2_ROOM_FULL.id,
         8},
        {"a newer version needed", false, false, R"("status":412,"json":{"error":"version","update":true})",
         tr::ROOM2_NEEDS_UPDATE.id, 8},
        {"a create answered without a well-formed member", true, false,
         R"("status":200,"json":{"code":"KXQ4M7","mid":"xyz","mkey":"0123456789abcdef0123456789abcdef"})",
         tr::COULDNT_OPEN_ROOM_WHY.id, 7},
        {"no Zavid 2 at this lobby: a room as before", true, false, R"("status":404,"json":{"error":"off"})", -1, 1},
        {"a code of the first system, asked first", false, false, R"("status":404,"json":{"error":"bad"})", -1, 2},
        {"a code of the first system, joined at once", false, true, R"("status":412,"json":{"error":"room_version"})",
         -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        script(std::string(R"({"path":")") + (c.create ? "/v2/room/create" : "/v2/room/enter") + R"(",)" + c.reply +
               "}");
        online->notices.clear();
        tr::line error;
        ASSERT_TRUE(c.create ? online->room2_create(settings, error)
                             : online->room2_enter(settings, "KXQ4M7", error, c.direct));
        ASSERT_TRUE(passes2_until([&] { return !online->room2; }));
        EXPECT_EQ(online->status_line.id, c.line);
        EXPECT_EQ(online->last_activity, c.activity);
        if (c.line >= 0) {
            ASSERT_FALSE(online->notices.empty());
            EXPECT_EQ(online->notices.back().kind, 2);
        } else {
            EXPECT_TRUE(online->lobby_active) << "the first room system runs the activity";
            EXPECT_EQ(online->peek_fetch != nullptr, !c.create && !c.direct);
        }
        online->stop();
    }
}

TEST_F(room2_driver, entering_checks_what_it_can_before_anything_starts) {
    tr::line error;
    EXPECT_FALSE(online->room2_enter(settings, "KXQ4M", error, false));
    EXPECT_EQ(error.id, tr::CODE_BAD.id);
    OnlineSettings other = settings;
    other.lobby = "http://lobby.example:80";
    EXPECT_FALSE(online->room2_create(other, error));
    EXPECT_EQ(error.id, tr::LOBBY_NOT_HTTPS.id);
    EXPECT_FALSE(online->room2);
}

TEST_F(room2_driver, the_lobbys_words_that_put_a_member_out) {
    struct Case {
        const char* name;
        std::string why;  // the stand-in puts the member out with it, or "" to close the room
        int line;
    };
    const Case cases[] = {
        {"missed three ready checks", "ready", tr::ROOM2_REMOVED_READY.id},
        {"away too long", "gone", tr::ROOM2_REMOVED_GONE.id},
        {"another word", "kicked", tr::ROOM2_LEFT.id},
        {"the room closed by its creator", "", tr::ROOM2_CLOSED.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        others.clear();
        Online& bob = another("BOB", "bob.txt");
        make_room({&bob});
        ASSERT_TRUE(passes2_until([&] { return bob.room2->socket && bob.room2->socket->state() == 1; }));
        if (c.why.empty()) {
            online->room2_close();
        } else {
            std::string error;
            ASSERT_EQ(qznet::http::request(
                          "POST", url() + "/standin/room2",
                          R"({"code":")" + bob.room2->code + R"(","name":"BOB","why":")" + c.why + R"("})", 5000, 4096)
                          .status,
                      200);
        }
        bob.notices.clear();
        ASSERT_TRUE(passes2_until([&] { return !bob.room2; }));
        ASSERT_FALSE(bob.notices.empty());
        EXPECT_EQ(bob.notices.back().kind, 6);
        EXPECT_EQ(bob.notices.back().line.id, c.line);
        EXPECT_FALSE(std::ifstream(bob.room2_path).good()) << "the membership file goes with it";
    }
}

TEST_F(room2_driver, a_gathering_without_an_answer_or_without_the_relay_that_hide_my_ip_needs_sends_nothing) {
    struct Case {
        const char* name;
        bool unreachable;  // a lobby address where nothing answers
        bool hide_ip;
        int line;  // -1: any line from the lobby's answer
    };
    const Case cases[] = {
        {"the lobby unreachable", true, false, -1},
        {"Hide my IP and no relay", false, true, tr::HIDE_IP_NO_RELAY.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_lobby();
        OnlineSettings chosen = settings;
        chosen.hide_ip = c.hide_ip;
        if (c.unreachable) chosen.lobby = "http://127.0.0.1:" + std::to_string(qz3test::free_port());
        online->notices.clear();
        online->status_line.clear();
        tr::line error;
        ASSERT_TRUE(online->room2_create(chosen, error)) << error.english();
        ASSERT_TRUE(passes2_until([&] { return !online->room2; }));
        EXPECT_FALSE(online->status_line.empty());
        if (c.line >= 0) {
            EXPECT_EQ(online->status_line.id, c.line);
        }
        ASSERT_FALSE(online->notices.empty());
        EXPECT_EQ(online->notices.back().kind, 2);
        EXPECT_EQ(count("/v2/room/create"), 0);
    }
}

TEST_F(room2_driver, the_ready_test_switch_answers_a_ready_check_or_turns_ready_off_once) {
    struct Case {
        const char* value;
        bool seated;   // Start pressed: the creator takes seat a
        bool away;     // READY turned off
        bool cleared;  // the switch acts once
    };
    const Case cases[] = {
        {"now", true, false, false},
        {"esc", false, true, true},
        {"away", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        clear_lobby();
        online->room2_ready_test = c.value;
        make_room({});
        // Alone in the room, the creator is asked at once; the switch acts a second in.
        const double entered = online->now_ms;
        ASSERT_TRUE(
            passes2_until([&] { return online->now_ms > entered + 3000 && online->room2->intents.empty(); }, 100));
        EXPECT_EQ(online->room2->my_side == "a", c.seated);
        EXPECT_EQ(!online->room2->you_ready, c.away);
        EXPECT_EQ(online->room2_ready_test.empty(), c.cleared);
        online->room2_leave(false);
    }
}
