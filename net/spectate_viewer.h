// The watcher's replay: turns what a watcher receives from the lobby into a match on its own
// Game. It loads the match's start (or a snapshot the host took), keeps the received inputs and
// replays them one frame per board frame a little behind the live edge, so that a late message
// does not freeze the picture. The lead follows how irregularly frames arrive; far behind, it
// fast-forwards without showing, bounded by a time budget and a frame count; in real time it
// plays a frame slower or faster to hold the lead. Every hash mark of the host is checked against
// the replay, the hash spread over four frames. It also says which request the watcher side
// should send next and when. The networking, the screens and the sound are the watcher side's.
//
// States: 0 nothing loaded, 1 start loaded, 2 catching up, 3 real time, 4 ran dry, 5 over
// ("over", or "next" when the lobby moved on to another match), 6 failed (a snapshot that did not
// load whole, or out of step), 7 the start could not be loaded. 5, 6 and 7 are final.
//
// No lock: every operation runs on the main thread except `play`, which runs inside the match
// step, and the host never runs the two at once. Frame differences are signed, never wrapping.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/game.h"
#include "net/spectate_messages.h"

namespace qznet::watch {

class Viewer {
public:
    struct Options {
        double least_lead = 1500.0;     // ms; the lead never goes below this
        double most_lead = 8000.0;      // nor above this
        double catch_up_lead = 8000.0;  // how far past the lead the replay falls before it fast-forwards
        double idle_poll = 1000.0;      // ms between polls when the lobby has nothing new
        double most_poll = 10000.0;     // the poll interval grows up to max(idle_poll, most_poll)
        double frame_ms = double(17.384f);
        double budget_ms = 8.0;  // a fast-forward burst's time when the caller gives a negative one
        int burst_frames = 600;  // most frames in one burst
    };

    struct Arrival {
        double time;      // ms
        double lateness;  // ms: the arrival time less the frame's time in the match
    };

    bool streaming = false;          // frames arrive on a live stream: no frames are asked for
    std::function<void(bool)> hold;  // true before a fast-forward burst, false after it
    uint64_t stalls = 0;
    uint64_t skipped = 0;      // extra unseen frames played to shrink an oversized lead
    uint64_t fell_behind = 0;  // fell far behind again after real-time play had begun
    uint32_t matched = 0;      // hash marks checked and found equal
    std::string text;
    uint64_t frames_run = 0;
    uint64_t unseen = 0;
    Game* game;
    Options options;
    int32_t state = 0;
    uint64_t match_id = 0;
    Header header;
    std::vector<uint8_t> start_bytes;
    bool started = false;
    bool in_flight = false;
    std::vector<uint16_t> inputs;        // from frame 0, side 1 then side 2; zeros before a snapshot
    std::map<uint32_t, uint64_t> marks;  // still to check
    std::array<uint8_t, 5> scores{};
    uint32_t played = 0;  // the frame the Game's state is at
    uint32_t lobby_frames = 0;
    uint8_t match_state = 0;
    uint32_t watchers = 0;
    double request_at = -1e18;
    double reply_at = -1e18;
    double clock = 0;  // ms; the match step sets it before each play
    double poll_interval = 0;
    uint32_t frames_at_request = 0;
    bool got_frames = false;
    double lead = 100.0;  // ms of received frames to keep ahead of `played`
    double last_arrival = -1.0;
    double last_stall = 0;
    std::deque<Arrival> arrivals;  // live-edge arrivals of the last 10 s
    uint64_t passes = 0;           // real-time play passes
    uint32_t snapshot_frame = 0;   // 0 when the replay began at the start
    bool checking = false;
    uint32_t check_frame_at = 0;  // the frame being checked
    int32_t check_quarter = 0;
    uint64_t check_hash = 0;
    std::vector<uint8_t> check_state;

    Viewer(Game& game_in, const Options& options_in) : game(&game_in), options(options_in) {}

    bool load_start(const Start& start);
    bool load_snapshot(const Snapshot& snapshot);
    bool take_frames(const WatchFrames& message, double now);
    void asked(double now);
    void reply_handled(double now);
    // "start", "frames" or empty.
    std::string next_request(double now);
    // Seconds the replay is behind the match as far as known.
    double lag() const;
    // Frames stepped; `shown` tells whether one was shown in real time.
    int play(bool* shown, double budget_ms);

    uint32_t frames_held() const { return uint32_t(inputs.size() / 2); }
    // False when the replay went out of step.
    bool check_frame(uint32_t f);
    bool play_one(bool shown);

private:
    bool final_state() const { return state == 5 || state == 6 || state == 7; }
};

}  // namespace qznet::watch
