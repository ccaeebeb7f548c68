// Starting and ending a match session: the identity and options every session gets, the test
// links the environment can put under it, what a match's beginning resets, how its end is
// recorded, and how any activity is stopped.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "net/host_settings.h"
#include "net/http.h"
#include "net/json.h"
#include "net/link_clock.h"
#include "net/test_links.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

// Process-wide test state, main thread only. Only the first session of a run is spoiled by
// QZ3_TEST_DESYNC_AT; QZ3_TEST_NET_DROP's third number says how many sessions get a drop.
int desync_test_count = 0;
int drop_test_budget = -1;

// A lobby answer that came after the stop: closes the room or leaves the queue it opened.
void delayed_leave(std::shared_ptr<Online::Job> job, std::string lobby, std::string body) {
    for (int i = 0; i < 400 && !job->done.load() && !online_quitting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!job->done.load() || job->status != 200) return;
    qznet::json::Value reply;
    if (!parse_json_reply(job->body.data(), job->body.size(), reply)) return;
    const std::string code = reply["code"].str(), key = reply["key"].str(), ticket = reply["ticket"].str();
    if (!code.empty() && !key.empty()) {
        qznet::http::request("POST", lobby + "/v1/close",
                             "{\"code\":" + qznet::json::quote(code) + ",\"key\":" + qznet::json::quote(key) + "}",
                             5000, 65536);
    } else if (!ticket.empty() && !body.empty()) {
        body.pop_back();
        qznet::http::request("POST", lobby + "/v1/random/leave",
                             body + ",\"ticket\":" + qznet::json::quote(ticket) + "}", 5000, 65536);
    }
}

}  // namespace

qznet::Session::Options Online::session_options(const OnlineSettings& from) const {
    qznet::Session::Options options;
    options.input_delay = from.delay < 0 ? 2 : std::min(from.delay, 10);
    options.max_rollback = 7;
    options.hash_interval = 120;
    options.frame_ms = 1000.0 / 57.52416;
    options.interrupted_ms = 1000.0;
    options.lost_ms = 8000.0;
    options.give_up_ms = 15000.0;
    options.max_settings = 0x400000;
    options.hold_threshold_on = true;
    options.session_id = lobby_token;
    options.hold_threshold = 2.5;
    return options;
}

void Online::connect_session(bool host) {
    if (adapter.wait_idle) adapter.wait_idle();

    desync_test();

    qznet::Session::Options options = session_options(settings);
    if (room2) {
        // A table's holder connects at once; the challenger may wait on the holder's game ending.
        const std::string& side = room2->holder_side;
        const bool holder = side.size() == 1 && side == (host ? "a" : "b");
        options.give_up_ms = holder ? 25000.0 : 50000.0;
        room2_op("connecting", ",\"n\":" + std::to_string(room2->match), false, room2->match);
    }
    snapper.reset();
    std::vector<uint8_t> blob = host ? qz3net::host_settings(adapter) : std::vector<uint8_t>();
    const qznet::Session::Config identity{game_id, match_terms, content_hash, player_name, player_tag};
    qznet::Link* link = test_links(room_link.get());
    session = std::make_unique<qznet::Session>(link, adapter, identity, options, host, std::move(blob));
    session->log = online_log;
    adapter.prepare_state_buffers(session->ring.size());
}

void Online::desync_test() {
    const char* desync = std::getenv("QZ3_TEST_DESYNC_AT");
    adapter.test_desync_frame = 0;
    if (desync && *desync && desync_test_count++ == 0) {
        adapter.test_desync_frame = uint32_t(std::max(1, std::atoi(desync)));
        online_log("(test) this session's desync check out of step from frame " +
                   std::to_string(adapter.test_desync_frame));
    }
}

qznet::Link* Online::test_links(qznet::Link* link) {
    end_session();
    drop_link.reset();
    test_link = qznet::LagLink::from_env(link);
    if (test_link) {
        online_log(static_cast<qznet::LagLink*>(test_link.get())->describe());
        link = test_link.get();
    }

    const char* drop = std::getenv("QZ3_TEST_NET_DROP");
    if (drop && *drop) {
        double start = 0, length = 0, count = 1;
        std::sscanf(drop, "%lf,%lf,%lf", &start, &length, &count);
        if (drop_test_budget < 0) drop_test_budget = int(count);
        if (drop_test_budget > 0 && length > 0) {
            --drop_test_budget;
            const double from = qznet::link_clock_ms() + start * 1000.0;
            drop_link = std::make_unique<DropLink>(link, from, from + length * 1000.0);
            online_log("(test) this session's packets dropped from " + std::to_string(int64_t(start)) + " s for " +
                       std::to_string(int64_t(length)) + " s, each way");
            return drop_link.get();
        }
    }
    return link;
}

void Online::end_session() {
    // A snapshot job reads the session's state ring: it stops before the session goes.
    snapper.reset();
    pieces_drop();
    if (session) adapter.keep_state_buffers(session->ring);
    session.reset();
}

void Online::match_begins(const std::string& peer) {
    mode = 3;
    stats_time = match_began_ms = now_ms;
    for (uint64_t& count : stats_counts) count = 0;
    stats_worst = 0;
    for (double& time : stats_times) time = 0;

    if (lobby_active && room_link) {
        online_log(std::string("connected ") + (room_link->settled_on_relay() ? "through a relay" : "directly") + ", " +
                   short_address(room_link->path_text()) + ": " + room_link->describe(short_address));
    }
    if (lobby_active) {
        if (is_host && persist) {
            persist_hold_ms = now_ms;
        } else {
            close_room();
        }
    }

    notices.push_back({0, tr::line(tr::PLAYING_PRESS_START, {{"name", tr::line::from_text(peer)}})});
    const tr::line terms = terms_line();
    notices.push_back({3, terms});
    online_log("this match: " + terms.english());

    scene_now = qz3net::SceneWatch{};
    advisor = qznet::DelayAdvisor{};
    scene_seen = scene_seen_frame = 0;
    both_seen = false;
    in_game_bits = 0;
    latched_after_both = 3;
    last_latched = 0;
    start_log_marks[0] = start_log_marks[1] = -1;
    start_log_flags = 0;
    left_input[0] = left_input[1] = -1;
    select_left_frame = -1;
    select_byte = -1;
    for (int side = 0; side < 2; ++side) {
        start_seen[side] = false;
        start_scan[side] = 0;
        out_position[side] = -1;
        pressed_since_out[side] = false;
        seen_at[side] = 0;
    }
    survivors_bits = 0;
    random_retries = 0;
    scene_confirmed = qz3net::SceneWatch{};
    confirmed_seen = 0;
    both_confirmed = false;
    match_result = -1;
    scoring = draw_seen = false;
    alone_count = 0;
    current_pick = last_pick = kept_pick = Pick{};
    pick_state = 0;
    recording = keeping = false;
    frame_done_installed = false;
    for (FrameRecord& record : frame_ring) record.frame = 0xFFFFFFFFu;
    join_failure.clear();
    lobby_ticket.clear();
    guest_watchers = -1;
    next_watchers_ms = now_ms + 3000;
    hold_fetch.reset();
    next_hold_ms = decided_ms = make_way_ms = decided_sent_ms = 0;
    if (is_host && !watch_key.empty()) watch_offer();
}

void Online::log_match_end(const tr::line& reason, bool lost) {
    LastMatch record;
    record.valid = 1;
    record.was_host = is_host;
    record.via_lobby = lobby_active;
    record.lost = lost;
    record.random = random_mode;
    record.relayed = room_link && room_link->settled_on_relay();
    record.reason = reason;
    record.opponent = peer_name();
    if (lobby_active) {
        record.room_code = room_code;
    } else {
        record.address = join_address;
    }
    record.seconds = int32_t((now_ms - match_began_ms) / 1000.0);
    record.ping_ms = session ? int32_t(session->rtt + 0.5) : 0;
    record.matches_won[0] = scene_now.wins[0];
    record.matches_won[1] = scene_now.wins[1];
    record.country[is_host ? 0 : 1] = own_country;
    record.country[is_host ? 1 : 0] = opponent_country;
    last_match = record;
    std::fprintf(stderr, "online: the match with %s ended after %d s: %s\n", record.opponent.c_str(), record.seconds,
                 reason.english().c_str());
    watch_push_last();
}

void Online::stop_activity(bool quiet, unsigned char reason) {
    if (adapter.set_sound_hold) adapter.set_sound_hold(false);
    listed_as.clear();
    if (room_link && mode != 3 && lobby_phase == 6)
        online_log("stopped while connecting: " + room_link->describe(short_address));

    if (lobby_active) {
        if (lobby_phase == 5 && !lobby_ticket.empty()) {
            farewell(lobby_url + "/v1/random/leave", listing_body(",\"ticket\":" + qznet::json::quote(lobby_ticket)));
            lobby_ticket.clear();
        }
        // A reply still in flight, or one that came but was not taken yet: either may hold a
        // ticket or a room the lobby would otherwise keep for a player who has gone.
        if (lobby_job && (lobby_phase == 2 || lobby_phase == 5)) {
            farewell_count(1);
            std::thread([job = lobby_job, url = lobby_url, body = listing_body("")] {
                delayed_leave(job, url, body);
                farewell_count(-1);
            }).detach();
        }
    }

    if (session) {
        if (mode == 3 && !quiet) log_match_end(tr::line(tr::NET_YOU_LEFT), false);
        if (session->phase != 2) session->leave(reason);
    }
    close_room();

    if (mode == 4) online_log("stopped watching " + watch_code_text());
    stream_stop();
    viewer_drop();
    seen_fetch.reset();
    feed_drop();
    watch_ws_refused = false;

    // Sockets go on threads of their own: closing one joins its threads.
    room_ws_drop();
    ws_early_closes = 0;
    ws_retry_ms = 0;
    peek_fetch.reset();
    hold_fetch.reset();
    decided_ms = make_way_ms = decided_sent_ms = 0;
    watch_code.clear();
    watch_key.clear();
    guest_watchers = -1;
    persist = false;
    line_position = line_total = 0;
    adapter.sound_to_queue = false;

    end_session();
    drop_link.reset();
    test_link.reset();
    udp_link.reset();
    // A Zavid 2 member keeps one gathered link for as long as it stays in the room: the one the
    // table's session used goes back to the record.
    if (room2) {
        if (room_link) {
            room_link->forget_peer();
            room2->link = std::move(room_link);
        }
        room2->at_table = false;
    }
    room_link.reset();
    lobby_job.reset();
    mode = 0;
    lobby_phase = 0;
    lobby_active = false;
    ping_check = false;
}

void Online::stop() {
    ++activity_generation;
    stop_activity(false, 0);
    if (room2) room2_leave(false);
}

void Online::search_again(const tr::line& why) {
    close_room();
    end_session();
    if (room_link) room_link->forget_peer();
    ping_check = false;
    is_host = false;
    mode = 2;
    opponent_name.clear();
    opponent_country.clear();
    room_code.clear();
    join_failure = why;
    random_search();
}

bool Online::next_notice(Notice& out) {
    if (notices.empty()) return false;
    out = notices.front();
    notices.pop_front();
    return true;
}
