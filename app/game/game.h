// The game host and its threads (app/game/): `Game` (this file) in the files listed below, and
// beside it the tile generator's side (video_side.h, tile_side.h), what boot, restart and the
// match-start hook read besides the host (boot_state.h), the match-found chime (chime.h), the
// performance cores (cores.h) and the watchdog (watchdog.h). What it may call: the files
// (app/files/) and nothing else of the host; start-up, the loop, the online glue and the test
// automation call it.
//
// The game host: the one object that owns everything a running game needs on the host side, from
// the board to the pictures the window shows. SDL_main builds it on first use (a function-local
// static) and it is destroyed after SDL_main returns; tests build their own.
//
// Who touches what. The board, the dudodiiler and the frame products belong to the thread that
// runs frames: the game thread while it has work posted, otherwise the main thread, which
// touches them only after `wait_idle`. That wait orders every hand-over, so the frame products
// need no lock. The sound board belongs to the sound thread while it runs a sound frame, to
// everyone else under `sound_mutex` while `sound_busy` is clear. The locks are the game mutex,
// the sound mutex, `plate_text_mutex` and the line worker's own; no thread holds two at once.
//
// Members are in construction order; destruction runs the other way and the teardown relies on
// it: the threads are joined first, then the pictures go, the line worker is stopped, and the
// board goes last.
//
// Implemented, by group, in:
//   game.cpp          set-up, load, teardown
//   game_thread.cpp   the game thread
//   frame_end.cpp     finishing a frame and the display side's copy
//   sound_thread.cpp  the sound thread and the audio stream
//   boot.cpp          boot, restart, dudodiiling a changed program
//   net_hooks.cpp     the hooks that the netplay adapter calls
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/game/boot_state.h"
#include "app/game/chime.h"
#include "app/game/video_side.h"
#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "display/frame_pictures.h"
#include "sound/sound_board.h"
#include "video/scene_builder.h"

struct SDL_AudioStream;
struct SDL_Renderer;
class game_menu;

// Where the frames' time went, in milliseconds summed over the frames timed.
struct FrameTimes {
    double board_ms = 0;       // both halves of the board's frames
    double sound_wait_ms = 0;  // waiting for the sound thread's previous frame
    double scene_ms = 0;       // building the scenes
    double layers_ms = 0;      // waiting for the line worker's 2D layers
    double sky_ms = 0;         // the layer shift, the rows past the screen and the sky
    uint64_t frames = 0;       // frames whose sound was handed over
};

// The back layer's scroll estimate: the previous frame's inputs and this frame's result.
struct SkyShift {
    std::vector<uint8_t> data_before;  // tile_frame_data_size bytes
    Picture back_before;
    bool found = false;  // a shift was found and the frame pairs with the previous one
    float x = 0;
    float y = 0;
    // The sky-lag tracker followed this frame (it pairs with the previous one and QZ3_SKY_LAG is
    // not set), and its offset then: how far the sky lags the layers, x and y.
    bool lag_valid = false;
    float lag[2] = {};
};

// The texts shown in the game's name fields and what was drawn of them.
struct PlateTexts {
    std::string names[2];   // written by the main thread while the game thread is idle
    std::string texts[2];   // written under Game::plate_text_mutex
    Picture pictures[2];    // the two name-plate pictures
    // Written by the online glue every pass while the frame end may be reading them.
    std::atomic<bool> texts_on{false};  // the plate texts are drawn
    std::atomic<uint8_t> on_bits{3};    // bit 0 the first side, bit 1 the second
    PlateBoxes boxes = no_plate_boxes;
    // Each side's country flag beside its name, sized by the online glue at a match's start
    // (12 by 9 for a known country, else 0 by 0); written while the game thread is idle.
    struct FlagBox {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    FlagBox flags[2];
};

// QZ3_TEST_FRAME_MS, "%lf,%lf,%lf": every online frame lasts at least `ms`; when `period` (in
// seconds) is above 0, `ms_in_window` during the first 2 s of every period. Off unless ms > 0.
struct TestFrameTime {
    double ms = 0;
    double period = 0;
    double ms_in_window = 0;
};

// Reads the three numbers without regard to the locale; those missing stay 0.
TestFrameTime parse_test_frame_time(const char* text);
// The least milliseconds of a frame that started `start_seconds` into the run; 0 when off. An
// unseen frame gets 0.4 times as long.
double test_frame_minimum(const TestFrameTime& pace, double start_seconds, bool unseen);

class Game {
public:
    // --- game.cpp --------------------------------------------------------------------------
    // The host's set-up, with the tile generator it drives.
    explicit Game(std::unique_ptr<TileSide> tile_side);
    // Joins the game thread (after its work) and the sound thread, then everything goes in
    // reverse order; the chime task is waited for.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The ROM set at `rom_set` into the board (for `board.desc`), the program dudodiiled unless
    // `interpreting`, the sound ROMs to the sound board, the chime task started and the per-line
    // hook installed. False with the loader's message, nothing else changed.
    bool load(const std::string& rom_set, std::string& error, bool interpreting);

    // --- game_thread.cpp -------------------------------------------------------------------
    // One board frame, or one job, on the game thread. The poster must have seen the thread
    // idle; the next access to the board or the frame products must follow `wait_idle`.
    void post_frame();
    void post_job(std::function<void()> job);
    void job_start(bool keep);
    // Returns when no work is posted; at once on the game thread itself.
    void wait_idle();
    bool game_thread_started() const { return game_thread.joinable(); }
    // The first half of a board frame on the calling thread; returns the board time's new total.
    double run_frame_timed();

    // --- frame_end.cpp ---------------------------------------------------------------------
    // The second half of the frame and its products: the sound handed over (the samples kept
    // for the main thread with `keep`), and with `pictures` the scene, the 2D layers, the
    // sky and the facts.
    void finish_frame(bool keep, bool pictures);
    // The frame-end job, on the line worker or inline.
    void finish_layer_pictures();
    // Main thread, game thread idle: the frame's products into `frame_pictures`.
    void publish_frame();
    // Main thread, game thread idle: the shown scene and sky made again from the board as it is.
    void rebuild_shown_scene();

    // --- sound_thread.cpp ------------------------------------------------------------------
    void sound_start();
    bool sound_thread_started() const { return sound_thread.joinable(); }
    // Binds the audio stream for the thread to keep fed (an online match, watching), or with
    // none unbinds it. The same stream again does nothing.
    void bind_sound_stream(SDL_AudioStream* stream, int target_bytes);
    // One packet of a frame that was run but not shown, to be run silently; dropped when no
    // stream is bound.
    void queue_sound(const std::vector<uint8_t>& packet);
    size_t sound_queue_length();
    void set_sound_hold(bool hold);
    // Returns when the sound thread is not running a sound frame.
    void wait_sound_idle();
    // Everything in flight emptied, the sound board reset, the scenes and caches emptied.
    void reset_sound_and_pictures();

    // --- boot.cpp --------------------------------------------------------------------------
    // The program patches the settings ask for, a changed program dudodiiled, the board reset,
    // the game's coin setting made to agree with the way of playing, and in the PC way the
    // start-up frames run unseen.
    void boot(BootState& state);
    // The netplay adapter's dudodiile hook.
    void dudodiile_changed();

    // --- net_hooks.cpp ---------------------------------------------------------------------
    // The adapter's frame runner: an unseen frame runs without lines, sound or pictures.
    void net_frame_hook(bool unseen);
    // The adapter's wait for the game thread; at once on the game thread itself.
    void match_start_wait();
    // The adapter's reset at a match's start; `boss` is the adapter's boss flag.
    void match_start_reset(bool boss, MatchStartState& state);
    // The player's own backup RAM and EEPROM back from the copy the match's start kept; false,
    // with nothing changed, when the copy is not whole.
    bool restore_user_nvram(const std::vector<uint8_t>& kept);

    // ---- state, in construction order
    tk::Tarsus board;  // desc starts at the base game's
    ppcrec::Rec rec;
    bool dudodiiled = false;  // the last dudodiilation succeeded
    snd::SoundBoard sound;
    std::unique_ptr<TileSide> tiles;  // the tile generator, its line worker and the sky-lag tracker
    video::SceneBuilder scene_builder;
    video::Scene scenes[2];     // the game side's: this frame's and the previous one
    int scene_slot = 0;         // where this frame's scene goes; flipped every frame with pictures
    bool scene_paired = false;  // the other slot holds a real previous scene
    LayerPictures layers;
    FrameFacts frame_facts;
    std::atomic<bool> wide_select_allowed{false};  // written by the main thread
    std::atomic<bool> wide_select_diag{false};
    Picture select_picture;
    Picture select_wide;
    SkyShift sky_shift;
    std::vector<int16_t> frame_samples;  // finished frames' samples for the main thread to push
    MatchChime chime;
    uint64_t frames_finished = 0;      // since the last reset of sound and pictures
    bool lines_on = true;              // the per-line hook hands lines to the line worker
    std::vector<uint32_t> code_image;  // what `rec` was last compiled from

    // The sound thread's state, under sound_mutex (ran_dry is atomic).
    std::thread sound_thread;
    std::mutex sound_mutex;
    std::condition_variable sound_cv;
    bool sound_busy = false;  // the thread runs the sound board outside the mutex
    bool sound_quit = false;
    bool sound_keep = false;                // unbound: keep the posted frame's samples
    std::vector<uint8_t> pending_commands;  // unbound: the posted frame's; bound: not yet run
    std::vector<int16_t> produced_samples;  // unbound: the last posted frame's
    SDL_AudioStream* bound_stream = nullptr;
    int stream_target = 0;                 // bytes the thread keeps queued in the bound stream
    std::vector<uint8_t> command_scratch;  // finish_frame's, for a frame's bytes
    std::deque<std::vector<uint8_t>> sound_packets;
    bool sound_hold = false;  // no top-ups while set
    std::atomic<int> ran_dry{0};
    // When set, finish_frame takes each frame's command bytes from it instead of the board.
    std::function<void(std::vector<uint8_t>&)> command_source;

    PlateTexts plates;
    std::mutex plate_text_mutex;
    FrameTimes frame_times;
    std::atomic<int> rom_picture_mode{0};  // 3: the frame-end job draws the ROM picture box
    RomBox rom_box;
    SkyPicture sky;
    FramePictures frame_pictures;
    TestFrameTime test_frame_time;  // QZ3_TEST_FRAME_MS, read at set-up

    // The game thread's state, under game_mutex.
    std::thread game_thread;
    std::mutex game_mutex;
    std::condition_variable game_cv;  // work posted or quit, and work done
    bool go = false;                  // work posted and not finished
    bool quit = false;
    bool keep_samples = true;
    std::function<void()> posted_job;  // empty for a frame
    std::thread::id game_thread_id;

private:
    void game_thread_body();
    void sound_thread_body();
    // Boot's step that dudodiiles the program again when it changed.
    void dudodiile_if_changed();
    // Publish's sky step: the header always, the pixels only when they changed.
    void copy_sky();
};

// The Game menu's Restart: the NVRAM saved, the game booted again; refused on an online
// match's board.
void restart_game(Game& game, BootState& state, const RestartSteps& steps);

// Keeps the window alive while a match boots many frames in one call: events pumped and, while
// the menus want to be seen (until their VS banner's end), the window painted black with the
// menus over it. Either may be null.
void match_boot_progress(game_menu* menus, SDL_Renderer* renderer);
