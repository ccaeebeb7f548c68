// The online side's clock, once per pass of the main loop: the session's timers and events, the
// match's beginning and end, the ping limit of a random match, the periodic statistics lines,
// the rollback allowance and the automatic input delay. Nothing here waits.
#include <algorithm>
#include <cstdio>

#include "online/online.h"
#include "online/online_texts.h"

namespace {

tr::line with_name(tr::text id, const std::string& name) { return tr::line(id, {{"name", tr::line::from_text(name)}}); }

}  // namespace

void Online::update(double now) {
    now_ms = now;
    if (room2) room2_poll();
    if (mode == 4) {
        watch_poll();
        return;
    }
    if (peek_fetch) {
        peek_poll();
        return;
    }
    if (lobby_active && !(room2 && room2->at_table)) room_poll();
    if (!session) return;

    feed_poll();
    if (!session) return;
    session->poll(now);
    room_line_poll();
    if (!session) return;

    qznet::Session::Event event;
    bool ended = false;
    while (session && session->next_event(event)) {
        if (event.kind == 0) {
            const int limit = settings.max_ping;
            if (lobby_active && random_mode && limit > 0) {
                ping_check = true;
                ping_check_since = now;
                begin_text = event.text;
                online_log(std::string("connected ") +
                           (room_link && room_link->settled_on_relay() ? "through a relay" : "directly") +
                           ": the ping measured first (at most " + std::to_string(limit) + " ms)");
            } else {
                match_begins(event.text);
            }
        } else if (event.kind == 3) {
            ended = true;
            break;
        }
    }
    if (ended) {
        if (room2 && room2->at_table)
            room2_session_ended(event);
        else
            session_ended(event);
        return;
    }

    if (ping_check) {
        if (!session) return;
        // Ten seconds cap a slow measurement, but a ping not yet measured at all is no ping of 0 ms:
        // an opponent whose game is still starting sends nothing to measure yet.
        const bool due = session->phase == 1 && session->rtt_samples > 0 &&
                         (session->rtt_samples >= 30 || now - ping_check_since >= 10000.0);
        if (due) {
            ping_check = false;
            const int limit = settings.max_ping;
            const int ms = int(session->rtt + 0.5);
            const std::string name = peer_name();
            if (session->rtt > double(limit)) {
                online_log("the ping to " + name + " " + std::to_string(ms) + " ms, over the " + std::to_string(limit) +
                           " ms allowed (Online settings): searching again");
                session->leave(1);
                if (!room_code.empty()) refused_rooms.push_back({room_code, now});
                search_again(tr::line(tr::TOO_FAR_FOR_YOU, {{"name", tr::line::from_text(name)},
                                                            {"ms", tr::line::from_text(std::to_string(ms))},
                                                            {"limit", tr::line::from_text(std::to_string(limit))}}));
                return;
            }
            online_log("the ping to " + name + " " + std::to_string(ms) + " ms: within the " + std::to_string(limit) +
                       " ms allowed");
            match_begins(begin_text);
        }
    }

    if (mode != 3 || !session) return;
    match_statistics(now);

    session->allowance_out = uint8_t(std::clamp(advisor.rollback_allowance(*session), 0, 30));

    if (auto_delay) {
        const double frames = double(session->advanced);
        const double average = frames > 0 ? (session->save_ms + session->run_ms) / frames : 0;
        if (!delay_reported) advisor.slow = average > 7.0;
        if (scene_now.round_count != scene_seen) {
            scene_seen = scene_now.round_count;
            scene_seen_frame = int32_t(session->frames);
        }
        const bool between_rounds = scene_seen > 0 && int64_t(session->frames) - scene_seen_frame <= 89;
        const int32_t advice = advisor.advise(*session, now, between_rounds);
        if (advice >= 0 && advice != session->options.input_delay) {
            const int32_t old = session->options.input_delay;
            session->options.input_delay = std::min(advice, 15);
            online_log(
                (delay_reported ? "input delay " + std::to_string(old) + " to " : std::string("Auto input delay ")) +
                std::to_string(session->options.input_delay) + " (" + advisor.text + ")");
            delay_reported = true;
        } else if (advice >= 0 && !delay_reported) {
            online_log("Auto input delay " + std::to_string(advice) + " (" + advisor.text + ")");
            delay_reported = true;
        }
    }
}

void Online::match_statistics(double now) {
    if (now - stats_time < 10000.0) return;
    qznet::Session& s = *session;
    // The marks: rollbacks, frames run again, stalls for the other side, waits to keep in time,
    // waits in the select, then the adapter's four sound counters.
    const uint64_t counts[9] = {s.rollbacks,           s.rerun_frames,       s.holds_ahead,          s.holds_skew,
                                s.holds_waiting,       adapter.effects_late, adapter.guesses_unmade, adapter.music_held,
                                adapter.effects_behind};
    const double times[4] = {s.save_ms, s.run_ms, s.rerun_ms, s.hash_ms};
    if (stats_time > 0) {
        const uint64_t rollbacks = counts[0] - stats_counts[0];
        const uint64_t again = counts[1] - stats_counts[1];
        const int32_t delay = s.auto_delay_on ? std::max(s.options.input_delay, s.auto_delay) : s.options.input_delay;
        const bool relayed = room_link && room_link->settled_on_relay();
        std::string select_waits;
        if (s.holds_waiting > 0)
            select_waits =
                ", " + std::to_string(s.holds_waiting) + " waits for the other side's input in the select, all match";
        std::fprintf(stderr,
                     "online: frame %u, ping %.0f ms, delay %d, %llu rollbacks (%.1f frames on average, %d the most in "
                     "the last second), %llu stalls for the other side, %llu waits to keep in time, %.1f frames "
                     "ahead%s%s\n",
                     s.frames, s.rtt, delay, static_cast<unsigned long long>(rollbacks),
                     rollbacks ? double(again) / double(rollbacks) : 0.0, s.max_depth,
                     static_cast<unsigned long long>(counts[2] - stats_counts[2]),
                     static_cast<unsigned long long>(counts[3] - stats_counts[3]), s.skew,
                     relayed ? ", through a relay" : "", select_waits.c_str());
        const int64_t frames = int64_t(s.frames) - int64_t(stats_worst);
        if (frames > 0) {
            double per[4];
            for (int i = 0; i < 4; ++i) per[i] = (times[i] - stats_times[i]) / double(frames);
            std::fprintf(stderr,
                         "online: a frame's step %.2f ms on average, %.1f the worst: its save %.2f, its frame %.2f, "
                         "frames run again %.2f, the desync check %.2f; of late a step %.2f, a frame run again %.2f: "
                         "%d frames can be run again here, %d there\n",
                         per[0] + per[1] + per[2] + per[3], s.max_advance_ms, per[0], per[1], per[2], per[3],
                         s.frame_cost, s.rerun_cost, int(s.allowance_out == 255 ? 0 : s.allowance_out),
                         int(s.peer_allowance));
        }
        bool sound_moved = false;
        for (int i = 5; i < 9; ++i) sound_moved |= counts[i] != stats_counts[i];
        if (sound_moved)
            std::fprintf(stderr,
                         "online: the sound: %llu effects sent late (their frame's guess hadn't them), %llu a guess's "
                         "never made (heard), music held for its frame's inputs in %llu frames (%u frames ahead at "
                         "most this match), %llu frames' effects behind it\n",
                         static_cast<unsigned long long>(counts[5] - stats_counts[5]),
                         static_cast<unsigned long long>(counts[6] - stats_counts[6]),
                         static_cast<unsigned long long>(counts[7] - stats_counts[7]), adapter.max_ahead,
                         static_cast<unsigned long long>(counts[8] - stats_counts[8]));
    }
    for (int i = 0; i < 9; ++i) stats_counts[i] = counts[i];
    stats_worst = int32_t(s.frames);
    for (int i = 0; i < 4; ++i) stats_times[i] = times[i];
    s.max_advance_ms = 0;
    stats_time = now;
}

void Online::session_ended(const qznet::Session::Event& event) {
    ping_check = false;
    const int32_t reason = session ? session->end_reason : 0;
    const bool began = mode == 3;
    const std::string name = peer_name();

    if (lobby_active && random_mode && room_link && reason == 2 && session && session->peer_leave_reason == 1) {
        online_log(name + " left: the ping over their limit; searching again");
        if (!room_code.empty()) refused_rooms.push_back({room_code, now_ms});
        search_again(with_name(tr::TOO_FAR_FOR_THEM, name));
        return;
    }

    if (began) {
        if (reason != 1) {
            tr::line line;
            if (reason == 2) {
                if (lobby_active && !is_host && session && session->peer_leave_reason == 2) {
                    online_log(name + "'s room has someone in its line: this player made way for them");
                    line = with_name(tr::MADE_WAY_GUEST, name);
                } else {
                    line = with_name(tr::OPPONENT_LEFT, name);
                }
            } else if (reason == 3) {
                line = with_name(tr::OPPONENT_STOPPED, name);
            } else if (reason == 4) {
                line = tr::line(tr::MATCH_OUT_OF_STEP);
            } else {
                line = tr::line::from_text(event.text);
            }
            log_match_end(line, reason == 3);
            notices.push_back({1, last_match.reason});
        }
        reopen_or_teardown(reason);
        return;
    }

    if (is_host) {
        if (reason != 2 && reason != 5 && reason != 6) {
            if (room_link) online_log("didn't connect: " + room_link->describe(short_address));
            if (reason != 1)
                notices.push_back({2, status_line.empty() ? tr::line::from_text(event.text) : status_line});
            reopen_or_teardown(reason);
            return;
        }
        if (lobby_active) {
            // The room opens again for the next player.
            host_again(tr::line::from_text(event.text));
            return;
        }
        const tr::line why = reason == 5 ? version_error_line(event.text, version) : tr::line::from_text(event.text);
        const tr::line couldnt = tr::line(tr::PLAYER_COULDNT_JOIN, {{"why", why}});
        notices.push_back({2, couldnt});
        join_failure = couldnt;
        tr::line error;
        if (!host_on_port(error)) {
            notices.push_back({1, couldnt});
            end_session();
            udp_link.reset();
            mode = 0;
        }
        return;
    }

    if (room_link) online_log("didn't connect: " + room_link->describe(short_address));
    if (random_mode && room_link && reason != 1) {
        ++random_retries;
        if (random_retries <= 2) {
            end_session();
            room_link->forget_peer();
            mode = 2;
            lobby_ticket.clear();
            join_failure.clear();
            random_search();
            return;
        }
    }
    if (reason == 1) {
        teardown();
        return;
    }
    status_line = reason == 5 ? version_error_line(event.text, version) : tr::line::from_text(event.text);
    if (!lobby_active) {
        status_kind = 6;
        if (reason == 6 && is_private_ipv4(join_address))
            status_line = tr::line(tr::LOCAL_ADDRESS_FAIL,
                                   {{"why", status_line}, {"address", tr::line::from_text(join_address)}});
    } else {
        status_kind = lobby_phase;
        if (reason == 6) status_line = with_name(tr::COULDNT_CONNECT_TO, name);
    }
    notices.push_back({2, status_line.empty() ? tr::line::from_text(event.text) : status_line});
    teardown();
}

void Online::teardown() {
    close_room();
    end_session();
    drop_link.reset();
    test_link.reset();
    udp_link.reset();
    room_link.reset();
    lobby_job.reset();
    mode = 0;
    lobby_phase = 0;
    lobby_active = false;
}
