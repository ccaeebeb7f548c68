// This member's side of the room's table: the checks after every state and every pass in the
// room, taking a seat (the record's link lent to the session, started as host or guest), the
// two things that hold a new seat back (the holder's game still ending, a rematch the two at
// the table may still play), what a session's end means for the room, going back to the line
// and watching the table's matches.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "board/tarsus.h"
#include "localisation/tr.h"
#include "net/json.h"
#include "online/guest_ram.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/text_cleaning.h"

namespace {

// The room's logic reports a match's result with the winner's word and the match's number.
std::string result_extra(const std::string& winner, int32_t match) {
    return ",\"winner\":" + qznet::json::quote(winner) + ",\"n\":" + std::to_string(match);
}

tr::line named(tr::text id, const std::string& name) { return tr::line(id, {{"name", tr::line::from_text(name)}}); }

// For the program's run: the seat token last logged as waiting for the re-enter's answer, and
// the match numbers already logged as older than the seat.
std::string& reenter_logged_token() {
    static std::string token;
    return token;
}
std::set<int32_t>& before_seat_logged() {
    static std::set<int32_t> matches;
    return matches;
}

}  // namespace

void Online::room2_seat_poll() {
    if (!room2 || room2->client_phase != Room2::in_room || !room2->has_state) return;
    Room2& r = *room2;
    const double now = now_ms;

    // 1: which case.
    bool session_check = false;
    bool table_check = false;
    if (r.pos != 0) {
        if (r.at_table) {
            session_check = true;
        } else {
            r.session_wait_since = 0;
            r.last_opponent.clear();
            r.last_seat_token.clear();
        }
    } else if (!r.seated) {
        if (r.at_table) {
            session_check = true;
        } else {
            r.session_wait_since = 0;
            table_check = true;
        }
    } else if (r.seat_token == r.session_token || r.seat_token == r.refused_token) {
        if (r.at_table) {
            session_check = true;
        } else if (!r.replay_token.empty() && r.replay_token == r.seat_token && r.phase == "PLAYING" &&
                   r.match != r.reported_match) {
            room2_log("Zavid 2: the same two play on (match " + std::to_string(r.match) +
                      "): their session started again");
            r.replay_token.clear();
            r.session_token.clear();
            if (!room2_rematch_window()) room2_seat();
            return;
        } else {
            r.session_wait_since = 0;
            if (mode == 0 && r.phase == "PLAYING" && r.seat_token != r.replay_token) {
                // 7: seated on a handled seat, no session, the table playing.
                if (r.no_session_since == 0) r.no_session_since = now;
                double since = r.no_session_since;
                double wait = 5000;
                if (r.seat_token == r.disconnect_token) {
                    wait = 30000;
                    since = std::max(r.disconnect_told_at, r.no_session_since);
                } else if (r.seat_token == r.refused_token) {
                    wait = 0;
                }
                if (r.match != r.disconnect_match && r.match != r.reported_match && now - since >= wait) {
                    room2_log("Zavid 2: seated with no session, the table playing match " + std::to_string(r.match) +
                              ": disconnect told");
                    r.reported_match = r.disconnect_match = r.match;
                    r.disconnect_token = r.seat_token;
                    r.disconnect_told_at = now;
                    r.refused_token = r.seat_token;
                    room2_op("result", result_extra("disconnect", r.match), true, r.match);
                }
            } else {
                r.no_session_since = 0;
            }
        }
    } else {
        if (!room2_rematch_window() && !room2_wait_for_holder()) room2_seat();
        return;
    }

    // 2: the session check, at the table.
    if (session_check) {
        if (session && session->phase != 1 && (r.phase == "PLAYING" || r.phase == "DECIDED") &&
            r.match != r.reported_match) {
            if (r.session_wait_since == 0) r.session_wait_since = now;
            if (now - r.session_wait_since >= 30000) {
                room2_log("Zavid 2: the session not going for 30 s, the table " + r.phase + ": disconnect told");
                r.session_wait_since = 0;
                r.reported_match = r.match;
                room2_op("result", result_extra("disconnect", r.match), true, r.match);
                r.refused_token = r.seat_token;
                stop_activity(true, 0);
                return;
            }
        } else {
            r.session_wait_since = 0;
        }
        table_check = true;
    }

    // 3 to 6: at the table.
    if (table_check) {
        r.no_session_since = 0;
        if (r.at_table) {
            enum { back_to_line, other_left, notice_care, none } next = none;
            if (r.match < r.take_match) {
                if (before_seat_logged().insert(r.match).second)
                    room2_log("Zavid 2: a state from before this seat (match " + std::to_string(r.match) + " < " +
                              std::to_string(r.take_match) + "): the seat kept");
                next = r.pos != 0 ? notice_care : none;
            } else if (r.pos > 0) {
                next = back_to_line;
            } else if (!r.seated) {
                next = other_left;
            } else {
                next = r.watcher ? back_to_line : notice_care;
            }
            if (next == other_left) {
                if (room2_rematch_window()) {
                    next = r.watcher ? back_to_line : notice_care;
                } else {
                    room2_log("Zavid 2: the other player's no longer at the table: the session ended");
                    if (mode == 3) {
                        const uint8_t mine = is_host ? 1 : 2;
                        if (game_reading_valid && winner_byte != 3 && (winner_byte & mine))
                            log_match_end(tr::line(tr::ROOM2_WON_STAYS), false);
                        else
                            log_match_end(named(tr::ROOM2_FORFEIT, peer_name()), false);
                    }
                    stop_activity(true, 2);
                    if (r.pos != 0) {
                        r.last_opponent.clear();
                        r.last_seat_token.clear();
                    }
                }
            }
            if (next == back_to_line) {
                if (!room2_rematch_window()) {
                    const bool lost =
                        !r.watcher &&
                        (((r.last_result == "a" || r.last_result == "b") && r.last_result != r.seat_side) ||
                         (r.last_result == "forfeit" && r.last_winner != r.seat_side));
                    room2_back_in_line(lost);
                }
                if (room2 && room2->pos != 0) {
                    room2->last_opponent.clear();
                    room2->last_seat_token.clear();
                }
            }
            if (next == notice_care && (r.notice_kind == 1 || r.notice_kind == 4) && !room2_table_live())
                r.notice_kind = 0;
        }
    }
    if (!room2) return;

    // 8: the common checks.
    if (r.watch_table && !r.watch_code.empty() && r.has_seat_a && r.has_seat_b && mode == 0 &&
        now >= r.watch_not_before && (r.pos > 0 || r.watcher))
        watch_begin(r.watch_code);
    if (r.ready_check_you && !r.ready_announced) {
        r.ready_announced = true;
        r.start_sent = false;
        const int seconds = int((r.ready_deadline - now) / 1000.0 + 0.5);
        room2_log("Zavid 2: getting ready: seated in " + std::to_string(seconds) +
                  " s (AWAY: the menu's SKIP THIS TURN)");
        notices.push_back({5, tr::line(tr::ROOM2_CHIP_YOUR_TURN)});
        r.auto_ready_at = room2_ready_test == "now" || room2_ready_test == "esc" ? now + 1000 : 0;
    } else if (!r.ready_check_you) {
        r.ready_announced = false;
    }
    const int32_t count = room2_line_count(r);
    if (count == 1 && r.ahead_ready != 1 && !r.ready_announced && r.has_seat_a && r.has_seat_b) {
        r.notice_kind = 3;
        r.notice_until = now + 4000;
    }
    r.ahead_ready = count;
}

bool room2_session_id(const std::string& token, uint64_t& id) {
    // At most 16 hexadecimal digits always fit.
    if (token.size() > 16 || !is_hex_key(token, 0)) return false;
    const uint64_t value = std::strtoull(token.c_str(), nullptr, 16);
    if (value == 0) return false;
    id = value;
    return true;
}

void Online::room2_seat() {
    if (!room2) return;
    Room2& r = *room2;
    const double now = now_ms;

    // 1: the lobby is being told the link's new addresses; its answer comes first.
    if (room2_reenter) {
        if (reenter_logged_token() != r.seat_token) {
            reenter_logged_token() = r.seat_token;
            room2_log("Zavid 2: seated while the lobby's being told the room's link's new addresses: its answer first");
        }
        return;
    }

    // 2: who from before.
    const std::string previous = r.last_opponent;
    const std::string previous_token = r.last_seat_token;
    const bool staying = r.at_table || !previous.empty();
    const bool same = r.last_result == "void" &&
                      (r.last_why == "desync" || r.last_why == "disconnect" || r.last_why == "rejoin") &&
                      r.last_logged + 1 == r.seat_match && previous == r.peer.name;
    const bool new_challenger = staying && !previous_token.empty() && previous_token != r.seat_token && !same;

    // 3: what runs is ended.
    if (r.at_table) {
        if (mode == 3) log_match_end(tr::line(tr::ROOM2_WON_STAYS), false);
        stop_activity(true, 2);
    } else if (mode != 0 || session) {
        stop_activity(false, 0);
    }
    if (!room2) return;

    // 4: a link gathered again and taken by the lobby comes into use from this seat.
    if (room2_regather_link && room2_regathered && !room2_gather && !room2_reenter) {
        r.link = std::move(room2_regather_link);
        room2_regathered = false;
        r.gathered_ms = now;
        room2_log("Zavid 2: the room's link gathered again: in use from this seat");
        if (!r.link->relayed_address().empty()) r.regather_tries = 0;
    }

    // 5.
    if (!r.link) {
        room2_log("Zavid 2: the room's link is gone: leaving the room");
        room2_leave(false);
        return;
    }

    // The token is the session's id: one that is no 64-bit hexadecimal number, or is 0 (which a
    // host takes as "any session"), is refused as terms that can't be played are.
    if (!room2_session_id(r.seat_token, lobby_token)) {
        room2_log("Zavid 2: the seat's token isn't a session id (" + r.seat_token.substr(0, 32) + "): not taken");
        r.refused_token = r.seat_token;
        return;
    }

    // 6: the link passes to the session.
    room_link = std::move(r.link);
    room_link->forget_peer();
    is_host = r.seat_role == "host";
    room_code = r.code;
    opponent_name = r.peer.name;
    opponent_country = country_or_empty(r.peer.country);
    watch_code = r.watch_code;
    watch_key = is_host ? r.seat_wkey : std::string();
    lobby_active = true;
    random_mode = false;
    room_key.clear();
    persist = false;
    pick_state = 0;
    current_pick = Pick{};
    recording = keeping = false;
    select_start_inputs = 0;
    r.input_seen = false;
    r.away_hold = false;
    // The game's reading starts over with the seat's match.
    winner_byte = end_winner_mask = 3;
    winner_read_3 = false;
    sides_in_game = 3;
    game_reading_valid = false;
    side_missing_ms = 0;
    r.session_token = r.seat_token;
    r.take_match = r.session_match = r.seat_match;
    r.started_reported = false;
    r.started_match = -1;
    r.decision_armed = r.decision_noted = false;
    r.at_table = true;
    r.last_opponent = r.peer.name;
    r.last_seat_token = r.seat_token;
    r.seat_holder_side = r.holder == "a" || r.holder == "b" ? r.holder : std::string();

    // 7: the terms.
    if (!log_terms(r.seat_as, r.seat_them)) {
        room2_log("Zavid 2: the opponent's terms can't be played (" + r.seat_as + ")");
        r.refused_token = r.seat_token;
        stop_activity(true, 0);
        return;
    }

    // 8: the session.
    if (r.rules_in_state && settings.stage_select) stage_pick = r.rule_stage;
    boss_mismatch = false;
    room_link->set_peer(r.peer_cands, r.peer_relay, is_host);
    connect_session(is_host);
    mode = is_host ? 1 : 2;
    lobby_phase = 6;
    match_start_ms = now;

    // 9, 10.
    if (r.notice_kind == 4) r.notice_kind = 0;
    if (new_challenger) {
        r.notice_kind = 2;
        r.notice_name = r.peer.name;
        r.notice_until = now + 4000;
    }
    std::string suffix;
    if (new_challenger)
        suffix = ", staying on: a new challenger";
    else if (staying)
        suffix = ", staying on: the same two again";
    room2_log("Zavid 2: at the table with " + clean_player_name(opponent_name) + " (match " +
              std::to_string(r.seat_match) + ", side " + r.seat_side + ", " +
              (is_host ? "the session's host" : "its guest") + suffix + "): their addresses " +
              addresses_text(r.peer_cands) + "; connecting");
}

bool Online::room2_wait_for_holder() {
    if (!room2) return false;
    Room2& r = *room2;
    if (r.at_table || !r.hc_known || r.hc) return false;
    if (r.phase != "CONNECTING" || r.seat_side.empty() || r.holder.empty() || r.seat_side == r.holder) return false;
    if (r.seat_token != r.holder_wait_token) {
        r.holder_wait_token = r.seat_token;
        r.holder_wait_since = now_ms;
        room2_log(
            "Zavid 2: seated; the holder's game not connecting yet (its ending): this one waits for it, 8 s at "
            "most");
    }
    return now_ms - r.holder_wait_since < 8000;
}

bool Online::room2_rematch_window() {
    if (!room2) return false;
    Room2& r = *room2;
    if (!r.at_table || !r.decision_noted || mode != 3 || !session || r.decided_at <= 0) return false;
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    if (desc && desc->mode_byte_at != 0 && guest_byte(board, desc->mode_byte_at) != 7) return false;
    if (sides_in_game == 3) {
        side_missing_ms = 0;
    } else {
        if (side_missing_ms == 0) side_missing_ms = now_ms;
        if (winner_byte != 3 || now_ms - side_missing_ms >= 2000) return false;
    }
    const double since = now_ms - r.decided_at;
    if (since < 25000) return true;
    return int64_t(session->frames) - r.decided_frames <= 1437 && since < 55000;
}

void Online::room2_session_ended(const qznet::Session::Event& event) {
    if (!room2) return;
    Room2& r = *room2;
    const int32_t reason = session ? session->end_reason : 0;
    const std::string name = peer_name();
    const int32_t n = r.session_match >= 0 ? r.session_match : r.take_match;

    if (mode != 3) {
        // The session didn't get going.
        r.refused_token = r.session_token;
        r.session_failed = true;
        r.gathered_ms = std::min(r.gathered_ms, now_ms - room2_regather_ms);
        if (boss_mismatch)
            room2_log("Zavid 2: the host's start had Ostrel otherwise than the match's terms: it can't be played");
        room2_log("Zavid 2: the session with " + clean_player_name(opponent_name) + " didn't get going (" + event.text +
                  "): " + (room_link ? room_link->describe(short_address) : std::string()) + "; the lobby moves on");
    } else {
        const bool reported_here = r.reported_match == r.match && r.match >= 0 && r.decision_noted;
        const bool moved_on =
            (reason == 2 && session && session->peer_leave_reason == 2) ||
            ((reason == 3 || reason == 2) && reported_here && (room2_table_live() || r.phase == "READY"));
        std::string tail;
        if (moved_on) {
            tail = ": the room's line moved on";
        } else if (reason != 1) {
            const std::string w = reason == 4 ? "desync" : "disconnect";
            if (r.match >= n && r.reported_match < n) {
                r.reported_match = n;
                room2_op("result", result_extra(w, n), true, n);
            }
            tail = ": result " + w;
            r.replay_token = r.session_token;
        }
        room2_log("Zavid 2: the session with " + name + " ended: " + event.text + tail);
        tr::line why;
        if (moved_on) {
            const uint8_t mine = is_host ? 1 : 2;
            const bool won = r.decided_match == n && n >= 0 ? r.decided_won : (end_winner_mask & mine) != 0;
            why = won ? tr::line(tr::ROOM2_WON_STAYS) : named(tr::ROOM2_LOST_NEXT, room2_next_name(r));
        } else if (reason == 2) {
            why = named(tr::OPPONENT_LEFT, name);
        } else if (reason == 3) {
            why = named(tr::OPPONENT_STOPPED, name);
        } else if (reason == 4) {
            why = tr::line(tr::MATCH_OUT_OF_STEP);
        } else {
            why = tr::line::from_text(event.text);
        }
        log_match_end(why, reason == 3);
    }
    stop_activity(true, 0);
    room2_seat_poll();
}

void Online::room2_back_in_line(bool lost) {
    if (!room2) return;
    Room2& r = *room2;
    std::string name;
    if (r.seat_side == "a" && r.has_seat_a)
        name = r.seat_a.name;
    else if (r.seat_side == "b" && r.has_seat_b)
        name = r.seat_b.name;
    else
        name = room2_next_name(r);
    const bool line_notice = r.notice_kind == 1;
    if (lost || line_notice) {
        if (!name.empty()) {
            r.notice_kind = 1;
            r.notice_name = name;
            r.notice_until = now_ms + 4000;
        } else if (line_notice) {
            r.notice_kind = 0;
        }
    }
    if (mode == 3) {
        if (!name.empty() && (lost || line_notice))
            log_match_end(named(tr::ROOM2_LOST_NEXT, name), false);
        else
            log_match_end(tr::line(r.in_line_ready ? tr::ROOM2_TO_LINE : tr::ROOM2_AWAY_SAID), false);
    }
    room2_log("Zavid 2: back in the line (" + std::to_string(r.pos) + " of " + std::to_string(r.line.size()) + ")" +
              (name.empty() ? std::string() : ": next is " + name) + "; watching the room");
    stop_activity(true, 2);
}

void Online::room2_watch_table(bool on) {
    if (!room2) return;
    room2->watch_table = on;
    if (!on && mode == 4) stop_activity(false, 0);
    if (!room2) return;
    room2->watch_not_before = 0;
    room2_seat_poll();
}

void Online::room2_switch_listed() {
    if (!room2) return;
    room2->listed = !room2->listed;
    tr::line dropped;
    room2_settings(room2->room_name, room2->listed, room2->ready_ms, dropped);
}
