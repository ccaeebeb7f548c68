// One board frame of a match: the character select's probes (which end the select-screen
// delay mode), the rounds-to-win setting, the session's advance, and what follows a frame that
// ran: the scene as the board shows it now, the ring of run frames and the confirmed scene with
// the match's result, and who dropped out of the game.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "online/guest_ram.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

// The screen value of the previous frame for the test log; process-wide, used by this step only.
int last_test_screen = -1000;

bool test_select_log() {
    static const bool on = std::getenv("QZ3_TEST_SEL_LOG") != nullptr;
    return on;
}

}  // namespace

void Online::select_probe() {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    const int value = desc ? guest_byte(board, desc->select_screen_at) : -1;
    const uint32_t frame = session->frames;
    if (value != select_byte) {
        select_byte = value;
        if (session->auto_delay_on || value == 5)
            online_log("the select's byte " + std::to_string(value) + " at frame " + std::to_string(frame));
    }
    if (test_select_log() && desc && desc->mode_byte_at != 0) {
        const int mode_byte = guest_byte(board, desc->mode_byte_at);
        if (mode_byte >= 0) {
            const int screen = mode_byte == 5 ? guest_byte(board, uint64_t(desc->mode_byte_at) + 8) : -mode_byte;
            if (screen != last_test_screen) {
                last_test_screen = screen;
                online_log("(test) the mode " + std::to_string(mode_byte) + ", its screen " + std::to_string(screen) +
                           " at frame " + std::to_string(frame));
            }
        }
    }
    if (value < 0) return;  // a game without the byte stays in the select's delay mode
    if (value == 5) {
        select_left_frame = -1;
        return;
    }
    if (select_left_frame == -1) select_left_frame = int32_t(frame);
    if (session->auto_delay_on) {
        session->set_auto_delay(false);
        online_log("the character select over: rollback again, input delay " +
                   std::to_string(session->options.input_delay) + " (frame " + std::to_string(frame) + ", " +
                   std::to_string(session->confirmed_frames()) + " confirmed)");
    }
}

int32_t Online::read_rounds_to_win() const {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    if (desc == nullptr || desc->settings_at == 0 || desc->rounds_vs <= 0) return 0;
    const int value = backup_byte(board, uint64_t(desc->settings_at) + uint64_t(desc->rounds_vs));
    return value < 0 ? 0 : value;
}

void Online::confirm_frames() {
    const uint32_t confirmed = session->confirmed_frames();
    for (; confirmed_seen < confirmed; ++confirmed_seen) {
        const uint32_t f = confirmed_seen;
        const FrameRecord& record = frame_ring[f % frame_ring_size];
        if (record.frame != f) continue;
        scene_confirmed.feed(record.scene);
        if (rounds_to_win < 1 || rounds_to_win > 5) continue;
        const int a = record.scene[0], b = record.scene[1];
        if (!scoring) {
            if (draw_seen) {
                if (a == 0 && b == 0) {
                    match_result = 0;
                    draw_seen = false;
                }
                continue;
            }
            if (a == 0 && b == 0 && (record.scene[2] & 3) == 3) {
                scoring = true;
                match_result = -1;
            }
        } else if (a >= rounds_to_win || b >= rounds_to_win) {
            scoring = false;
            if (a != b) {
                match_result = a > b ? 1 : 2;
            } else {
                draw_seen = true;
            }
        }
    }
}

bool Online::step(uint16_t input) {
    if (mode == 4) return watch_step(input);
    if (mode != 3 || !session) return false;
    select_probe();
    if (!both_seen) rounds_to_win = read_rounds_to_win();

    if (room2 && room2->at_table) input = room2_shape_input(input);

    snapper.poll(*session);
    if (!session->advance(input)) return false;
    after_frame();
    return true;
}

void Online::after_frame() {
    scene_now.update(*board);
    if (feed.on && !feed.gave_up) {
        feed.take_inputs(*session);
        snapper.step(*session, adapter, feed.start.match_id, now_ms);
        const int32_t scores[4] = {scene_now.wins[0], scene_now.wins[1], scene_now.rounds[0], scene_now.rounds[1]};
        for (int i = 0; i < 4; ++i) feed.scores[i] = uint8_t(std::clamp(scores[i], 0, 255));
        feed.scores[4] = 0;
    }
    if (!frame_done_installed) {
        frame_done_installed = true;
        adapter.frame_done = [this](uint32_t frame) {
            uint8_t scene[3];
            if (!qz3net::read_scene(*board, scene)) return;
            FrameRecord& record = frame_ring[frame % frame_ring_size];
            record.frame = frame;
            for (int i = 0; i < 3; ++i) record.scene[i] = scene[i];
        };
    }
    confirm_frames();
    if ((scene_confirmed.fight_state & 3) == 3) both_confirmed = true;
    if ((scene_now.fight_state & 3) == 3) both_seen = true;

    const uint8_t bits = scene_now.pending[2] & 3;
    for (int side = 0; side < 2; ++side) {
        if ((in_game_bits & (1 << side)) && !(bits & (1 << side)))
            left_input[side] = int64_t(session->local_inputs.size()) - 1;
    }
    in_game_bits = bits;

    // What a table match's verdict is read from: the sides in the game now and, once both have
    // been in, the one who stayed in as the winner (3 while both are in).
    sides_in_game = bits;
    game_reading_valid = both_seen;
    winner_byte = both_seen ? uint8_t(scene_now.fight_state & 3) : 3;
    if (winner_byte == 0) winner_byte = 3;
    if (both_seen && (scene_now.fight_state & 3) == 3) winner_read_3 = true;
    end_winner_mask = winner_byte;
}

namespace {

constexpr uint16_t start_bit = 0x100;
constexpr uint16_t button_bits = 0xF0;
// Where the game keeps who has joined: bit 4 player 1, bit 5 player 2.
constexpr uint32_t joined_byte = 0x10009C;

// The previous call's input, for the Start edge; process-wide, used by this step only.
uint16_t previous_table_input = 0;
// The select log's last text.
std::string last_select_text;

// QZ3_ROOM2_PICK: "row,column[,input]" entries separated by ";"; entries with fewer than two
// numbers are skipped.
const std::vector<Online::Pick>& test_picks() {
    static const std::vector<Online::Pick> picks = [] {
        std::vector<Online::Pick> out;
        const char* text = std::getenv("QZ3_ROOM2_PICK");
        if (text == nullptr) return out;
        std::string rest = text;
        size_t at = 0;
        while (at <= rest.size()) {
            const size_t end = std::min(rest.find(';', at), rest.size());
            const std::string entry = rest.substr(at, end - at);
            int row = 0, column = 0, input = 0;
            if (std::sscanf(entry.c_str(), "%d,%d,%d", &row, &column, &input) >= 2) {
                Online::Pick pick;
                pick.row = row;
                pick.column = column;
                pick.input = uint16_t(input);
                out.push_back(pick);
            }
            at = end + 1;
        }
        return out;
    }();
    return picks;
}

}  // namespace

uint16_t Online::room2_shape_input(uint16_t input) {
    Room2& r = *room2;
    const bool pressed = (input & start_bit) && !(previous_table_input & start_bit);
    previous_table_input = input;
    if (input & 0x7FFF) r.input_seen = true;
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    const int mode_byte = desc ? guest_byte(board, desc->mode_byte_at) : -1;
    const int own = is_host ? 0 : 1;
    uint16_t out = input;

    // The Start shaping of a rematch.
    if (mode != 3 || !session || !both_seen) {
        lost_match = false;
        start_held = start_given = 0;
    } else {
        const int mine = scene_now.pending[own], theirs = scene_now.pending[own ^ 1];
        const int rounds = rounds_to_win;
        if ((theirs >= rounds || rounds < 1 || rounds > 5) && mine < theirs)
            lost_match = true;
        else if (scene_now.pending[0] == 0 && scene_now.pending[1] == 0 && (scene_now.pending[2] & 3) == 3)
            lost_match = false;
        if ((input & start_bit) && lost_match) r.loser_pressed_start = true;

        // Start for a rematch is held back while the line moves on without this player.
        auto line_rule = [&](bool always) {
            if (!(out & start_bit)) return;
            const uint8_t latched = scene_now.fight_state & 3;
            const bool held = always || (latched != 3 && !(latched & (1 << own)) && room2_table_live());
            if (!held) return;
            out &= uint16_t(~start_bit);
            start_held = start_given = 0;
            if (pressed && rematch_hold_logged != r.match) {
                rematch_hold_logged = r.match;
                room2_log("Zavid 2: Start for a rematch held back: " + room2_next_name(r) +
                          " is next in the room's line");
            }
        };
        const bool on_select = desc && desc->select_screen_at != 0 && select_byte == 5;
        if (!lost_match) {
            if (start_given > 0) {
                out |= start_bit;
                --start_given;
            }
            line_rule(false);
            start_held = 0;
        } else if (on_select) {
            start_held = 0;
            if (start_given > 0) {
                out |= start_bit;
                --start_given;
            }
            line_rule(false);
        } else {
            const bool table_phase =
                r.phase == "CONNECTING" || r.phase == "READY" || r.phase == "PLAYING" || r.phase == "DECIDED";
            const bool someone_ready =
                std::any_of(r.line.begin(), r.line.end(), [](const Room2Member& m) { return m.ready; });
            const bool active = table_phase && (someone_ready || room2_table_live() || r.phase == "READY" ||
                                                r.phase == "CONNECTING" || room2_line_count(r) != 0);
            if (start_given > 0) {
                out |= start_bit;
                --start_given;
            } else if ((input & start_bit) || start_held > 0) {
                // Held while a fresh state is asked for, then given on this frame and the next two.
                out &= uint16_t(~start_bit);
                start_held = start_held == 0 ? 2 : start_held + 1;
                if (start_held > 300) {
                    start_held = 0;
                } else if (!room2_poll_soon(2000)) {
                    out |= start_bit;
                    start_given = 2;
                    start_held = 0;
                }
            }
            line_rule(false);
            if (active) line_rule(true);
        }
    }

    // The join pulses: each side pressed into the game, the seat's holder first.
    if (mode == 3 && session && !both_seen) {
        if (board && joined_byte < board->ram.size()) joined_bits |= uint8_t((board->ram[joined_byte] >> 4) & 3);
        const int holder = r.seat_holder_side == "b" ? 1 : 0;
        if (!(joined_bits & (1 << own))) {
            if (holder == own || (joined_bits & (1 << holder))) {
                if (join_pulse_count % 40 < 3) out |= start_bit;
                ++join_pulse_count;
            } else {
                join_pulse_count = 0;
                if (mode_byte != 4 && mode_byte != 5) out &= uint16_t(~start_bit);
            }
        } else {
            join_pulse_count = 0;
        }
    } else {
        join_pulse_count = 0;
        if (both_seen) joined_bits = 0;
    }

    if (mode == 3 && session) out = room2_keep_pick(out, mode_byte);
    last_synth_input = out;
    return out;
}

uint16_t Online::room2_keep_pick(uint16_t input, int mode_byte) {
    Room2& r = *room2;
    const int own = is_host ? 0 : 1;
    const std::vector<Pick>& picks = test_picks();
    const bool holder_rules = (!r.rules_in_state || !r.rule_change) && !both_seen;
    const bool holder_here = r.seat_holder_side == (is_host ? "a" : "b");
    const uint64_t inputs = session->local_inputs.size();
    uint16_t out = input;

    if (pick_state != 1 && mode_byte == 5) {
        pick_state = 1;
        select_start_inputs = inputs;
        current_pick = Pick{};
        recording = holder_rules || !both_seen || !won_last;
        keeping = false;
        if (holder_rules && won_last && holder_here) {
            if (kept_pick.column < 0 && last_pick.column >= 0) {
                kept_pick = last_pick;
                room2_log("Zavid 2: the holder's pick not kept as a win's: their last pick kept instead");
            }
            if (kept_pick.column >= 0) {
                keeping = true;
                room2_log("Zavid 2: the winner keeps their fighter: the cursor to row " +
                          std::to_string(kept_pick.row) + ", column " + std::to_string(kept_pick.column) +
                          ", picked with " + std::to_string(kept_pick.input) + ", fighter " +
                          std::to_string(kept_pick.fighter));
            }
        }
    }
    if (pick_state == 0 && holder_rules && ((holder_here && kept_pick.column >= 0) || !picks.empty()))
        out &= start_bit;  // waiting for the select: only Start

    if (pick_state == 1 && mode_byte == 5) {
        const bool has_target = keeping || !picks.empty();
        const Pick target = keeping ? kept_pick : has_target ? picks[size_t(select_count) % picks.size()] : Pick{};
        const tk::GameDesc* desc = board ? board->desc : nullptr;
        const int screen = desc ? guest_byte(board, uint64_t(desc->mode_byte_at) + 8) : -1;
        int row = -1, column = -1;
        const bool cursor = select_cursor(own, row, column);
        const int period = std::max(16, 2 * (session ? session->options.input_delay : 0) + 8);
        const int k = int((inputs - select_start_inputs) % uint64_t(period));
        if (has_target && screen == 18) {
            out = 0;
            if (cursor) {
                if (row != target.row) {
                    if (k < 2) out = row < target.row ? 2 : 1;
                } else if (column != target.column) {
                    if (k < 2) out = column < target.column ? 8 : 4;
                } else if (target.fighter < 26) {
                    out = uint16_t(target.input & ~(start_bit | button_bits));
                    if ((target.fighter < 13) != is_host) out |= start_bit;
                    if (k == 3 || k == 4) out |= (target.input & button_bits) ? (target.input & button_bits) : 16;
                } else if (k < 8) {
                    if (k == 3 || k == 4)
                        out = target.input ? target.input : 16;
                    else
                        out = uint16_t(target.input & ~button_bits);
                }
            }
            if (test_select_log()) {
                const std::string text = "(test) select: on " + std::to_string(row) + " " + std::to_string(column) +
                                         " input " + std::to_string(out) + " k" + std::to_string(k) + " fighter " +
                                         std::to_string(picked_fighter(own)) + " (frame " +
                                         std::to_string(session->frames) + ")" + (keeping ? " (keeping)" : "");
                if (text != last_select_text) {
                    last_select_text = text;
                    online_log(text);
                }
            }
        }
        if (recording && cursor) {
            current_pick.row = row;
            current_pick.column = column;
        }
        if (recording && (out & button_bits) && !(last_synth_input & button_bits)) current_pick.input = out & 0xFFF0;
    } else if (pick_state == 1) {
        // The select is over: what was picked.
        pick_state = 2;
        ++select_count;
        const int fighter = picked_fighter(own);
        if (keeping) {
            const int opponent = picked_fighter(own ^ 1);
            if (fighter == kept_pick.fighter)
                room2_log("Zavid 2: the winner's fighter kept: " + std::to_string(fighter));
            else if (fighter >= 0 && kept_pick.fighter >= 0 && fighter % 13 == kept_pick.fighter % 13 &&
                     opponent == kept_pick.fighter)
                room2_log("Zavid 2: the winner's fighter kept: " + std::to_string(fighter) +
                          " (the outfit the game's: the opponent has " + std::to_string(kept_pick.fighter) +
                          ", the same fighter)");
            else
                room2_log("Zavid 2: the winner's fighter NOT kept: " + std::to_string(fighter) + ", not " +
                          std::to_string(kept_pick.fighter));
        }
        if (recording && current_pick.column >= 0) {
            current_pick.fighter = fighter;
            last_pick = current_pick;
            room2_log("Zavid 2: this player's pick at the select: row " + std::to_string(last_pick.row) + ", column " +
                      std::to_string(last_pick.column) + ", with " + std::to_string(last_pick.input) + ", fighter " +
                      std::to_string(fighter));
        }
        recording = keeping = false;
    }
    return out;
}
