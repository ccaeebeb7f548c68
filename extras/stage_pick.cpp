#include "extras/stage_pick.h"

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/tarsus.h"
#include "localisation/tr.h"

namespace {

// Game RAM of the stage screen (guest byte addresses, the same in both games).
constexpr uint32_t mode_byte = 0x102008;      // 5 while the screens of the versus select run
constexpr uint32_t screen_byte = 0x102010;    // 19 and 20; 20 is the stage screen
constexpr uint32_t picking_side = 0x106092;   // 1 player 2, else player 1
constexpr uint32_t picked_stage = 0x10636A;   // 0xFF none; <16 plain, 16..31 Ostrel, 32+ QZ3
constexpr uint32_t timer_word = 0x10200C;     // seconds x 64 + a frame part
constexpr uint32_t start_held = 0x100083;     // 0x10 player 1, 0x20 player 2
constexpr uint32_t luck_counter = 0x10637C;   // lucky when (second + counter) mod 17 = 0
constexpr uint32_t cursor_row = 0x1020C5;     // 0 or 1
constexpr uint32_t cursor_column = 0x1020C6;  // 0..5 on the upper row, 0..6 on the lower
constexpr uint32_t cursor_stage = 0x1020C7;   // the stage the game keeps for its cursor

constexpr uint16_t up = 0x1, down = 0x2, left = 0x4, right = 0x8;
constexpr uint16_t punch = 0x10, kick = 0x20, guard = 0x40, escape = 0x80, start = 0x100;
constexpr uint16_t buttons = punch | kick | guard | escape;
constexpr uint16_t start_guard = start | guard, start_punch = start | punch;

constexpr int stage_at[2][7] = {{14, 9, 12, 4, 1, 5, 0}, {2, 7, 11, 8, 6, 15, 13}};

int ram_byte(const tk::Tarsus& board, uint32_t address) {
    const uint64_t at = uint64_t(address ^ 3);
    return at < board.ram.size() ? board.ram[at] : 0;
}

void set_ram_byte(tk::Tarsus& board, uint32_t address, uint8_t value) {
    const uint64_t at = uint64_t(address ^ 3);
    if (at < board.ram.size()) board.ram[at] = value;
}

uint32_t ram_word(const tk::Tarsus& board, uint32_t address) {
    uint32_t word = 0;
    if (uint64_t(address) + 4 <= board.ram.size()) std::memcpy(&word, board.ram.data() + address, 4);
    return word;
}

bool troupe_edition(const tk::Tarsus& board) { return board.desc && std::strcmp(board.desc->id, "qz3tm") == 0; }

int ring(int position) { return ((position % 32) + 32) % 32; }

int effective_mode(int32_t mode) {
    switch (mode) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return mode;
    default: return 7;
    }
}

// The button that confirms an Ostrel pick in modes 3 to 6.
uint16_t mode_button(int mode) {
    switch (mode) {
    case 3: return guard;
    case 4: return punch;
    case 5: return kick;
    default: return escape;
    }
}

enum class Move { none, left_up, up_move, right_up, right_down, down_move, left_move, right_move };

// How the stage cursor answers a frame's new directions `n` with `h` held.
Move cursor_move(uint16_t n, uint16_t h) {
    if (n & right) {
        if ((n & up) && (n & left)) return Move::left_up;
        if ((n & up) && (n & down)) return (h & left) ? Move::left_up : Move::right_up;
        if (n & up) return (h & left) ? Move::left_up : Move::up_move;
        if ((n & left) && (n & down)) return Move::right_down;
        if (n & left) return Move::left_move;
        if (n & down) return Move::right_down;
        return Move::right_move;
    }
    if (n & down) {
        if (n & up) {
            if (h & left) return Move::left_up;
            return (h & right) ? Move::right_up : Move::up_move;
        }
        return (h & right) ? Move::right_down : Move::down_move;
    }
    if (n & left) return (n & up) ? Move::left_up : Move::left_move;
    if (n & up) return (h & left) ? Move::left_up : Move::up_move;
    return Move::none;
}

void apply_move(Move move, int& row, int& column) {
    switch (move) {
    case Move::left_up:
        row = 0;
        column -= 1;
        if (column == -1) column = 5;
        break;
    case Move::up_move:
        row = 0;
        if (column > 5) column = 0;
        break;
    case Move::right_up:
        row = 0;
        column += 1;
        if (column > 5) column = 0;
        break;
    case Move::right_down:
        row = 1;
        column += 1;
        if (column > 6) column = 0;
        break;
    case Move::down_move: row = 1; break;
    case Move::left_move:
        column -= 1;
        if (column == -1) column = row + 5;
        break;
    case Move::right_move:
        column += 1;
        if (column > row + 5) column = 0;
        break;
    case Move::none:
        if (column > row + 5) column = 0;
        break;
    }
}

}  // namespace

int64_t select_timer_seconds(int64_t timer) {
    if (timer < 64) return 0;
    return timer / 64 - ((timer & 0x38) == 0 ? 1 : 0);
}

bool select_timer_at(int64_t timer, int64_t second) {
    if (timer < 64) return second == 0;
    return second == timer / 64 && (timer & 0x3C) != 0 && timer % 64 < 60;
}

int32_t ostrel_stage_wait(const tk::Tarsus& board) { return (17 - ram_byte(board, luck_counter) % 17) % 17; }

void OstrelStagePick::remember(int player, uint16_t word) {
    const int p = player & 1;
    history[p][ring(ring_pos[p])] = word;
    ring_pos[p] = ring(ring_pos[p] + 1);
}

int OstrelStagePick::predict(const tk::Tarsus& board, int player, uint16_t word, int frames_ahead) const {
    const int p = player & 1;
    int row = ram_byte(board, cursor_row);
    int column = ram_byte(board, cursor_column);
    if (row > 1 || column > row + 5) return ram_byte(board, cursor_stage);
    const int n = std::clamp(frames_ahead, 0, 30);
    for (int d = n; d >= 0; --d) {
        const uint16_t cur = d == 0 ? word : history[p][ring(ring_pos[p] - d)];
        const uint16_t prev = history[p][ring(ring_pos[p] - d - 1)];
        const uint16_t fresh = cur & uint16_t(~prev) & (up | down | left | right);
        apply_move(cursor_move(fresh, cur), row, column);
    }
    return stage_at[row][column];
}

uint16_t OstrelStagePick::filter(tk::Tarsus& board, int player, uint16_t a, int frames_ahead, bool offline,
                                 int32_t& pick_status, int32_t& pick_number) {
    const int p = player & 1;
    pick_status = 0;
    pick_number = 0;
    const int g = effective_mode(mode);
    const uint16_t fresh = (a & buttons) & uint16_t(~last_buttons[p]);
    last_buttons[p] = a & buttons;

    const bool known_game = board.desc && board.desc->mode_byte_at == mode_byte;
    const int screen = ram_byte(board, screen_byte);
    const int picker = ram_byte(board, picking_side) == 1 ? 1 : 0;
    if (g == 0 || !known_game || ram_byte(board, mode_byte) != 5 || (screen != 19 && screen != 20) || picker != p) {
        active[p] = cave[p] = holding[p] = reported[p] = replay[p] = false;
        target[p] = -1;
        return a;
    }

    const int picked = ram_byte(board, picked_stage);
    if (picked != 0xFF) {
        if (!reported[p]) {
            reported[p] = true;
            pick_status = 5;
            pick_number = picked;
        }
        if (!active[p]) return a;
        return replay[p] ? uint16_t(a & ~start) : start;
    }

    const int64_t t = int64_t(ram_word(board, timer_word)) - frames_ahead;
    const bool held = (ram_byte(board, start_held) & (p == 0 ? 0x10 : 0x20)) != 0;

    if (!active[p]) {
        bool ostrel_request = false, qz3_request = false;
        if (g == 7) {
            if (!(a & start)) return a;
            if (fresh & guard) {
                ostrel_request = true;
            } else if (fresh & punch) {
                qz3_request = true;
            } else if (fresh != 0 && screen == 20) {
                active[p] = replay[p] = true;
                replay_buttons[p] = fresh;
                return uint16_t(a & ~0x1F0);
            } else {
                return a;
            }
        } else if (fresh & mode_button(g)) {
            ostrel_request = true;
        } else {
            return a;
        }

        if (ostrel_request) {
            const int m = predict(board, p, a, frames_ahead);
            if (m == 4 && troupe_edition(board)) {
                cave[p] = active[p] = true;
                pick_status = 4;
                return start;
            }
            if (m == 4 || m == 6) {
                pick_status = 2;
                return a;
            }
            const int32_t w = ostrel_stage_wait(board);
            if (offline) {
                target[p] = int32_t(select_timer_seconds(t));
                int c = ram_byte(board, luck_counter);
                c += (17 - (target[p] + c) % 17) % 17;
                if (c > 255) c -= 17;
                set_ram_byte(board, luck_counter, uint8_t(c));
            } else if (w != 0 && int64_t(w) * 64 >= t - 5) {
                pick_status = 3;
                return a;
            }
            active[p] = true;
            pick_status = 1;
            pick_number = target[p] >= 0 ? 0 : int32_t(std::max<int64_t>(0, t - (int64_t(w) * 64 + 32)) / 58);
        }
        if (qz3_request) {
            const int m = predict(board, p, a, frames_ahead);
            holding[p] = active[p] = true;
            plain_guess[p] = m == 4 || m == 6;
            if (offline && !plain_guess[p]) {
                target[p] = int32_t(select_timer_seconds(t));
                int c = ram_byte(board, luck_counter);
                auto lucky = [&](int counter) {
                    return (target[p] + counter) % 17 == 0 || ((target[p] + counter) & 0xFF) % 17 == 0;
                };
                // Stepping turns back at 128, so when both 127 and 128 are lucky it would swing
                // there for ever: the nearest unlucky value below them is taken instead.
                for (int step = 0; step < 256 && lucky(c); ++step) c += c > 127 ? -1 : 1;
                for (int below = c; lucky(c) && below > 0;) c = --below;
                set_ram_byte(board, luck_counter, uint8_t(c));
            }
        }
    }

    // Taken over: what the game sees until it has picked.
    if (replay[p]) {
        uint16_t out = uint16_t(a & ~0x1F0);
        if (screen == 20 && !held) out |= replay_buttons[p];
        return out;
    }
    if (holding[p]) {
        if (screen != 20 || !held) return start;
        if (plain_guess[p]) return start_punch;
        if (target[p] >= 0) return target[p] > t / 64 || select_timer_at(t, target[p]) ? start_punch : start;
        if (t < 64) return start_punch;
        if (ostrel_stage_wait(board) == t / 64) return start;
        return t % 64 >= 4 && t % 64 <= 59 ? start_punch : start;
    }
    bool ready = true;
    if (!cave[p]) {
        if (target[p] >= 0) {
            ready = select_timer_at(t, target[p]) || target[p] > t / 64;
        } else {
            const int64_t lucky_start = int64_t(ostrel_stage_wait(board)) * 64 + 32;
            if (t > lucky_start) {
                wait[p] = int32_t(((t - lucky_start) * 2 + 114) / 115);
                return start;
            }
        }
    }
    return screen == 20 && held && ready ? start_guard : start;
}

void OstrelStagePick::report(StagePickReporter& reporter, int32_t pick_status, int32_t pick_number) {
    auto line = [](const std::string& text) { std::fprintf(stderr, "Ostrel's stage: %s\n", text.c_str()); };
    auto toast = [&](tr::text id) {
        if (reporter.toast) reporter.toast(tr::str(id), 6.0);
    };
    switch (pick_status) {
    case 0: return;
    case 1: line("the pick in " + std::to_string(pick_number) + " s"); return;
    case 2:
        line("the stage screen never gives this stage's Ostrel version");
        toast(tr::OSTREL_STAGE_NONE);
        return;
    case 3: {
        line("not this time (online: no second left for it)");
        const uint64_t now = reporter.now_ms ? reporter.now_ms() : SDL_GetTicks();
        reporter.not_now_until.exchange(now + 4000);
        return;
    }
    case 4:
        line("the cave's QZ3 version (Troupe Match's: its Ostrel look)");
        toast(tr::OSTREL_STAGE_TM_CAVE);
        return;
    case 5: {
        const char* kind = pick_number < 16   ? "the plain stage"
                           : pick_number < 32 ? "the Ostrel version"
                                              : "the QZ3 version";
        std::fprintf(stderr, "Ostrel's stage: the game picked stage %d (%s)\n", pick_number, kind);
        return;
    }
    default: line("not this time (online: no second left for it)"); return;
    }
}
