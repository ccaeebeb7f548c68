// The online and Zavid 2 test drivers: environment variables that start an online activity on
// pass 60, leave a room at a given pass, play as a simple opponent, and tell the story of a
// Zavid 2 room in screenshots, optionally following a timed schedule of menu and room actions.
// Everything is off unless its variable is set.
//
// The drivers keep one `OnlineTests` for the run: the pass's own when `PassContext::online_tests`
// points at one (the tests of the drivers), else the process's. Times are milliseconds since the
// program started (SDL_GetTicks) unless the record's clock says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

struct PassContext;

namespace story {

// One timed action of the story's schedule.
struct Step {
    uint64_t at_ms = 0;  // since the program started
    std::string verb;
};

// QZ3_TEST_STORY_AT's grammar: comma-separated "seconds:verb" items in their own order; an item
// without ":" is dropped, and the verb is everything after the first ":".
std::vector<Step> read_schedule(const char* text);

}  // namespace story

// The variables, read once on first use.
struct OnlineTestVars {
    // The pass-60 online test.
    std::string watch_code;  // QZ3_WATCH_CODE
    bool watch = false;
    bool random = false;    // QZ3_RANDOM
    std::string join_code;  // QZ3_JOIN_CODE
    bool join = false;
    bool host_room = false;    // QZ3_HOST_ROOM (its value is not used)
    bool host_public = false;  // QZ3_HOST_PUBLIC
    // The pass-60 Zavid 2 test and the leave.
    std::string room2_code;  // QZ3_ROOM2_ENTER
    bool room2_enter = false;
    bool room2_create = false;       // QZ3_ROOM2_CREATE
    bool room2_rule_change = false;  // QZ3_ROOM2_RULE_CHANGE
    bool leave_set = false;          // QZ3_ROOM2_LEAVE_AT
    int64_t leave_at = 0;
    // The test opponent.
    bool away_set = false;  // QZ3_ROOM2_AWAY_AFTER, in ms
    uint64_t away_after_ms = 0;
    bool fight = false;             // QZ3_ROOM2_FIGHT
    bool fight_win = false;         // its value is "win"
    uint64_t rematch_after_ms = 0;  // QZ3_ROOM2_REMATCH_AFTER
    bool winner_idle = false;       // QZ3_ROOM2_WINNER_IDLE
    bool spam_start = false;        // QZ3_ROOM2_SPAM_START
    bool room2_watch = false;       // QZ3_ROOM2_WATCH: the room page's WATCH once it is offered
    // The shots and the story.
    bool select_shot = false;  // QZ3_ROOM2_SELECT_SHOT
    uint64_t select_wait_ms = 0;
    bool story = false;    // QZ3_TEST_STORY
    std::string story_at;  // QZ3_TEST_STORY_AT
    bool story_at_set = false;
};

// Reads every variable of the drivers from the environment.
OnlineTestVars read_online_test_vars();

// The story's record: what the screen showed last and where the current capture is.
struct StoryRecord {
    std::string last_key;
    int32_t phase = 0;  // 0 still, 1 waiting for stillness, 2 menu, 3 page shot, 4 done
    uint64_t due_ms = 0;
    int32_t captures = 0;  // at most story_captures
    std::string name;      // the current capture's
    bool opened_menu = false;
    uint64_t steps_seen = 0;  // the schedule step count when the story opened the menu
};

inline constexpr int32_t story_captures = 80;
inline constexpr uint64_t story_still_ms = 1200;

// The test opponent's state from frame to frame.
struct TestOpponent {
    bool seeded = false;
    uint64_t x = 0;             // the xorshift generator
    uint16_t held = 0;          // the random input being held
    int32_t hold_left = 0;      // frames it is held for still
    uint32_t start_frames = 0;  // frames counted for the Start pattern
    bool out_seen = false;      // the opponent's going out (state 3) was seen
    uint64_t out_since_ms = 0;
};

struct OnlineTests {
    bool read = false;
    OnlineTestVars vars;
    StoryRecord story;
    bool schedule_read = false;
    std::vector<story::Step> schedule;
    uint64_t steps_done = 0;       // the schedule step count
    bool watch_pressed = false;    // QZ3_ROOM2_WATCH's one press done
    std::list<std::string> typed;  // texts of "text:" steps; their events point into them
    TestOpponent opponent;
    // The window shots asked for, as file names in the shots' folder, taken in the shot step.
    std::vector<std::string> shots;
    // QZ3_ROOM2_SELECT_SHOT: the count of ended character selects seen and the pending shot.
    int32_t selects_seen = 0;
    bool select_due_set = false;
    uint64_t select_due_ms = 0;
    int32_t select_due_count = 0;
    // Milliseconds since the program started; SDL_GetTicks when empty.
    std::function<uint64_t()> clock;
    // Takes one asked-for window shot; test_window_shot when empty.
    std::function<void(const std::string& file)> shoot;
};

// The pass's online tests, in the test step near the start of the pass.
void online_test_pass(PassContext& pass);
// The test opponent: the local input word of one online frame, changed as the variables ask.
uint16_t online_test_word(PassContext& pass, uint16_t word);
// The drivers' window shots, in the pass's shot step: the story's and the schedule's, the
// select end's and the ready check's.
void online_test_shots(PassContext& pass);

// The next random input of the test opponent's random play (one call a frame): never Start,
// Escape or Coin, each drawn input held for 4 to 11 frames.
uint16_t random_play(TestOpponent& opponent);
