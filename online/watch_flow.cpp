// The watcher: a watch code is asked after at the lobby every few seconds; the match it names is
// loaded from its start and replayed from the players' confirmed inputs (asked for, or pushed on
// the live stream), caught up by fast replay or from the host's snapshot, and followed into the
// players' next match. Also the check of a watched match's start, the replay's step, and the
// queries the watching screens make.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "localisation/lookup.h"
#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/pages/online_checks.h"
#include "online/text_cleaning.h"

namespace {

constexpr double lobby_gone_ms = 20000;
constexpr double none_started_ms = 120000;
constexpr double over_wait_ms = 45000;
constexpr double snapshot_patience_ms = 90000;
constexpr uint32_t snapshot_worth = 600;  // frames ahead of the replay that make a snapshot worth it

int32_t watcher_count(const qznet::json::Value& value) { return int32_t(std::clamp(value.number, 0.0, 10000000.0)); }

tr::line with_code(tr::text id, const std::string& code) { return tr::line(id, {{"code", tr::line::from_text(code)}}); }

bool json_true(const qznet::json::Value& value) { return value.kind == 1 && value.boolean; }

qznet::watch::Viewer::Options viewer_options() {
    qznet::watch::Viewer::Options options;
    options.least_lead = 1500.0;
    options.most_lead = 8000.0;
    options.catch_up_lead = 8000.0;
    options.idle_poll = 1000.0;
    options.most_poll = 10000.0;
    options.frame_ms = double(17.384f);
    options.budget_ms = 8.0;
    options.burst_frames = 600;
    return options;
}

void snapshot_download(std::shared_ptr<Online::SnapGet> get, std::string url, qznet::StateBounds bounds) {
    std::thread([get = std::move(get), url = std::move(url), bounds] {
        qznet::http::Result answer = qznet::http::request("GET", url, "", 60000, 16781312);
        get->status = answer.status;
        get->size = answer.body.size();
        if (answer.status == 200) {
            const auto* data = reinterpret_cast<const uint8_t*>(answer.body.data());
            get->ok =
                qznet::watch::read_snapshot(data, data + answer.body.size(), get->snapshot, bounds.min, bounds.max);
        }
        get->done.exchange(true);
    }).detach();
}

}  // namespace

bool read_match_id(const qznet::json::Value& value, uint64_t& out) {
    if (value.kind != 3 || !is_hex_text(value.text, 16)) return false;
    out = std::strtoull(value.text.c_str(), nullptr, 16);
    return true;
}

bool Online::watch_by_code(const OnlineSettings& from, const std::string& typed, tr::line& error) {
    const std::string code = clean_room_code(typed);
    if (code.size() != 6) {
        error = tr::line(tr::WATCH_CODE_BAD);
        return false;
    }
    if (game_id.empty()) {
        error = tr::line(tr::ONLINE_NOT_READY);
        return false;
    }
    start_afresh(from);
    random_mode = false;
    last_activity = 6;
    watch_again = code;
    lobby_url = lobby_address(from);
    if (lobby_url.empty()) {
        error = tr::line(tr::NO_LOBBY);
        return false;
    }
    if (lobby_url.rfind("https://", 0) != 0 && !is_local_lobby(lobby_url)) {
        error = tr::line(tr::LOBBY_NOT_HTTPS);
        return false;
    }
    watch_begin(code);
    return true;
}

void Online::watch_begin(const std::string& code) {
    if (mode != 0 || session) stop_activity(false, 0);
    watch_code = code;
    watcher_id = hex64(qznet::watch::new_watch_id());
    next_seen_ms = -1e18;
    followed_match = lobby_match = 0;
    watch_live = true;
    watch_caught_up = watch_random = no_more_match = no_snapshot = false;
    watch_watchers = out_of_step_restarts = 0;
    done_since_ms = 0;
    room_check_frame = 0;
    room_check_since = 0;
    played_seen = 0;
    played_since = last_answer_ms = watch_started_ms = now_ms;
    // In a Zavid 2 room the watch follows the pair at the table now.
    if (room2) {
        room2->watch_started_ms = now_ms;
        room2->watched_pair = room2->pair_serial;
    }
    watch_game.clear();
    watch_terms.clear();
    watch_content.clear();
    watch_build.clear();
    watch_names[0].clear();
    watch_names[1].clear();
    watch_countries[0].clear();
    watch_countries[1].clear();
    watch_snap = false;
    catch_up_ms = -1;
    catch_up_frame = 0;
    sound_held_passes = 0;
    watch_ws_refused = false;
    next_stream_ms = 0;
    scene_now = qz3net::SceneWatch{};
    mode = 4;
    is_host = false;
    lobby_active = false;
    online_log("watching " + watch_code_text());
}

bool Online::watch_start(const qznet::watch::Start& start, tr::line& error) {
    const qznet::watch::Header& header = start.header;
    if (header.game != game_id) {
        error = tr::line(header.game == "qz3tm" ? tr::WATCH_IS_TROUPE_MATCH : tr::WATCH_IS_REVISION_D);
        return false;
    }
    if (header.content != hex64(content_hash)) {
        error = tr::line(tr::WATCH_OTHER_ROM);
        return false;
    }
    if (!log_terms(header.terms, "")) {
        error = tr::line(tr::WATCH_OTHER_VERSION, {{"version", tr::line::from_text(clean_player_name(header.build))}});
        return false;
    }
    watch_game = header.game;
    watch_terms = header.terms;
    watch_content = header.content;
    watch_build = header.build;
    watch_names[0] = header.p1;
    watch_names[1] = header.p2;
    watch_countries[0] = header.c1;
    watch_countries[1] = header.c2;
    watch_snap = header.snap;
    scene_now = qz3net::SceneWatch{};
    adapter.sound_to_queue = true;
    if (adapter.wait_idle) adapter.wait_idle();
    const bool ok = viewer->load_start(start);
    if (ok) {
        online_log("watching " + clean_player_name(header.p1) + " vs " + clean_player_name(header.p2) + " (" +
                   header.terms + ")");
    } else {
        error = tr::line(tr::WATCH_START_BAD);
    }
    return ok;
}

void Online::viewer_drop() {
    viewer.reset();
    frames_fetch.reset();
    snap_query.reset();
    snap_get.reset();
}

void Online::watch_over(const tr::line& why) {
    if (room2) {
        // Watching the table is one thing the member does in the room: only it stops.
        online_log("watching " + watch_code_text() + ": " + why.english() + " (still in the room's line)");
        stop_activity(false, 0);
        if (room2) room2->watch_not_before = now_ms + 1000;
        return;
    }
    LastMatch record;
    record.valid = 1;
    record.reason = why;
    record.seconds = int32_t((now_ms - watch_started_ms) / 1000.0);
    if (viewer) {
        record.matches_won[0] = viewer->scores[0];
        record.matches_won[1] = viewer->scores[1];
    }
    record.country[0] = country_or_empty(watch_countries[0]);
    record.country[1] = country_or_empty(watch_countries[1]);
    record.watched = 1;
    record.watched_names[0] = side_name(0);
    record.watched_names[1] = side_name(1);
    record.watched_terms = watch_code;
    online_log("watching " + watch_code_text() + ": " + why.english());
    stop();
    last_match = record;
    notices.push_back({1, why});
}

void Online::watch_failed(const tr::line& why) {
    online_log("watching " + watch_code_text() + ": " + why.english());
    if (room2) {
        stop_activity(false, 0);
        if (room2) room2->watch_not_before = now_ms + 5000;
        return;
    }
    const std::string code = watch_code;
    stop();
    status_line = why;
    status_kind = 0;
    last_activity = 6;
    watch_again = code;
    notices.push_back({2, why});
}

void Online::watch_poll() {
    const double now = now_ms;

    // 1. The presence answer.
    if (seen_fetch && seen_fetch->done.load()) {
        const std::shared_ptr<Fetch> answer = std::move(seen_fetch);
        seen_fetch.reset();
        qznet::json::Value reply;
        const bool is_json = parse_json_reply(answer->body.data(), answer->body.size(), reply);
        const std::string error = reply["error"].str();
        const int32_t status = answer->status;
        if (status == 0) {
            if (now - last_answer_ms > lobby_gone_ms) return watch_failed(tr::line(tr::WATCH_LOBBY_GONE));
        } else if (status >= 400 && is_json && status == 503 && error == "off") {
            return watch_failed(tr::line(tr::WATCH_OFF));
        } else if (status == 404 && is_json && error == "bad") {
            return watch_failed(tr::line(tr::WATCH_OFF));
        } else if (status == 429 && is_json && error == "full") {
            return watch_failed(tr::line(tr::WATCH_FULL));
        } else if (status == 429 && is_json && error == "busy") {
            return watch_failed(tr::line(tr::WATCH_BUSY));
        } else if (status == 404 && followed_match == 0) {
            return watch_failed(with_code(tr::WATCH_NOTHING, watch_code_text()));
        } else {
            last_answer_ms = now;
            if (status == 200 && is_json) {
                watch_live = reply["live"].kind == 1 ? reply["live"].boolean : true;
                if (reply["poll_ms"].kind == 2 && viewer)
                    viewer->options.idle_poll = std::clamp(reply["poll_ms"].number, 500.0, 10000.0);
                if (!watch_live) stream_stop();
                watch_watchers = watcher_count(reply["watchers"]);
                watch_random = json_true(reply["random"]);
                read_match_id(reply["match"], lobby_match);
            }
        }
    }

    // 2. The presence request.
    if (!seen_fetch && now >= next_seen_ms) {
        next_seen_ms = now + (viewer && !watch_done() ? 15000 : 2000);
        seen_fetch = fetch("POST", lobby_url + "/v1/watch/seen?w=" + watch_code + "&s=" + watcher_id, "", 5000, 4096);
    }

    // 3. to 5. Which match is followed.
    bool switch_now = false;
    if (viewer) {
        if (viewer->frames_held() != frames_held) {
            frames_held = viewer->frames_held();
            frames_held_since = now;
        }
        if (lobby_match != 0 && lobby_match != followed_match) {
            const double quiet = now - frames_held_since;
            const std::string next = "watching " + watch_code_text() + ": their next match";
            if (watch_done()) {
                online_log(next);
                switch_now = true;
            } else if (no_more_match) {
                if (quiet > 1000 + viewer->lead) {
                    online_log(next + " (the lobby has no more of the last)");
                    switch_now = true;
                }
            } else if (quiet > 3000 && quiet > 1000 + viewer->lead) {
                online_log(next + " (no more frames of the last)");
                switch_now = true;
            }
        }
    } else if (lobby_match != 0 && lobby_match != followed_match) {
        switch_now = true;
    }
    if (switch_now) {
        followed_match = lobby_match;
        stream_stop();
        viewer_drop();
        viewer = std::make_unique<qznet::watch::Viewer>(adapter, viewer_options());
        viewer->hold = [this](bool on) { adapter.sound_to_queue = on || !watch_caught_up; };
        snap_state = 0;
        watch_caught_up = no_more_match = false;
        snap_frame = -1;
        catch_up_ms = -1;
        catch_up_frame = 0;
        sound_held_passes = 0;
        frames_held = 0;
        done_since_ms = 0;
        frames_held_since = viewer_made_ms = now;
    }

    // 6. Watching the room's table: a replay that stands still is let go, and the table's next
    // pair is followed from its start.
    if (room2 && room_watch_step(now)) return;

    // 7. The viewer's state.
    if (viewer) {
        const int32_t state = viewer->state;
        if (state == 6) {
            if (viewer->snapshot_frame != 0) no_snapshot = true;
            if (out_of_step_restarts++ == 0) {
                online_log("watching: " + viewer->text + " From the start again");
                stream_stop();
                viewer_drop();
                followed_match = 0;
            } else {
                return watch_failed(tr::line(tr::WATCH_OUT_OF_STEP));
            }
        } else if (state == 7) {
            return watch_failed(tr::line::from_text(viewer->text));
        } else if (state <= 1 && !no_more_match && now - viewer_made_ms > none_started_ms) {
            return watch_failed(with_code(tr::WATCH_NONE_STARTED, watch_code_text()));
        } else if (watch_done()) {
            if (done_since_ms == 0) done_since_ms = now;
            if (now - done_since_ms > over_wait_ms) return watch_over(tr::line(tr::WATCH_MATCH_OVER));
        } else {
            // Frames came again after a pause: the 45 s count from a later silence.
            done_since_ms = 0;
        }
    }

    // 8. The snapshot.
    snap_poll();

    // 9. The match's start and frames.
    if (mode == 4 && viewer) {
        if (snap_state != 1 && snap_state != 2) {
            stream_poll();
            if (mode != 4) return;
        }
        if (!viewer) return;
        if (frames_fetch && frames_fetch->done.load()) {
            const std::shared_ptr<Fetch> answer = std::move(frames_fetch);
            frames_fetch.reset();
            if (answer->status != 0) last_answer_ms = now;
            if (answer->status == 404 && !no_more_match) {
                qznet::json::Value reply;
                if (parse_json_reply(answer->body.data(), answer->body.size(), reply) &&
                    reply["error"].str() == "no_match") {
                    no_more_match = true;
                    online_log("watching " + watch_code_text() + ": the lobby has no more of this match");
                }
            }
            const auto* data = reinterpret_cast<const uint8_t*>(answer->body.data());
            const uint8_t* end = data + answer->body.size();
            if (asked_for == "start" && answer->status == 200) {
                qznet::watch::Start start;
                if (qznet::watch::read_start(data, end, start)) {
                    tr::line error;
                    if (!watch_start(start, error)) return watch_failed(error);
                }
            } else if (asked_for == "frames" && answer->status == 200) {
                qznet::watch::WatchFrames frames;
                if (qznet::watch::read_frames(data, end, frames)) {
                    viewer->take_frames(frames, now);
                    watch_watchers = int32_t(std::min<uint32_t>(frames.watchers, 10000000));
                }
            }
            viewer->reply_handled(now);
        }
        if (!frames_fetch && !no_more_match) {
            const std::string next = viewer->next_request(now);
            if (!next.empty() && !(next == "frames" && (snap_state == 1 || snap_state == 2))) {
                viewer->asked(now);
                asked_for = next;
                const std::string match = "?w=" + watch_code + "&m=" + hex64(followed_match);
                if (next == "start") {
                    frames_fetch = fetch("GET", lobby_url + "/v1/watch/start" + match, "", 10000, 4202496);
                } else {
                    frames_fetch =
                        fetch("GET",
                              lobby_url + "/v1/watch/frames" + match + "&from=" + std::to_string(viewer->frames_held()),
                              "", 3000, 65536);
                }
            }
        }
        if (watch_caught_up && now - watch_stats_ms >= 10000) {
            watch_stats_ms = now;
            char line[200];
            std::snprintf(line, sizeof line,
                          "watching: frame %u of the lobby's %u, %.1f s behind, %u of the players' hashes matched, "
                          "%d watching, %llu frames run unseen",
                          viewer->played, viewer->lobby_frames, viewer->lag(), viewer->matched, watch_watchers,
                          static_cast<unsigned long long>(viewer->unseen));
            online_log(line);
        }
        return;
    }

    // 10. No match followed yet.
    if (mode == 4 && !viewer) {
        if (adapter.set_sound_hold) adapter.set_sound_hold(false);
        if (!room2 && now - watch_started_ms > none_started_ms)
            return watch_failed(with_code(tr::WATCH_NONE_STARTED, watch_code_text()));
    }
}

bool Online::room_watch_step(double now) {
    const std::string& phase = room2->phase;
    const bool plays = phase == "PLAYING";
    if (viewer) {
        if (viewer->played != played_seen) {
            played_seen = viewer->played;
            played_since = now;
        }
        std::string reason;
        const bool over = watch_done();
        if (watch_caught_up && now - played_since > 6000)
            reason = ": no frame for 6 s: let go";
        else if (phase == "CONNECTING" && over)
            reason = ": the next pair connecting: the last match let go";
        if (!reason.empty()) {
            online_log("watching " + watch_code_text() + reason);
            const bool again = watch_caught_up && plays && !over;
            stream_stop();
            viewer_drop();
            watch_caught_up = false;
            followed_match = again ? 0 : lobby_match;
            adapter.sound_to_queue = true;
        }
    }
    if (watch_caught_up || !plays) {
        room_check_frame = viewer ? viewer->played : 0;
        room_check_since = now;
        return false;
    }
    const uint32_t played = viewer ? viewer->played : 0;
    if (played != room_check_frame || room_check_since == 0) {
        room_check_frame = played;
        room_check_since = now;
        return false;
    }
    if (now - room_check_since <= 30000) return false;
    const std::string details = viewer ? "at frame " + std::to_string(viewer->played) + " of the lobby's " +
                                             std::to_string(viewer->lobby_frames)
                                       : std::string("no match had");
    online_log("watching " + watch_code_text() + ": no frame caught up in 30 s (" + details + "): let go");
    room2->watch_table = false;
    stop_activity(false, 0);
    notices.push_back({7, tr::line(tr::ROOM2_WATCH_FAILED)});
    return true;
}

void Online::snap_poll() {
    if (!viewer || snap_state == 3) return;
    const int32_t vstate = viewer->state;
    if (vstate == 0 || vstate == 5 || vstate == 6 || vstate == 7) return;
    const double now = now_ms;
    const std::string path = "/v1/watch/snap?w=" + watch_code + "&m=" + hex64(followed_match);
    auto download = [&](int32_t frame) {
        snap_state = 2;
        snap_get = std::make_shared<SnapGet>();
        snapshot_download(snap_get, lobby_url + path + "&f=" + std::to_string(frame), adapter.state_bounds());
    };
    auto settle = [&](const std::string& note) {
        snap_state = 3;
        online_log("watching: " + note + ": the match from its start");
    };

    if (snap_state == 0) {
        if (no_snapshot || !watch_snap) {
            snap_state = 3;
            return;
        }
        snap_state = 1;
        snap_asked_ms = now;
        snap_query = fetch("GET", lobby_url + path, "", 5000, 4096);
    }
    if (snap_state == 4 && !snap_query && now >= snap_again_ms)
        snap_query = fetch("GET", lobby_url + path, "", 5000, 4096);

    if ((snap_state == 1 || snap_state == 4) && snap_query && snap_query->done.load()) {
        const std::shared_ptr<Fetch> answer = std::move(snap_query);
        snap_query.reset();
        qznet::json::Value reply;
        if (answer->status != 200 || !parse_json_reply(answer->body.data(), answer->body.size(), reply))
            return settle("no snapshot (the lobby has none)");
        const qznet::json::Value& at = reply["frame"];
        const int32_t frame = at.kind == 2 ? int32_t(std::clamp(at.number, -1.0, 1000000000.0)) : -1;
        const uint32_t played = viewer->played;
        const bool worth = frame >= 0 && int64_t(played) + snapshot_worth < frame;
        const qznet::json::Value& pending = reply["pending"];
        if (pending.kind != 1) {
            if (worth) return download(frame);
            return settle("no snapshot needed");
        }
        if (!pending.boolean) {
            if (worth) return download(frame);
            return settle("no snapshot needed");
        }
        if (!watch_caught_up && now - snap_asked_ms < snapshot_patience_ms) {
            snap_frame = frame;
            snap_state = 4;
            snap_again_ms = now + 1000;
            return;
        }
        if (snap_frame >= 0 && int64_t(played) + snapshot_worth < snap_frame) return download(snap_frame);
        return settle("caught up from the start before the snapshot came");
    }

    if (snap_state == 2 && snap_get && snap_get->done.load()) {
        const std::shared_ptr<SnapGet> got = std::move(snap_get);
        snap_get.reset();
        snap_state = 3;
        if (!got->ok) {
            online_log("watching: the snapshot couldn't be had (" + std::to_string(got->status) +
                       "): the match from its start");
            return;
        }
        if (watch_caught_up) {
            online_log("watching: caught up from the start before the snapshot came");
            return;
        }
        const uint32_t before = viewer->played;
        if (viewer->load_snapshot(got->snapshot)) {
            char line[220];
            std::snprintf(line, sizeof line,
                          "watching: from the host's snapshot at frame %u (%.2f MB, %.1f s after asking): the match "
                          "from there, not from its start (this one was at frame %u)",
                          got->snapshot.frame, double(got->size) / 1000000.0, (now - snap_asked_ms) / 1000.0, before);
            online_log(line);
            stream_stop();
            next_stream_ms = 0;
        } else {
            online_log("watching: the host's snapshot wasn't taken (" + viewer->text + "): the match from its start");
        }
    }
}

bool Online::watch_step(uint16_t input) {
    // Start on the frame's input answers a ready check of the room while its table is watched.
    const bool start_pressed = (input & 0x100) && !(watch_last_input & 0x100);
    watch_last_input = input;
    if (start_pressed && room2_ready_seconds() >= 0) room2_ready();
    if (!viewer) return false;
    qznet::watch::Viewer& v = *viewer;
    v.clock = now_ms;
    const bool fast = v.state == 2;
    if (!(watch_caught_up && !fast) && adapter.sound_queue_length) {
        const size_t allowed = int64_t(v.frames_held()) - int64_t(v.played) > 600 ? 120 : 0;
        const auto start = std::chrono::steady_clock::now();
        while (adapter.sound_queue_length() > allowed &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(30))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (adapter.sound_queue_length() > allowed) {
            ++sound_held_passes;
            return false;
        }
    }
    if (adapter.set_sound_hold) adapter.set_sound_hold(false);
    if (!watch_caught_up && catch_up_ms < 0) {
        catch_up_ms = now_ms;
        catch_up_frame = v.played;
    }
    bool shown = false;
    const int stepped = v.play(&shown, watch_caught_up && !fast ? 10.0 : 40.0);
    if (stepped > 0) scene_now.update(*board);
    if (!shown) return false;
    if (!watch_caught_up) {
        watch_caught_up = true;
        if (catch_up_ms >= 0) {
            const double seconds = (now_ms - catch_up_ms) / 1000.0;
            const uint32_t frames = v.played - std::min(v.played, catch_up_frame);
            char line[200];
            std::snprintf(line, sizeof line,
                          "watching: caught up %u frames in %.1f s (%.0f a second), %d passes held for the sound",
                          frames, seconds, double(frames) / std::max(seconds, 0.001), sound_held_passes);
            online_log(line);
            catch_up_ms = -1;
        }
        adapter.sound_to_queue = false;
        notices.push_back({4, tr::line(tr::WATCHING_P1_VS_P2, {{"p1", tr::line::from_text(side_name(0))},
                                                               {"p2", tr::line::from_text(side_name(1))}})});
    }
    return true;
}

// --- the watching queries ---------------------------------------------------------------------

bool Online::watch_done() const {
    if (!viewer) return false;
    const bool stalled = frames_held > 0 && now_ms - frames_held_since > 1000 + viewer->lead;
    return viewer->state == 5 || stalled;
}

bool Online::watch_catching_up() const {
    return viewer && viewer->state == 2 && viewer->lobby_frames != 0 && !watch_done();
}

int32_t Online::watch_stage() const {
    if (!viewer) return 0;
    if (viewer->state <= 1) return 1;
    return 2 + (watch_caught_up ? 1 : 0);
}

int32_t Online::watch_frames_behind() const {
    if (!viewer || viewer->played >= viewer->lobby_frames) return 0;
    return int32_t(viewer->lobby_frames - viewer->played);
}

int32_t Online::watch_catch_up_percent() const {
    if (!viewer || viewer->lobby_frames == 0) return 0;
    return int32_t(std::min(100.0, double(viewer->played) * 100.0 / double(viewer->lobby_frames)));
}

int32_t Online::watchers() const {
    if (mode == 4) return watch_watchers;
    if (mode != 3 || watch_code.empty()) return -1;
    if (is_host) return feed.on && !feed.gave_up ? feed.watchers : -1;
    return std::max(guest_watchers, 0);
}

std::string Online::status_word() const {
    if (mode != 4) return "";
    if (!viewer) {
        if (followed_match != 0 || lobby_match != 0) return tr::str(tr::WATCH_GETTING);
        return with_code(tr::WATCH_LOOKING, watch_code_text()).text();
    }
    const int32_t state = viewer->state;
    if (state == 5 || (no_more_match && now_ms - frames_held_since > 1000 + viewer->lead))
        return tr::str(tr::WATCH_BETWEEN);
    if (state == 4) return tr::str(tr::WATCH_BUFFERING);
    if (state == 0 || state == 1) return tr::str(tr::WATCH_STARTING);
    if (state == 2) {
        const uint32_t received = viewer->frames_held();
        if (received == 0) return tr::str(tr::WATCH_STARTING);
        const int pct = int(std::min(100.0, double(viewer->played) * 100.0 / double(received)));
        return tr::line(tr::WATCH_CATCHING_UP, {{"pct", tr::line::from_text(std::to_string(pct))}}).text();
    }
    return tr::str(tr::WATCH_ON);
}
