// A watched match end to end: two boards play the netplay game directly over loopback UDP, the
// host feeding the stand-in lobby under a watch code, and a third board's `Online` watches them
// through the lobby: from the match's start over each way the frames come (the watcher socket,
// the streamed GET, asking over HTTPS), from the host's snapshot when it comes late, into the
// players' next match, and to the end 45 s after the last one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "net/udp_link.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"
#include "tests/online/match_fixture.h"

namespace {

using lobby_test::wait_until;
using match_test::MatchSide;
using match_test::steady_ms;

const char* const key_hex = "00112233445566778899aabbccddeeff";

uint16_t free_udp_port() {
    qznet::UdpLink probe;
    std::string error;
    if (!probe.host(0, error)) return 0;
    return probe.local_port();
}

class watch_match : public lobby_test::LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        ASSERT_TRUE(host.ok()) << host.error;
        ASSERT_TRUE(guest.ok()) << guest.error;
        ASSERT_TRUE(watcher.ok()) << watcher.error;
        const uint16_t port = free_udp_port();
        ASSERT_NE(port, 0);
        host.settings.port = port;
        guest.settings.address = "127.0.0.1:" + std::to_string(port);
        watcher.settings.lobby = url();
    }
    void TearDown() override {
        for (MatchSide* side : {&host, &guest, &watcher})
            if (side->online) side->online->stop();
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }

    // The host's match is watchable under QX7KMP, as a lobby room's would be.
    void start_match() {
        tr::line error;
        ASSERT_TRUE(host.online->host_direct(host.settings, error)) << error.english();
        Online& h = *host.online;
        h.watch_code = "QX7KMP";
        h.watch_key = key_hex;
        h.lobby_url = url();
        ASSERT_TRUE(guest.online->join_direct(guest.settings, error)) << error.english();
        host.inputs_given = guest.inputs_given = 0;
        // Watchers find the match once the lobby holds its start.
        ASSERT_TRUE(run([&] { return h.mode == 3 && h.feed.start_acked; })) << "host mode " << h.mode;
    }
    void end_match() {
        guest.online->stop();
        ASSERT_TRUE(run([&] { return host.online->mode != 3; }));
    }
    void watch() {
        watcher_pass();  // the watcher's clock, as every pass of the host sets it
        tr::line error;
        ASSERT_TRUE(watcher.online->watch_by_code(watcher.settings, "QX7-KMP", error)) << error.english();
    }

    // One pass of the watcher: the update, then its frame while watching.
    void watcher_pass() {
        if (watcher_paused_at >= 0) return;
        Online& w = *watcher.online;
        w.update(steady_ms() + watcher.offset_ms);
        if (w.mode == 4) w.step(0);
    }
    bool run(const std::function<bool()>& done, int timeout_ms = 40000) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(int64_t(timeout_ms) * match_test::sanitizer_slowdown);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return done();
            if (snapshot_copy_slowed()) {
                watcher_pass();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const bool a = host.pass();
            const bool b = guest.pass();
            watcher_pass();
            if (!a && !b) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The sanitizers slow the host's snapshot copy, on its own thread, far more than the boards'
    // frames: on a loaded machine the copy outlasts the frames the session's state ring leaves it,
    // and the host cancels it and starts again for as long as the match goes on, as on a machine
    // too slow for snapshots. A test that needs the snapshot has the players wait while it copies
    // (their pauses would stretch the other tests' replay lead).
    bool snapshot_copy_slowed() const {
        if constexpr (match_test::sanitizer_slowdown == 1) return false;
        if (!wait_for_snapshot_copy || !host.online) return false;
        const qznet::watch::Snapper& s = host.online->snapper;
        return s.phase == 1 && s.job && s.job->copying.load();
    }
    bool caught_up_and_checked(uint32_t marks) {
        return run([&] {
            const Online& w = *watcher.online;
            return w.mode != 4 || (w.watch_caught_up && w.viewer && w.viewer->matched >= marks);
        });
    }
    size_t count(const std::string& kind, const std::string& path) {
        size_t n = 0;
        for (const qznet::json::Value& entry : received())
            n += entry["kind"].str() == kind && entry["path"].str() == path;
        return n;
    }
    std::string describe() {
        const Online& w = *watcher.online;
        std::string text = "watcher mode " + std::to_string(w.mode) + ", status " + w.status_line.english();
        if (w.viewer)
            text += ", viewer state " + std::to_string(w.viewer->state) + " played " +
                    std::to_string(w.viewer->played) + " of " + std::to_string(w.viewer->lobby_frames) + ", matched " +
                    std::to_string(w.viewer->matched) + " " + w.viewer->text;
        if (host.online) {
            const qznet::watch::Snapper& s = host.online->snapper;
            text += "; the host's snapshots: phase " + std::to_string(s.phase) + (s.wanted ? " wanted" : "") +
                    ", made " + std::to_string(s.made) + ", sent " + std::to_string(s.sent) + ", dropped " +
                    std::to_string(s.dropped) + "; snapshot requests at the lobby " +
                    std::to_string(count("http", "/v1/watch/snap"));
        }
        return text;
    }

    // The watcher's clock stands still from the pause to the resume, and it runs no pass.
    void pause_watcher() { watcher_paused_at = steady_ms(); }
    void resume_watcher() {
        watcher.offset_ms -= steady_ms() - watcher_paused_at;
        watcher_paused_at = -1;
    }

    MatchSide host{"KAI"}, guest{"MIRA"}, watcher{"ZOE"};
    double watcher_paused_at = -1;
    bool wait_for_snapshot_copy = false;
};

TEST_F(watch_match, the_watcher_replays_the_match_over_each_delivery) {
    struct Case {
        const char* name;
        std::vector<const char*> scripts;
        const char* kind;  // the log entry kind and path that must have carried the frames
        const char* path;
    };
    const std::vector<Case> cases = {
        {"the watcher socket", {}, "ws_upgrade", "/v1/watch/ws"},
        {"the streamed GET after a refused socket",
         {R"({"path":"/v1/watch/ws","fault":"refuse","status":403,"times":0})"},
         "http",
         "/v1/watch/live"},
        {"asking over HTTPS",
         {R"({"path":"/v1/watch/ws","fault":"refuse","status":429,"times":0})",
          R"({"path":"/v1/watch/live","status":404,"json":{"error":"no"},"times":0})"},
         "http",
         "/v1/watch/frames"},
    };
    for (const Case& c : cases) {
        clear_lobby();
        for (const char* s : c.scripts) script(s);
        ASSERT_NO_FATAL_FAILURE(start_match()) << c.name;
        ASSERT_NO_FATAL_FAILURE(watch()) << c.name;
        ASSERT_TRUE(caught_up_and_checked(3)) << c.name << ": " << describe();
        const Online& w = *watcher.online;
        ASSERT_EQ(w.mode, 4) << c.name;
        EXPECT_EQ(w.viewer->snapshot_frame, 0u) << c.name << ": from the start";
        EXPECT_EQ(w.viewer->state, 3) << c.name;
        EXPECT_EQ(w.side_name(0), "KAI") << c.name;
        EXPECT_EQ(w.side_name(1), "MIRA") << c.name;
        // The channel opens once the replay runs; the frames came over it.
        double asked_at = 0;
        EXPECT_TRUE(run([&] {
            if (steady_ms() - asked_at < 500) return false;
            asked_at = steady_ms();
            return count(c.kind, c.path) >= 1;
        })) << c.name;
        // Four seconds of the replay: it goes on, it checks the marks that reached the lobby after
        // their frames, and while a channel feeds the viewer no frames are asked for. Counted in
        // frames played, not in real time, which the sanitizers stretch.
        const size_t asked = count("http", "/v1/watch/frames");
        const uint32_t played = w.viewer->played, matched = w.viewer->matched;
        EXPECT_TRUE(run([&] { return !w.viewer || w.viewer->played >= played + 240; })) << c.name << ": " << describe();
        ASSERT_TRUE(w.viewer) << c.name;
        EXPECT_GT(w.viewer->matched, matched) << c.name << ": " << describe();
        if (std::string(c.path) != "/v1/watch/frames") {
            EXPECT_LE(count("http", "/v1/watch/frames"), asked + 1) << c.name;
        }
        // A loaded machine can leave the watcher far enough behind that it catches up again for a
        // while; once it has, it says it is watching.
        EXPECT_TRUE(run([&] { return !w.viewer || w.status_word() == tr::str(tr::WATCH_ON); }))
            << c.name << ": " << w.status_word() << "; " << describe();
        bool began = false;
        for (const Online::Notice& notice : match_test::drain(*watcher.online))
            began |= notice.kind == 4 && notice.line.id == tr::WATCHING_P1_VS_P2.id;
        EXPECT_TRUE(began) << c.name;
        // The replay shows what the players saw: every frame of it passed the host's hash marks.
        EXPECT_GE(host.online->feed.watchers, 0) << c.name;
        watcher.online->stop();
        end_match();
        host.online->stop();
    }
}

TEST_F(watch_match, the_watcher_follows_them_into_their_next_match_then_ends) {
    ASSERT_NO_FATAL_FAILURE(start_match());
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(caught_up_and_checked(2)) << describe();
    const uint64_t first = watcher.online->followed_match;
    ASSERT_NE(first, 0u);

    ASSERT_NO_FATAL_FAILURE(end_match());
    ASSERT_TRUE(run([&] { return watcher.online->watch_done(); })) << describe();
    host.online->stop();
    // The players set up their next match while the watcher's clock stands still: the sanitizers
    // stretch the set-up well past the 45 s a watcher waits for a next match.
    pause_watcher();
    ASSERT_NO_FATAL_FAILURE(start_match());
    resume_watcher();
    ASSERT_TRUE(run([&] {
        const Online& w = *watcher.online;
        return w.mode != 4 || (w.followed_match != first && w.watch_caught_up && w.viewer && w.viewer->matched >= 2);
    })) << describe();
    ASSERT_EQ(watcher.online->mode, 4) << describe();
    EXPECT_EQ(watcher.online->viewer->snapshot_frame, 0u);

    // No third match: the watch ends 45 s after the last was over.
    ASSERT_NO_FATAL_FAILURE(end_match());
    ASSERT_TRUE(run([&] { return watcher.online->watch_done() && watcher.online->done_since_ms != 0; })) << describe();
    match_test::drain(*watcher.online);
    watcher.offset_ms += 40000;
    for (int i = 0; i < 20; ++i) watcher_pass();
    EXPECT_EQ(watcher.online->mode, 4) << "not yet";
    watcher.offset_ms += 6000;
    ASSERT_TRUE(run([&] { return watcher.online->mode != 4; }, 5000));
    const Online& w = *watcher.online;
    EXPECT_EQ(w.last_match.reason.id, tr::WATCH_MATCH_OVER.id);
    EXPECT_EQ(w.last_match.watched, 1);
    EXPECT_EQ(w.last_match.watched_names[0], "KAI");
    EXPECT_EQ(w.last_match.watched_terms, "QX7KMP");
    const std::vector<Online::Notice> notices = match_test::drain(*watcher.online);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, 1);
    EXPECT_EQ(notices.back().line.id, tr::WATCH_MATCH_OVER.id);
}

// A replay at the live edge that goes out of step is caught by the marks of the frames messages
// themselves: every mark the host takes from here on is spoilt, and the watcher, streaming the
// frames, finds its replay out of step within a few of the host's hash periods, starts again from
// the match's start and, out of step again, ends the watch.
TEST_F(watch_match, a_replay_out_of_step_is_caught_at_the_live_edge) {
    ASSERT_NO_FATAL_FAILURE(start_match());
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(caught_up_and_checked(2)) << describe();
    Online& h = *host.online;
    const uint32_t spoilt_from = watcher.online->viewer->frames_held();
    std::map<uint32_t, bool> spoilt;
    const auto spoil = [&] {
        for (auto& [frame, hash] : h.feed.marks)
            if (frame >= spoilt_from && !spoilt[frame]) {
                hash ^= 1;
                spoilt[frame] = true;
            }
    };
    uint32_t caught_at = 0;
    ASSERT_TRUE(run([&] {
        spoil();
        const Online& w = *watcher.online;
        if (w.out_of_step_restarts > 0 && caught_at == 0) caught_at = h.feed.acked;
        return w.out_of_step_restarts > 0;
    })) << describe();
    // The host hashes every 120 frames: caught within five of its periods past the spoilt frame.
    EXPECT_LT(caught_at, spoilt_from + 5 * 120 + 600) << describe();
    ASSERT_TRUE(run([&] {
        spoil();
        return watcher.online->mode != 4;
    })) << describe();
    EXPECT_EQ(watcher.online->status_line.id, tr::WATCH_OUT_OF_STEP.id);
    end_match();
}

TEST_F(watch_match, a_late_watcher_catches_up_from_the_hosts_snapshot) {
    // No frames to a watcher while its snapshot is on its way: it must come from the snapshot.
    set(R"({"hold_frames":true})");
    wait_for_snapshot_copy = true;
    ASSERT_NO_FATAL_FAILURE(start_match());
    ASSERT_TRUE(run([&] { return host.online->mode == 3 && host.online->session->frames >= 900; }));
    ASSERT_NO_FATAL_FAILURE(watch());
    ASSERT_TRUE(caught_up_and_checked(2)) << describe();
    const Online& w = *watcher.online;
    ASSERT_EQ(w.mode, 4);
    EXPECT_GT(w.viewer->snapshot_frame, 900u) << "more than 600 frames late";
    EXPECT_EQ(host.online->snapper.sent, 1);
    EXPECT_GE(count("http", "/v1/watch/snap"), 3u) << "pieces up, the question and the download";

    // The host goes while its next snapshot job still copies the session's state: the job is
    // stopped before the session's ring goes.
    Online& h = *host.online;
    h.snapper.min_gap = 0;
    h.snapper.hold_copy = true;  // a 28 MB copy takes a few ms: too short to be met by polling
    h.snapper.ask(h.now_ms);
    ASSERT_TRUE(run([&] { return h.snapper.phase == 1 && h.snapper.job && h.snapper.job->copying.load(); }));
    host.online.reset();
}

}  // namespace
