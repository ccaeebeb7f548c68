// The online glue (app/online/): the host's side of online play between the main loop's pass and
// `Online`: the glue's pass (this file, online_glue.cpp), its overlay and the room's page
// (online_overlay.cpp), a match's end (match_end.cpp), and the version tag with the online page
// builder (version_tag.h). The main loop calls it. What it may call: the run's records
// (app/run/), the game host (app/game/), the files (app/files/), and three steps of the loop
// (app/loop/): the run started again at a match's end, the audio paused with the menu, and the
// game inputs' boss-stage picker that the overlay shows.
//
// The host's online glue: once per pass, on the main thread, at the watchdog label "online", it
// drives `Online`, turns its notices into the chime, toasts and log lines, does the host's side
// of a match's start and end, and keeps the overlay and the online page current. It owns no
// thread and takes no lock but `Game::plate_text_mutex`.
//
// The host's state it works on is the main loop's, the run's parts' and the game host's, reached
// through the pass; what only the glue keeps from pass to pass is `OnlineGlue`.
//
//   online_glue.cpp     the pass in its steps, the match start, the notices, the plates, the
//                       Start-press state, the CPU notice, the step job and the frame-events hook
//   online_overlay.cpp  the banners, the notice card, the table banner, the bottom line or the
//                       link statistics, the room's page, the online page's upkeep
//   match_end.cpp       a Zavid 2 match over for this player, and back to playing alone
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run/step_result.h"
#include "localisation/tr.h"
#include "online/online.h"

struct PassContext;
struct OnlinePageBuilder;
struct SDL_AudioStream;

// What the glue keeps from pass to pass (one instance for the run; times are ms of SDL's clock).
struct OnlineGlue {
    // --- the glue's own state (zero at start unless said)
    uint64_t room2_idle_since = 0;     // first seen idle in a Zavid 2 room; 0 otherwise
    bool room2_page_opened = false;    // the room's page was opened once for this idle spell
    bool room2_page_by_glue = false;   // the glue itself opened or selected the room's page
    bool room2_page_autoclose = false; // close the online page when a match or watching starts
    bool menu_was_open = false;        // the menu's open state seen by the previous pass
    bool drop_notice_on = false;       // the connection-dropped notice is up
    uint64_t rematch_wait_since = 0;   // when "the other (a rematch)" was first seen
    int32_t last_start_state = 0;      // the Start-press state logged last
    uint64_t ready_banner_since = 0;   // when the ready check's banner first showed in this run
    bool ready_shot_done = false;      // QZ3_ROOM2_SHOT's screenshot was asked for
    uint64_t table_banner_since = 0;   // when the Zavid 2 table banner started
    int32_t catch_up_shown = -1;       // the catch-up percentage shown; -1 none
    uint64_t catch_up_watch = 0;       // the watch id `catch_up_shown` belongs to
    bool catch_up_near_live = false;   // the watch began fewer than 300 frames behind
    bool link_stats_shown = false;     // the overlay's link statistics are up
    uint64_t link_stats_at = 0;        // when they were last filled
    Online::LinkStats shown_link_stats;
    int32_t room2_view_shown = 0;      // the Zavid 2 view number the page was last rebuilt for
    std::string last_status_text;      // the status text the page was last refreshed for

    // --- the host's state that no other part of the host keeps. The rest is the main loop's:
    // match on (`MainLoop::online_match_begun`), the board saved with its copy
    // (`online_board`, `user_nvram`), the settings-block copy (`settings_block`), the audio
    // pause's flag (`audio_paused`), the carried input bits (`carried_start`).
    std::vector<uint8_t> held_back_commands;  // put in front of a frame's own by the hook
    uint64_t frame_counter = 0;               // board frames of the match, from the boot count
    std::string countries[2];                 // the two sides' country codes of the match
    bool menu_closed_for_match = false;       // the glue closed the menu at a match's start
    bool restart_pacing = false;              // asks the main loop to restart its pacing clock
    bool screenshot_request = false;          // asks the host to save the window's picture
    uint64_t page_refresh_at = 0;             // last time the glue refreshed the online page
    int32_t last_mode = 0;                    // `Online::Mode` seen by the previous pass
    std::string last_room_code;               // the room code seen by the previous pass
    std::string shot_env;                     // QZ3_ROOM2_SHOT's value, read at start; empty: off
    bool shot_env_read = false;

    // --- h45a: the run's pieces the glue reaches, and its own few values
    bool tag_current = false;                   // the version tag agrees with the settings
    OnlinePageBuilder* page_builder = nullptr;  // the run's; none in tests that build no page
    std::function<void()> open_online_pages{};  // the pause page, its Online row, the online page
    SDL_AudioStream* chime_stream = nullptr;    // opened by the first chime
    bool cpu_notice_again = false;              // the CPU notice was cut short: show it once more
};

// --- online_glue.cpp
// One pass of the glue. Main thread only, once per pass.
void online_glue_frame(PassContext& pass, OnlineGlue& glue);
// The index of a two-letter country code in the flag table ("ad" 0 .. "zw" 256), any case; -1
// when it is not there or not two characters.
int32_t flag_index(const char* code, size_t length);
// The renderer's notice that the 3D runs on the CPU, with its reason and what to do.
struct CpuNotice {
    tr::line why;
    tr::line todo;
    bool cut = false;  // drawn at 1x without antialiasing for this run
};
tr::line cpu_notice_line(const CpuNotice& notice);
// Opens the menu on the pause menu's root page with its Online row selected and pushes the
// online page; `from_glue` raises `online_menu::room2_page_from_glue` for the push. Does nothing
// while the menu is not ready.
void open_online_page(PassContext& pass, bool from_glue);

// --- online_overlay.cpp, called by the pass in its order
// The match-start banners of notice kind 0 (a match) or 4 (watching).
void glue_match_start_banner(PassContext& pass, OnlineGlue& glue, int32_t kind);
// The room's page: alone at the table, a page the glue opened closed at a match's start.
void glue_room_page(PassContext& pass, OnlineGlue& glue, uint64_t now);
// The banner, the notice card, the table banner and the bottom line or link statistics;
// `start_state` is this pass's Start-press state.
void glue_overlay(PassContext& pass, OnlineGlue& glue, int32_t start_state, uint64_t now);
// The online page's upkeep, while the menu is open.
void glue_online_page(PassContext& pass, OnlineGlue& glue, uint64_t now);

// --- match_end.cpp
// The player's match in a Zavid 2 room is over; the board keeps the match's data.
void room2_match_over(PassContext& pass, OnlineGlue& glue);
// The online activity is over: the player's own data back, the game booted again, the online
// page shown.
void back_to_playing_alone(PassContext& pass, OnlineGlue& glue);

// --- h45a: the game's thread's part of an online pass
// The job that runs a pass's last online frame on the game's thread: `Online::step` with the
// input, its result and time into `result`.
std::function<void()> online_step_job(Online& online, uint16_t input, StepResult* result);
// The hook that `Game::finish_frame` takes a match frame's sound commands from: the game's
// events, with the held-back commands in front (then emptied).
std::function<void(std::vector<uint8_t>&)> frame_events_hook(Online& online, std::vector<uint8_t>& held_back);
// What the Start-press state of a pass depends on besides `Online::start_press_log`.
struct StartPressFacts {
    bool playing = false;  // a match or watching (modes 3 and 4)
    bool interrupted = false;
    int32_t seconds_left = 0;  // the interrupted session's seconds before it counts as lost
    bool menu_open = false;
    bool vs_ended = true;  // the VS banner has ended (or never ran)
};
// The pass's Start-press state (0 no one .. 4 the other's rematch), `pressing` asked only when
// the prompt can show; a change is logged.
int32_t start_press_state(const StartPressFacts& facts, const std::function<int32_t()>& pressing, OnlineGlue& glue,
                          uint64_t now);
// A side's name-plate text for its Zavid 2 streak: "" for none, "1 WIN", "2 WINS" and on.
std::string plate_text(int32_t streak);
