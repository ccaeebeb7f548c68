// A table match's verdict as the game gives it, and what it means for the room: the result
// reported once, the loser's "out" when its player has left the game while the line moves on,
// the winner's and the loser's notices, and the winner's session ended once the next pair is
// called.
#include <string>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"

namespace {

constexpr double notice_ms = 600000;

}  // namespace

void Online::room2_decide() {
    if (!room2 || mode != 3 || !session || session->phase != 1) return;
    Room2& r = *room2;
    const double now = now_ms;
    const uint8_t mine = is_host ? 1 : 2;
    const char* my_letter = is_host ? "a" : "b";

    // The next pair is being called: the winner's board stays still until they are seated.
    auto next_pair_called = [&] {
        room2_log("Zavid 2: won, " + room2_next_name(r) + " called: the board still till the next pair's seated");
        log_match_end(tr::line(tr::ROOM2_WON_STAYS), false);
        stop_activity(true, 2);
    };
    auto note_outcome = [&] {
        if (r.decision_noted) return;
        r.decided_at = now;
        r.decided_frames = session ? int32_t(session->frames) : 0;
        r.decision_noted = true;
    };

    // 1: the verdict.
    int32_t verdict = -1;
    bool decided = false;
    if (rounds_to_win >= 1 && rounds_to_win <= 5) {
        if (match_result == -1 || match_result == 3)
            r.decision_armed = true;
        else {
            verdict = match_result;
            decided = true;
        }
    } else if (winner_byte == 3) {
        r.decision_armed = true;
    } else if (winner_read_3) {
        verdict = winner_byte;
        decided = true;
    }

    if (decided) {
        // 2: the report.
        bool go_on = true;
        if (r.decision_armed) {
            if (r.match != r.reported_match && (r.phase == "PLAYING" || r.phase == "DECIDED")) {
                const std::string w = verdict == 1 ? "a" : verdict == 2 ? "b" : "draw";
                r.decision_armed = false;
                r.input_seen = r.away_hold = false;
                r.reported_match = r.match;
                room2_op("result", ",\"winner\":" + qznet::json::quote(w) + ",\"n\":" + std::to_string(r.match), true,
                         r.match);
                const bool won = (verdict & mine) != 0;
                r.decided_match = r.match;
                r.decided_won = won;
                won_last = won;
                if (!won) {
                    kept_pick = Pick{};
                } else if (last_pick.column >= 0) {
                    kept_pick = last_pick;
                    decided_value = is_host ? 0 : 1;
                }
                std::string first_ready;
                for (const Room2Member& m : r.line)
                    if (m.ready) {
                        first_ready = m.name;
                        break;
                    }
                bool any_ready = false;
                for (const Room2Member& m : r.line) any_ready = any_ready || m.ready;
                const std::string next =
                    any_ready ? first_ready + " is next" : std::string("nobody READY in the line: the two play on");
                const std::string who = w == "draw" ? std::string("a draw")
                                        : won       ? std::string("this player won")
                                                    : peer_name() + " won";
                room2_log("Zavid 2: match " + std::to_string(r.match) + " decided: " + who + " (side " + w + "); " +
                          next);
            } else {
                go_on = false;
            }
        }
        // 3: after the report.
        if (go_on && r.reported_match >= 0) {
            const bool won = (verdict & mine) != 0;
            if (verdict == 0) {
                note_outcome();
                return;
            }
            if (room2_table_live()) {
                if (!won) {
                    const std::string next_name = room2_next_name(r);
                    if (r.notice_kind != 1)
                        room2_log("Zavid 2: the line moves on: " + next_name +
                                  " next (this player's Start for a rematch held)");
                    r.notice_kind = 1;
                    r.notice_name = next_name;
                    r.notice_until = now + notice_ms;
                    // 4: the loser's exit.
                    if ((sides_in_game & mine) == 0 && r.phase == "PLAYING") {
                        bool send = false;
                        if (r.reported_match != r.out_match) {
                            r.out_match = r.reported_match;
                            r.out_sends = 0;
                            room2_log("Zavid 2: out of match " + std::to_string(r.reported_match) + ", " + next_name +
                                      " READY: the lobby told to move on");
                            send = true;
                        } else {
                            send = r.out_sends <= 2 && now >= r.out_next_ms;
                        }
                        if (send) {
                            room2_op("out", ",\"out\":" + std::to_string(r.reported_match), false, -1);
                            ++r.out_sends;
                            r.out_next_ms = now + 5000;
                        }
                    }
                } else if (r.notice_kind != 4) {
                    r.notice_kind = 4;
                    r.notice_until = now + notice_ms;
                }
            }
            // 5: the outcome noted, and the next pair called when this side won.
            note_outcome();
            if (won && r.phase == "READY" && mode == 3 && !room2_rematch_window()) next_pair_called();
            return;
        }
    }

    // 6: not decided here.
    r.decision_noted = false;
    bool someone_ready = false;
    for (const Room2Member& m : r.line) someone_ready = someone_ready || m.ready;
    if (game_reading_valid && sides_in_game == mine && (r.phase == "DECIDED" || r.phase == "READY") && someone_ready &&
        mode == 3) {
        room2_log(
            "Zavid 2: the room decided, this game's own decision not come, this player alone in the game: its "
            "win told, the board still");
        if (r.match != r.reported_match) {
            r.reported_match = r.match;
            room2_op("result", ",\"winner\":" + qznet::json::quote(my_letter) + ",\"n\":" + std::to_string(r.match),
                     true, r.match);
        }
        if (mode == 3 && !room2_rematch_window()) next_pair_called();
    }
}
