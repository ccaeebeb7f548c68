// The boss-stage picker: its filter over synthetic game RAM, the cursor model, the timer rules,
// the reports, and whole picks against a small model of the stage screen run frame by frame,
// offline and with the input delays a match can have.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "board/games.h"
#include "board/tarsus.h"
#include "extras/stage_pick.h"

namespace {

constexpr uint16_t up = 0x1, down = 0x2, left = 0x4, right = 0x8;
constexpr uint16_t punch = 0x10, kick = 0x20, guard = 0x40, escape = 0x80, start = 0x100;

// The stage screen's RAM, as the game keeps it.
struct ScreenRam {
    tk::Tarsus board;

    explicit ScreenRam(const tk::GameDesc& game = tk::qz3_game) {
        board.desc = &game;
        board.ram.assign(8u << 20, 0);
        set(0x102008, 5);     // the versus screens
        set(0x102010, 20);    // the stage screen
        set(0x106092, 0);     // player 1 picks
        set(0x10636A, 0xFF);  // nothing picked yet
    }
    void set(uint32_t address, uint8_t value) { board.ram[address ^ 3] = value; }
    int get(uint32_t address) const { return board.ram[address ^ 3]; }
    void set_timer(uint32_t value) { std::memcpy(board.ram.data() + 0x10200C, &value, 4); }
    uint32_t timer() const {
        uint32_t value = 0;
        std::memcpy(&value, board.ram.data() + 0x10200C, 4);
        return value;
    }
    void set_cursor(int row, int column) {
        set(0x1020C5, uint8_t(row));
        set(0x1020C6, uint8_t(column));
    }
    int counter() const { return get(0x10637C); }
    void set_counter(int value) { set(0x10637C, uint8_t(value)); }
    void set_held(bool player1, bool player2) { set(0x100083, uint8_t((player1 ? 0x10 : 0) | (player2 ? 0x20 : 0))); }
};

// A counter whose lucky second is `second`.
int counter_for(int second) { return (17 - second % 17) % 17; }

TEST(StagePickTimer, seconds_and_seconds_at_follow_the_frame_part) {
    struct Row {
        int64_t timer;
        int64_t seconds;
        int64_t at;  // the second select_timer_at accepts; -1 none
    };
    const Row rows[] = {
        {-5, 0, 0},
        {0, 0, 0},
        {63, 0, 0},
        {64, 0, -1},  // 1 s, part 0: the second before
        {64 + 4, 0, 1},
        {64 + 8, 1, 1},
        {64 + 59, 1, 1},
        {64 + 60, 1, -1},  // a part past 59 counts in none
        {10 * 64 + 3, 9, -1},
        {10 * 64 + 7, 9, 10},
        {10 * 64 + 20, 10, 10},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(select_timer_seconds(r.timer), r.seconds) << r.timer;
        for (int64_t s = 0; s <= 12; ++s) EXPECT_EQ(select_timer_at(r.timer, s), s == r.at) << r.timer << " " << s;
    }
}

TEST(StagePickFilter, one_frame_over_synthetic_ram) {
    struct Row {
        const char* name;
        bool troupe;
        int32_t mode;
        int screen, side, picked, counter, row, column;
        bool held;
        int player;
        uint16_t word;
        int ahead;
        bool offline;
        uint16_t out;
        int32_t status, number, counter_after, wait;
    };
    const int t = 10 * 64 + 20;  // second 10, part 20
    // clang-format off
    const Row rows[] = {
        {"off passes everything", false, 0, 20, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 0, 0, 3, -1},
        {"the other player passes", false, 7, 20, 0, 0xFF, 3, 0, 0, true, 1, start | guard, 0, true, start | guard, 0, 0, 3, -1},
        {"player 2 picks", false, 7, 20, 1, 0xFF, 3, 0, 0, false, 1, start | guard, 0, true, start, 1, 0, 7, -1},
        {"not the stage screens", false, 7, 18, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 0, 0, 3, -1},
        {"Ostrel offline: the counter made lucky", false, 7, 20, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 1, 0, 7, -1},
        {"Ostrel offline before Start is registered", false, 7, 20, 0, 0xFF, 3, 0, 0, false, 0, start | guard, 0, true, start, 1, 0, 7, -1},
        {"Ostrel on screen 19 holds Start", false, 7, 19, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start, 1, 0, 7, -1},
        {"the counter stays a byte", false, 7, 20, 0, 0xFF, 250, 0, 0, true, 0, start | guard, 0, true, start | guard, 1, 0, 250 + 12 - 17, -1},
        {"mode 1 acts as 7", false, 1, 20, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 1, 0, 7, -1},
        {"mode 9 acts as 7", false, 9, 20, 0, 0xFF, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 1, 0, 7, -1},
        {"mode 3: Guard alone", false, 3, 20, 0, 0xFF, 3, 0, 0, true, 0, guard, 0, true, start | guard, 1, 0, 7, -1},
        {"mode 4: Guard is not its button", false, 4, 20, 0, 0xFF, 3, 0, 0, true, 0, guard, 0, true, guard, 0, 0, 3, -1},
        {"mode 6: Escape", false, 6, 20, 0, 0xFF, 3, 0, 0, true, 0, escape, 0, true, start | guard, 1, 0, 7, -1},
        {"stage 6 never gives Ostrel", false, 7, 20, 0, 0xFF, 3, 1, 4, true, 0, start | guard, 0, true, start | guard, 2, 0, 3, -1},
        {"stage 4 in the base game", false, 7, 20, 0, 0xFF, 3, 0, 3, true, 0, start | guard, 0, true, start | guard, 2, 0, 3, -1},
        {"the cave in Troupe Match", true, 7, 20, 0, 0xFF, 3, 0, 3, true, 0, start | guard, 0, true, start, 4, 0, 3, -1},
        {"QZ3 offline: a lucky counter moved off", true, 7, 20, 0, 0xFF, 7, 0, 0, true, 0, start | punch, 0, true, start | punch, 0, 0, 8, -1},
        {"QZ3 offline on stage 6: a plain guess", true, 7, 20, 0, 0xFF, 7, 1, 4, true, 0, start | punch, 0, true, start | punch, 0, 0, 7, -1},
        {"Kick with Start: a plain pick", false, 7, 20, 0, 0xFF, 3, 0, 0, true, 0, start | kick | left, 0, true, left, 0, 0, 3, -1},
        {"Kick with Start on screen 19 passes", false, 7, 19, 0, 0xFF, 3, 0, 0, true, 0, start | kick, 0, true, start | kick, 0, 0, 3, -1},
        {"Kick without Start passes", false, 7, 20, 0, 0xFF, 3, 0, 0, true, 0, kick, 0, true, kick, 0, 0, 3, -1},
        {"Start alone passes", false, 7, 20, 0, 0xFF, 3, 0, 0, true, 0, start, 0, true, start, 0, 0, 3, -1},
        {"the game's pick reported", false, 7, 20, 0, 20, 3, 0, 0, true, 0, start | guard, 0, true, start | guard, 5, 20, 3, -1},
        {"online: no lucky second left", false, 7, 20, 0, 0xFF, counter_for(12), 0, 0, true, 0, start | guard, 2, false, start | guard, 3, 0, counter_for(12), -1},
        {"online: second 11 is past the limit", false, 7, 20, 0, 0xFF, counter_for(11), 0, 0, true, 0, start | guard, 0, false, start | guard, 3, 0, counter_for(11), -1},
        {"online: inside the lucky second", false, 7, 20, 0, 0xFF, counter_for(10), 0, 0, true, 0, start | guard, 0, false, start | guard, 1, 0, counter_for(10), -1},
        {"online: a countdown to second 5", false, 7, 20, 0, 0xFF, counter_for(5), 0, 0, true, 0, start | guard, 2, false, start, 1, 5, counter_for(5), 6},
        {"online: second 0 is always left", false, 7, 20, 0, 0xFF, 0, 0, 0, true, 0, start | guard, 0, false, start, 1, 10, 0, 11},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScreenRam ram(r.troupe ? tk::qz3tm_game : tk::qz3_game);
        ram.set(0x102010, uint8_t(r.screen));
        ram.set(0x106092, uint8_t(r.side));
        ram.set(0x10636A, uint8_t(r.picked));
        ram.set_counter(r.counter);
        ram.set_cursor(r.row, r.column);
        ram.set_held(r.held && r.player == 0, r.held && r.player == 1);
        ram.set_timer(uint32_t(t + r.ahead));
        OstrelStagePick pick;
        pick.mode = r.mode;
        int32_t status = -1, number = -1;
        EXPECT_EQ(pick.filter(ram.board, r.player, r.word, r.ahead, r.offline, status, number), r.out);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(ram.counter(), r.counter_after);
        EXPECT_EQ(pick.wait[r.player & 1], r.wait);
    }
}

TEST(StagePickFilter, the_online_limit_counts_the_input_delay) {
    // The lucky second 10 starts at 640; a word sent at 652 reaches the game at 645 with seven
    // frames of delay, too late to be sure of it, and at 650 with two.
    for (const int delay : {7, 2}) {
        SCOPED_TRACE(delay);
        ScreenRam ram;
        ram.set_counter(counter_for(10));
        ram.set_timer(10 * 64 + 12);
        ram.set_held(true, false);
        OstrelStagePick pick;
        int32_t status = 0, number = 0;
        pick.filter(ram.board, 0, start | guard, delay, false, status, number);
        EXPECT_EQ(status, delay == 7 ? 3 : 1);
    }
}

TEST(StagePickFilter, acts_only_for_the_known_program) {
    tk::GameDesc other = tk::qz3_game;
    other.mode_byte_at = 0x102000;
    ScreenRam ram(other);
    ram.set_timer(10 * 64 + 20);
    ram.set_held(true, false);
    OstrelStagePick pick;
    int32_t status = 0, number = 0;
    EXPECT_EQ(pick.filter(ram.board, 0, start | guard, 0, true, status, number), start | guard);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ram.counter(), 0);
}

TEST(StagePickFilter, small_ram_reads_as_zero_and_is_never_written) {
    tk::Tarsus board;
    board.desc = &tk::qz3_game;
    board.ram.assign(0x1000, 0);
    OstrelStagePick pick;
    int32_t status = 0, number = 0;
    EXPECT_EQ(pick.filter(board, 0, start | guard, 3, true, status, number), start | guard);
    EXPECT_EQ(pick.predict(board, 0, right, 3), 9);
}

TEST(StagePickFilter, a_pick_ends_when_the_game_leaves_the_stage_screen) {
    ScreenRam ram;
    ram.set_timer(10 * 64 + 20);
    ram.set_counter(3);
    OstrelStagePick pick;
    int32_t status = 0, number = 0;
    EXPECT_EQ(pick.filter(ram.board, 0, start | guard, 0, true, status, number), start);  // Start not registered yet
    EXPECT_TRUE(pick.active[0]);
    EXPECT_EQ(pick.target[0], 10);
    ram.set(0x102008, 6);
    EXPECT_EQ(pick.filter(ram.board, 0, 0, 0, true, status, number), 0);
    EXPECT_FALSE(pick.active[0]);
    EXPECT_EQ(pick.target[0], -1);
}

TEST(StagePickCursor, the_model_replays_the_words_not_yet_seen) {
    struct Row {
        const char* name;
        int row, column;
        std::vector<uint16_t> recent;  // oldest first; the ring's last entries
        uint16_t word;
        int ahead;
        int stage;
    };
    const Row rows[] = {
        {"still", 0, 0, {}, 0, 0, 14},
        {"right", 0, 0, {}, right, 0, 9},
        {"a held right moves once", 0, 0, {right}, right, 0, 14},
        {"right wraps on the upper row", 0, 5, {}, right, 0, 14},
        {"right wraps on the lower row", 1, 6, {}, right, 0, 2},
        {"left wraps the lower row to column 6", 1, 0, {}, left, 0, 13},
        {"left wraps the upper row to column 5", 0, 0, {}, left, 0, 5},
        {"down", 0, 2, {}, down, 0, 11},
        {"up from column 6 goes to column 0", 1, 6, {}, up, 0, 14},
        {"up with left held is left-up", 1, 2, {left}, up | left, 0, 9},
        {"right-down", 0, 2, {}, right | down, 0, 8},
        {"right-down past column 6", 1, 6, {}, right | down, 0, 2},
        {"right and up with left held", 1, 2, {left}, right | up | left, 0, 9},
        {"right and up without left", 1, 2, {}, right | up, 0, 12},
        {"right, up and down: right-up", 1, 2, {}, right | up | down, 0, 4},
        {"down and up with right held: right-up", 1, 2, {right}, right | down | up, 0, 4},
        {"down with right held: right-down", 0, 2, {right}, right | down, 0, 8},
        {"down and up, nothing held: up", 1, 2, {}, down | up, 0, 12},
        {"left-up from column 0", 1, 0, {}, left | up, 0, 5},
        {"an unseen right counts", 0, 0, {right, 0}, 0, 2, 9},
        {"a seen right does not", 0, 0, {right, 0}, 0, 1, 14},
        {"two unseen presses", 0, 0, {right, 0, right}, 0, 3, 12},
        {"a bad cursor answers the kept stage", 2, 0, {}, right, 0, 77},
        {"a column past its row answers the kept stage", 0, 6, {}, right, 0, 77},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScreenRam ram;
        ram.set_cursor(r.row, r.column);
        ram.set(0x1020C7, 77);
        OstrelStagePick pick;
        pick.ring_pos[0] = 30;  // the ring wraps under the recent words
        for (uint16_t w : r.recent) pick.remember(0, w);
        EXPECT_EQ(pick.predict(ram.board, 0, r.word, r.ahead), r.stage);
        EXPECT_GE(pick.ring_pos[0], 0);
        EXPECT_LT(pick.ring_pos[0], 32);
    }
}

TEST(StagePickReport, lines_toasts_and_the_hold_off) {
    struct Row {
        int32_t status, number;
        const char* line;  // "" none
        bool toast;
        bool hold_off;
    };
    const Row rows[] = {
        {0, 0, "", false, false},
        {1, 3, "Ostrel's stage: the pick in 3 s\n", false, false},
        {2, 0, "Ostrel's stage: the stage screen never gives this stage's Ostrel version\n", true, false},
        {3, 0, "Ostrel's stage: not this time (online: no second left for it)\n", false, true},
        {4, 0, "Ostrel's stage: the cave's QZ3 version (Troupe Match's: its Ostrel look)\n", true, false},
        {5, 12, "Ostrel's stage: the game picked stage 12 (the plain stage)\n", false, false},
        {5, 16, "Ostrel's stage: the game picked stage 16 (the Ostrel version)\n", false, false},
        {5, 40, "Ostrel's stage: the game picked stage 40 (the QZ3 version)\n", false, false},
        {9, 0, "Ostrel's stage: not this time (online: no second left for it)\n", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        StagePickReporter reporter;
        std::vector<double> toasts;
        reporter.toast = [&toasts](const std::string& text, double seconds) {
            EXPECT_FALSE(text.empty());
            toasts.push_back(seconds);
        };
        reporter.now_ms = [] { return uint64_t(1000); };
        ::testing::internal::CaptureStderr();
        OstrelStagePick::report(reporter, r.status, r.number);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.line);
        EXPECT_EQ(toasts, r.toast ? std::vector<double>{6.0} : std::vector<double>{});
        EXPECT_EQ(reporter.not_now_until.load(), r.hold_off ? 5000u : 0u);
    }
}

// The stage screen as the game runs it, reduced to what a pick needs: the timer counts seconds x
// 64 + a part from 59 down to 0 once a frame; the game registers Start as held one frame after it
// sees it; a new Punch, Kick, Guard or Escape confirms the stage under the cursor. With Start held,
// a confirm in a lucky second ((second + counter) mod 17 = 0) gives the Ostrel version, except on
// stages 4 and 6; otherwise Troupe Match gives the QZ3 version and the base game the plain stage.
// At 0 the stage under the cursor is taken as it is.
class StageScreen {
public:
    explicit StageScreen(ScreenRam& ram_, int stage_row, int stage_column) : ram(ram_) {
        ram.set_cursor(stage_row, stage_column);
        ram.set_timer(15 * 64 + 59);
    }

    // One frame with the word that reaches the game.
    void frame(uint16_t word) {
        if (ram.get(0x10636A) != 0xFF) return;
        const int stage = cursor_stage();
        const uint16_t fresh = word & ~previous & (punch | kick | guard | escape);
        const bool held = (ram.get(0x100083) & 0x10) != 0;
        const uint32_t t = ram.timer();
        if (fresh) {
            const int part = int(t % 64);
            const int second = part >= 4 ? int(t / 64) : std::max(int(t / 64) - 1, 0);
            const bool lucky = (second + ram.counter()) % 17 == 0 && stage != 4 && stage != 6;
            if (held && lucky)
                pick(stage + 16);
            else if (held && troupe())
                pick(stage + 32);
            else
                pick(stage);
        } else if (t == 0) {
            pick(stage);
        }
        previous = word;
        ram.set_held((word & start) != 0, false);
        const uint32_t part = t % 64;
        if (t > 0) ram.set_timer(part == 0 ? t - 64 + 59 : t - 1);
    }

    int picked() const { return ram.get(0x10636A) == 0xFF ? -1 : ram.get(0x10636A); }

private:
    bool troupe() const { return std::strcmp(ram.board.desc->id, "qz3tm") == 0; }
    int cursor_stage() const {
        static const int stages[2][7] = {{14, 9, 12, 4, 1, 5, 0}, {2, 7, 11, 8, 6, 15, 13}};
        return stages[ram.get(0x1020C5)][ram.get(0x1020C6)];
    }
    void pick(int stage) { ram.set(0x10636A, uint8_t(stage)); }

    ScreenRam& ram;
    uint16_t previous = 0;
};

struct Pick {
    const char* name;
    bool troupe;
    int32_t mode;
    int row, column;
    int counter;
    int ask_at;        // the frame of the player's request
    uint16_t buttons;  // pressed with Start (or alone when `with_start` is false)
    bool with_start;
    int expected_stage;  // the game's pick
    int32_t refusal;     // the status the picker reports instead of taking over; 0 none
};

// Whole picks from the player's request to the game's pick. Returns the game's pick (-1 none) and
// the statuses reported; online, Start must stay held for the player while a countdown runs.
int run_pick(const Pick& p, bool offline, int delay, std::vector<int32_t>& statuses) {
    ScreenRam ram(p.troupe ? tk::qz3tm_game : tk::qz3_game);
    ram.set_counter(p.counter);
    StageScreen screen(ram, p.row, p.column);
    OstrelStagePick pick;
    pick.mode = p.mode;
    std::deque<uint16_t> line(size_t(delay), 0);  // words on their way to the game
    for (int f = 0; f < 15 * 60 + 80 && screen.picked() < 0; ++f) {
        uint16_t word = 0;
        if (f >= p.ask_at && f < p.ask_at + 4) {
            word = p.with_start ? start : 0;
            if (f > p.ask_at || !p.with_start) word |= p.buttons;
        }
        pick.wait[0] = -1;
        int32_t status = 0, number = 0;
        const uint16_t out = pick.filter(ram.board, 0, word, delay, offline, status, number);
        pick.remember(0, out);
        if (status != 0) statuses.push_back(status);
        if (pick.wait[0] >= 0) {
            EXPECT_EQ(out, start) << "frame " << f;
        }
        line.push_back(out);
        const uint16_t arriving = line.front();
        line.pop_front();
        screen.frame(arriving);
    }
    // The picker's report of the game's pick comes on the frame after it.
    int32_t status = 0, number = 0;
    pick.filter(ram.board, 0, 0, delay, offline, status, number);
    if (status != 0) statuses.push_back(status);
    if (status == 5) {
        EXPECT_EQ(number, screen.picked());
    }
    return screen.picked();
}

// clang-format off
const Pick offline_picks[] = {
    {"Ostrel at once", false, 7, 0, 0, 3, 40, guard, true, 14 + 16, 0},
    {"Ostrel early in a second", false, 7, 0, 1, 3, 54, guard, true, 9 + 16, 0},
    {"Ostrel late in a second", false, 7, 0, 1, 3, 57, guard, true, 9 + 16, 0},
    {"Ostrel by Guard alone (mode 3)", false, 3, 1, 1, 3, 40, guard, false, 7 + 16, 0},
    {"Ostrel by Kick alone (mode 5)", false, 5, 1, 1, 3, 40, kick, false, 7 + 16, 0},
    {"never on stage 6", false, 7, 1, 4, 3, 40, guard, true, 6, 2},
    {"the cave's QZ3 version", true, 7, 0, 3, 3, 40, guard, true, 4 + 32, 4},
    {"the QZ3 version though the second is lucky", true, 7, 0, 0, 2, 40, punch, true, 14 + 32, 0},
    {"the plain stage by Start + Kick", true, 7, 0, 0, 2, 40, kick, true, 14, 0},
    {"the plain stage by Start + Escape", false, 7, 1, 5, 2, 40, escape, true, 15, 0},
};
const Pick online_picks[] = {
    {"Ostrel: counted down to its second", false, 7, 0, 0, counter_for(9), 40, guard, true, 14 + 16, 0},
    {"Ostrel in the lucky second itself", false, 7, 0, 2, counter_for(15), 30, guard, true, 12 + 16, 0},
    {"Ostrel at the last second", false, 7, 0, 2, counter_for(0), 40, guard, true, 12 + 16, 0},
    {"no lucky second left", false, 7, 0, 0, counter_for(16), 40, guard, true, 14, 3},
    {"the QZ3 version past a lucky second", true, 7, 1, 2, counter_for(14), 70, punch, true, 11 + 32, 0},
    {"the QZ3 version asked at a second's end", true, 7, 1, 2, counter_for(14), 52, punch, true, 11 + 32, 0},
    {"the plain stage by Start + Kick", true, 7, 1, 2, counter_for(14), 40, kick, true, 11, 0},
    {"the cave's QZ3 version", true, 7, 0, 3, counter_for(9), 40, guard, true, 4 + 32, 4},
};
// clang-format on

void expect_pick(const Pick& p, int picked, const std::vector<int32_t>& statuses) {
    EXPECT_EQ(picked, p.expected_stage);
    ASSERT_FALSE(statuses.empty());
    if (p.refusal != 0) {
        EXPECT_EQ(statuses.front(), p.refusal);
    }
    EXPECT_EQ(statuses.back(), 5);
}

TEST(StagePickModel, offline_picks_give_what_was_asked) {
    for (const Pick& p : offline_picks) {
        SCOPED_TRACE(p.name);
        std::vector<int32_t> statuses;
        const int picked = run_pick(p, true, 0, statuses);
        expect_pick(p, picked, statuses);
    }
}

TEST(StagePickModel, online_picks_give_what_was_asked_with_every_input_delay) {
    for (const Pick& p : online_picks) {
        for (int delay = 0; delay <= 7; ++delay) {
            SCOPED_TRACE(std::string(p.name) + ", delay " + std::to_string(delay));
            std::vector<int32_t> statuses;
            const int picked = run_pick(p, false, delay, statuses);
            expect_pick(p, picked, statuses);
        }
    }
}

}  // namespace
