#include "app/testing/online_tests.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_timer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/plain_numbers.h"
#include "app/run/run_parts.h"
#include "app/testing/test_script.h"
#include "app/testing/test_shots.h"
#include "menu/game_menu.h"
#include "net/input_word.h"
#include "online/online.h"

namespace {

constexpr uint64_t seed_mix = 0x9e3779b97f4a7c15ull;
constexpr uint64_t test_pass = 60;
constexpr uint64_t game_shot_wait_ms = 100;
constexpr uint64_t page_wait_ms = 1500;
constexpr uint64_t page_shot_wait_ms = 100;
constexpr uint32_t start_cycle = 40;
constexpr uint32_t start_frames_on = 6;
constexpr uint64_t select_wait_short_ms = 4000;
constexpr int watching_mode = 4;
constexpr int start_state_not_pressed = 1;
constexpr int start_state_opponent_out = 3;
constexpr int start_state_self_out = 4;

OnlineTests& tests_of(PassContext& pass) {
    static OnlineTests run_tests;
    OnlineTests& tests = pass.online_tests ? *pass.online_tests : run_tests;
    if (!tests.read) {
        tests.read = true;
        tests.vars = read_online_test_vars();
    }
    return tests;
}

uint64_t now_ms(const OnlineTests& tests) { return tests.clock ? tests.clock() : SDL_GetTicks(); }

uint64_t seconds_ms(const char* text) {
    const double seconds = atof_plain(text);
    return seconds > 0 ? static_cast<uint64_t>(seconds * 1000.0) : 0;
}

bool set(const char* name) { return std::getenv(name) != nullptr; }

std::string value(const char* name) {
    const char* text = std::getenv(name);
    return text ? text : "";
}

// Start on 3 of every 10 passes.
bool spam_pass(const PassContext& pass) { return pass.loop.passes % 10 < 3; }

bool menu_open(const PassContext& pass) { return pass.parts.menu && pass.parts.menu->open; }

void close_menu(PassContext& pass) {
    if (menu_open(pass)) pass.parts.menu->close();
}

void refused(const tr::line& error) { std::fprintf(stderr, "online: (test) %s\n", error.english().c_str()); }

void ask_shot(OnlineTests& tests, const std::string& file) { tests.shots.push_back(file); }

// The main online page built and dropped: the online version tag brought up to date.
void refresh_version_tag(PassContext& pass) {
    bool tag_current = false;
    OnlinePageBuilder builder;
    builder.tag.tag_current = &tag_current;
    builder.tag.settings = &pass.run.settings;
    builder.tag.game = &pass.game;
    builder.tag.online = &pass.online;
    builder.tag.games = pass.games;
    builder.settings = &pass.run.settings;
    builder.menu = pass.parts.menu.get();
    builder.settings_changed = &pass.loop.settings_changed;
    builder.tag_current = &tag_current;
    // A host without a menu (a headless test's) has no page to build: the tag alone.
    if (builder.menu)
        (void)main_online_page(builder);
    else
        net_version_tag(builder.tag);
}

void room2_test(PassContext& pass, const OnlineTestVars& vars) {
    if (!vars.room2_enter && !vars.room2_create) return;
    OnlineSettings& settings = pass.run.settings.online;
    if (vars.host_public) settings.room_listed = 2;
    if (vars.room2_rule_change) settings.rule_change = 1;
    tr::line error;
    const bool started = vars.room2_enter ? pass.online.room2_enter(settings, vars.room2_code, error, false)
                                          : pass.online.room2_create(settings, error);
    if (!started) refused(error);
}

// The room page's WATCH, pressed once on the first pass the page would show it: a member in the
// line or watching, neither watching already, both seats taken. It does what the button does.
void watch_test(PassContext& pass, OnlineTests& tests) {
    Online& online = pass.online;
    const Online::Room2* room = online.room2.get();
    if (tests.watch_pressed || !room || online.mode == watching_mode) return;
    if (!(room->watcher || room->pos > 0) || !room->has_seat_a || !room->has_seat_b) return;
    tests.watch_pressed = true;
    std::fprintf(stderr, "online: (test) WATCH\n");
    online.room2_watch_table(true);
}

void online_test(PassContext& pass, const OnlineTestVars& vars) {
    if (!vars.watch && !vars.random && !vars.join && !vars.host_room) return;
    refresh_version_tag(pass);
    tr::line error;
    OnlineSettings& settings = pass.run.settings.online;
    if (vars.host_public) settings.room_listed = 2;
    Online& online = pass.online;
    bool started = false;
    if (vars.watch)
        started = online.watch_by_code(settings, vars.watch_code, error);
    else if (vars.random)
        started = online.random_begin(settings, error);
    else if (vars.join)
        started = online.join_by_code(settings, vars.join_code, error, false);
    else
        started = online.host_with_code(settings, error, "");
    if (!started) refused(error);
}

// What the Zavid 2 screen shows, joined with "|".
std::string story_key(const Online& online) {
    std::string key;
    if (const Online::Room2* room = online.room2.get()) {
        key = room->phase + "|" + std::to_string(room->line.size()) + "," + std::to_string(room->watchers) + "," +
              std::to_string(room->pos) + "," + std::to_string(room->match) + "," + std::to_string(room->streak) + "," +
              std::to_string(room->client_phase) + "|" + (room->you_ready ? "R" : "-") + "|";
        for (const Online::Room2Member& member : room->line) key += member.ready ? 'r' : 'a';
    } else {
        key = "-|-|-|";
    }
    std::string name;
    key += "|" + std::to_string(online.room2_notice(name));
    key += std::string("|") + (online.room2 ? "1" : "0");
    key += "|" + std::to_string(online.mode) + "," + std::to_string(online.lobby_phase);
    return key;
}

void the_story(PassContext& pass, OnlineTests& tests, uint64_t now) {
    StoryRecord& story = tests.story;
    if (story.phase <= 1) {
        const std::string key = story_key(pass.online);
        if (key != story.last_key) {
            story.last_key = key;
            story.phase = 1;
            story.due_ms = now + story_still_ms;
        } else if (story.phase == 0) {
            return;
        }
    }
    if (now < story.due_ms || story.captures >= story_captures) return;
    char name[64];
    std::snprintf(name, sizeof name, "story_%03d_%05.1fs", story.captures, double(now) / 1000.0);
    switch (story.phase) {
    case 1:
        story.name = name;
        ask_shot(tests, story.name + "_game.png");
        story.phase = 2;
        story.due_ms = now + game_shot_wait_ms;
        break;
    case 2:
        story.opened_menu = !menu_open(pass);
        story.steps_seen = tests.steps_done;
        if (story.opened_menu) open_online_page(pass, false);
        story.phase = 3;
        story.due_ms = now + page_wait_ms;
        break;
    case 3:
        ask_shot(tests, story.name + "_page.png");
        story.phase = 4;
        story.due_ms = now + page_shot_wait_ms;
        break;
    default:
        if (story.opened_menu && story.steps_seen == tests.steps_done) close_menu(pass);
        story.captures += 1;
        story.phase = 0;
        std::fprintf(stderr, "(test) story: %s [%s]\n", story.name.c_str(), story.last_key.c_str());
        break;
    }
}

void push_text(OnlineTests& tests, const std::string& text) {
    tests.typed.push_back(text);
    SDL_Event event{};
    event.type = SDL_EVENT_TEXT_INPUT;
    event.text.text = tests.typed.back().c_str();
    SDL_PushEvent(&event);
}

void run_step(PassContext& pass, OnlineTests& tests, const std::string& verb) {
    Online& online = pass.online;
    if (verb == "open") {
        close_menu(pass);
        open_online_page(pass, false);
    } else if (verb == "close") {
        close_menu(pass);
    } else if (verb == "leave") {
        online.room2_leave(false);
    } else if (verb == "joinline" || verb == "leaveline") {
        online.room2_set_line(verb == "joinline");
    } else if (verb == "closeroom") {
        online.room2_close();
    } else if (verb == "readyon" || verb == "readyoff") {
        online.room2_set_ready(verb == "readyon", "");
    } else if (verb.starts_with("shot:")) {
        const std::string name = verb.substr(5);
        if (shot_name_allowed(name))
            ask_shot(tests, "story_" + name + ".png");
        else
            std::fprintf(stderr, "(test) a shot's name with \"/\" or \"..\" refused: %s\n", name.c_str());
    } else if (verb.starts_with("text:")) {
        push_text(tests, verb.substr(5));
    } else if (verb.starts_with("key:")) {
        push_key_press(menu_key_scancode(verb.substr(4)));
    }
}

void the_schedule(PassContext& pass, OnlineTests& tests, uint64_t now) {
    if (!tests.schedule_read) {
        tests.schedule_read = true;
        tests.schedule = story::read_schedule(tests.vars.story_at.c_str());
    }
    for (auto step = tests.schedule.begin(); step != tests.schedule.end();) {
        if (step->at_ms > now) {
            ++step;
            continue;
        }
        const story::Step due = std::move(*step);
        step = tests.schedule.erase(step);
        tests.steps_done += 1;
        std::fprintf(stderr, "(test) story at %.1f s: %s\n", double(due.at_ms) / 1000.0, due.verb.c_str());
        run_step(pass, tests, due.verb);
    }
}

// Start alone on 6 of every 40 frames.
uint16_t start_pattern(TestOpponent& opponent) {
    const bool on = opponent.start_frames % start_cycle < start_frames_on;
    opponent.start_frames += 1;
    return on ? qz3net::input_start : 0;
}

bool table_match(const Online& online) {
    const Online::Room2* room = online.room2.get();
    return room && (room->at_table || (online.mode == watching_mode && room->watch_table));
}

}  // namespace

namespace story {

std::vector<Step> read_schedule(const char* text) {
    std::vector<Step> steps;
    if (!text) return steps;
    const std::string all = std::string(text) + ",";
    size_t from = 0;
    for (size_t comma = all.find(','); comma != std::string::npos; from = comma + 1, comma = all.find(',', from)) {
        const std::string item = all.substr(from, comma - from);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        const double seconds = atof_plain(item.c_str());
        Step step;
        step.at_ms = seconds > 0 ? static_cast<uint64_t>(seconds * 1000.0 + 0.5) : 0;
        step.verb = item.substr(colon + 1);
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace story

OnlineTestVars read_online_test_vars() {
    OnlineTestVars vars;
    vars.watch = set("QZ3_WATCH_CODE");
    vars.watch_code = value("QZ3_WATCH_CODE");
    vars.random = set("QZ3_RANDOM");
    vars.join = set("QZ3_JOIN_CODE");
    vars.join_code = value("QZ3_JOIN_CODE");
    vars.host_room = set("QZ3_HOST_ROOM");
    vars.host_public = set("QZ3_HOST_PUBLIC");
    vars.room2_enter = set("QZ3_ROOM2_ENTER");
    vars.room2_code = value("QZ3_ROOM2_ENTER");
    vars.room2_create = set("QZ3_ROOM2_CREATE");
    vars.room2_rule_change = set("QZ3_ROOM2_RULE_CHANGE");
    vars.leave_set = set("QZ3_ROOM2_LEAVE_AT");
    if (vars.leave_set) vars.leave_at = std::atoll(value("QZ3_ROOM2_LEAVE_AT").c_str());
    vars.away_set = set("QZ3_ROOM2_AWAY_AFTER");
    if (vars.away_set) vars.away_after_ms = seconds_ms(value("QZ3_ROOM2_AWAY_AFTER").c_str());
    vars.fight = set("QZ3_ROOM2_FIGHT");
    vars.fight_win = value("QZ3_ROOM2_FIGHT") == "win";
    vars.rematch_after_ms = seconds_ms(value("QZ3_ROOM2_REMATCH_AFTER").c_str());
    vars.winner_idle = set("QZ3_ROOM2_WINNER_IDLE");
    vars.spam_start = set("QZ3_ROOM2_SPAM_START");
    vars.room2_watch = set("QZ3_ROOM2_WATCH");
    vars.select_shot = set("QZ3_ROOM2_SELECT_SHOT");
    if (vars.select_shot) {
        const int seconds = std::atoi(value("QZ3_ROOM2_SELECT_SHOT").c_str());
        vars.select_wait_ms = seconds < 2 ? select_wait_short_ms : uint64_t(seconds) * 1000;
    }
    vars.story = set("QZ3_TEST_STORY");
    vars.story_at_set = set("QZ3_TEST_STORY_AT");
    vars.story_at = value("QZ3_TEST_STORY_AT");
    return vars;
}

void online_test_pass(PassContext& pass) {
    OnlineTests& tests = tests_of(pass);
    const OnlineTestVars& vars = tests.vars;
    const uint64_t now = now_ms(tests);
    const uint64_t passes = pass.loop.passes;
    if (passes == test_pass) room2_test(pass, vars);
    if (vars.leave_set && int64_t(passes) == vars.leave_at && pass.online.room2) {
        std::fprintf(stderr, "online: (test) Leave room\n");
        pass.online.room2_leave(false);
    }
    if (vars.room2_watch) watch_test(pass, tests);
    if (vars.story) the_story(pass, tests, now);
    if (vars.story_at_set) the_schedule(pass, tests, now);
    if (passes == test_pass) online_test(pass, vars);
}

uint16_t random_play(TestOpponent& opponent) {
    if (!opponent.seeded) {
        opponent.seeded = true;
        opponent.x = SDL_GetTicksNS() ^ seed_mix;
    }
    if (opponent.hold_left <= 0) {
        uint64_t x = opponent.x;
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        opponent.x = x;
        uint16_t input = 0;
        if (x % 4 == 0) input |= qz3net::input_left;
        if (x % 4 == 1) input |= qz3net::input_right;
        if (((x >> 2) & 7) == 0) input |= qz3net::input_up;
        if (((x >> 2) & 7) == 1) input |= qz3net::input_down;
        if ((x >> 5) & 1) input |= qz3net::input_punch;
        if (((x >> 6) & 3) == 0) input |= qz3net::input_kick;
        if (((x >> 8) & 7) == 0) input |= qz3net::input_guard;
        opponent.held = input;
        opponent.hold_left = int32_t((x >> 12) & 7) + 4;  // this frame and 3 to 10 more
    }
    opponent.hold_left -= 1;
    return opponent.held;
}

uint16_t online_test_word(PassContext& pass, uint16_t word) {
    OnlineTests& tests = tests_of(pass);
    const OnlineTestVars& vars = tests.vars;
    if (vars.away_set && now_ms(tests) >= vars.away_after_ms) return 0;
    Online& online = pass.online;
    const bool client = online.room2 != nullptr;
    const uint16_t spam = vars.spam_start && client && spam_pass(pass) ? qz3net::input_start : 0;
    if (!vars.fight || !client || !table_match(online) || online.mode == watching_mode) return word | spam;

    TestOpponent& opponent = tests.opponent;
    const int state = online.start_press_log();
    uint16_t out = 0;
    if (state == start_state_opponent_out) {
        const uint64_t now = now_ms(tests);
        if (!opponent.out_seen) {
            opponent.out_seen = true;
            opponent.out_since_ms = now;
        }
        if (now - opponent.out_since_ms >= vars.rematch_after_ms) out = start_pattern(opponent);
    } else {
        opponent.out_seen = false;
        if (state == start_state_not_pressed) out = start_pattern(opponent);
    }
    if (vars.fight_win && state != start_state_not_pressed && !(vars.winner_idle && state == start_state_self_out))
        out |= random_play(opponent);
    return out | spam;
}

void online_test_shots(PassContext& pass) {
    OnlineTests& tests = tests_of(pass);
    const uint64_t now = now_ms(tests);
    if (tests.vars.select_shot) {
        const int32_t count = pass.online.select_count;
        if (count != tests.selects_seen) {
            tests.selects_seen = count;
            tests.select_due_set = true;
            tests.select_due_ms = now + tests.vars.select_wait_ms;
            tests.select_due_count = count;
        }
        if (tests.select_due_set && now >= tests.select_due_ms) {
            tests.select_due_set = false;
            ask_shot(tests, "select_end_" + std::to_string(tests.select_due_count) + ".png");
        }
    }
    if (pass.glue && pass.glue->screenshot_request) {
        pass.glue->screenshot_request = false;
        ask_shot(tests, "host_room2_ready.png");
        std::fprintf(stderr, "(test) the ready check's banner: build/host_room2_ready.png\n");
    }
    const std::vector<std::string> due = std::move(tests.shots);
    tests.shots.clear();
    for (const std::string& file : due) {
        if (tests.shoot)
            tests.shoot(file);
        else
            test_window_shot(pass, file);
    }
}
