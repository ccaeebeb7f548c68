// One online match between this copy of the game and one other, over one Link and one Game.
// The host owns the host-settings blob and waits for a guest; the guest says hello, receives the
// blob in 1024-byte pieces, starts its game from it and says it is ready. Then both run the same
// game frame by frame: each side's input is scheduled a few frames ahead and sent, the peer's
// input is predicted where it is not known yet, and a late input that differs from its
// prediction loads the saved state of the first wrong frame and runs the frames again. State
// hashes, taken in four quarters over several frames, are compared to find a desync.
//
// The lobby client builds the session, calls poll once per main-loop pass with its millisecond
// clock, takes the events, calls advance once per game frame while the match runs, and deletes
// the session once it has ended. Main thread only; no locks. Members are plain fields: the
// lobby client and its statistics read them directly.
//
// Implemented, by group, in:
//   session_handshake.cpp  construction, the filter, poll, the handshake, leaving and ending
//   session_frames.cpp     advance, the saved-state ring, prediction, rollback, the inputs
//                          message, timing and the hash check, the automatic delay
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/game.h"
#include "net/link.h"
#include "net/match_datagrams.h"

namespace qznet {

class Session {
public:
    struct Config {
        std::string game;       // the game identity text; both sides must have the same
        std::string version;    // the build version text; both sides must have the same
        uint64_t rom_hash = 0;  // identity of the loaded program and data
        std::string name;       // this player's name
        std::string tag;        // this player's tag, may be empty
    };

    // The defaults are what the lobby client passes.
    struct Options {
        int32_t input_delay = 2;              // frames; clamped to 0..15
        int32_t max_rollback = 7;             // frames run past the last known remote input; 1..30
        int32_t hash_interval = 120;          // frames between state hashes; at least 1
        double frame_ms = 1000.0 / 57.52416;  // one frame
        double interrupted_ms = 1000;         // silence in a match that counts as interrupted
        double lost_ms = 8000;                // silence in a match that counts as lost
        double give_up_ms = 15000;            // how long the handshake may take
        uint64_t max_settings = 0x400000;     // largest blob a guest accepts, bytes
        bool hold_threshold_on = true;        // use hold_threshold instead of 1.0
        uint64_t session_id = 0;              // guest: the id to use (0: draw one); host: the only
                                              // id to accept (0: any)
        double hold_threshold = 2.5;          // lead difference in frames that holds a frame
    };

    struct Event {
        int kind = 0;  // 0 the match begins (the peer's name), 1 interrupted, 2 back, 3 ended
        std::string text;
    };

    enum EndReason : int32_t {
        you_left = 1,
        opponent_left = 2,
        lost = 3,
        broken = 4,  // a desync, or a rollback that could not load its state
        refused = 5,
        no_connection = 6,
    };

    Session(Link* link, Game& game, const Config& config, const Options& options, bool host,
            std::vector<uint8_t> settings);
    ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- session_handshake.cpp ---------------------------------------------------------------
    // Reads up to 64 datagrams and runs the timers.
    void poll(double now_ms);
    bool next_event(Event& out);
    // Sends a leave three times (with `reason` when nonzero) and ends with you_left.
    void leave(uint8_t reason);
    // The filter for a datagram of at least 4 bytes that starts with the magic: true when it
    // went on to dispatch.
    bool receive(const std::vector<char>& datagram);
    void send(const std::vector<uint8_t>& bytes);
    void send_hello();
    void send_answer();
    void send_ack();
    void send_ready();
    // Pieces from `from` below min(to, chunk_count); answers min(to, chunk_count).
    uint32_t send_chunks(uint32_t from, uint32_t to);
    void begin_match();
    void end(int32_t reason, const std::string& text);
    void fail_start();

    // --- session_frames.cpp ------------------------------------------------------------------
    // Runs at most one frame; true when one ran, false when it was held or the session is not
    // playing.
    bool advance(uint16_t input);
    // Frames whose inputs are final on both sides.
    uint32_t confirmed_frames() const;
    // The saved state of the highest frame that can no longer change, or null.
    const std::vector<uint8_t>* newest_confirmed_state(uint32_t& frame) const;
    void run_frame(uint32_t frame, bool replaying);
    void store_remote_inputs(uint32_t first, const uint16_t* inputs, uint32_t count);
    void send_inputs();
    void check_hashes(bool take);
    // Switching on while off takes the automatic delay of the measured ping and jitter.
    void set_auto_delay(bool on);
    // min(15, max(0, ceil((rtt / 2 + jitter) / frame_ms) + 1)).
    int32_t automatic_delay() const;
    // While interrupted, the whole seconds left before the connection counts as lost.
    int32_t seconds_left() const;

    // --- the handshake -----------------------------------------------------------------------
    std::function<void(const std::string&)> log;  // empty: nothing is logged
    Link* link;
    Game* game;
    Config config;    // cleaned
    Options options;  // clamped
    bool host;
    int32_t phase = 0;  // 0 connecting, 1 playing, 2 ended
    int32_t end_reason = 0;
    uint8_t peer_leave_reason = 0;
    std::deque<Event> events;
    std::string peer_name, peer_tag;
    double now = 0;            // ms, the latest poll's
    double connect_since = 0;  // start of the give-up clock; 0 until the first poll
    double last_heard = 0;
    double last_send = 0;
    double last_resend = 0;  // the last handshake message
    bool interrupted = false;
    bool started = false;  // this side's game has started from the settings
    bool restart_timers = false;
    std::vector<uint8_t> settings;
    std::vector<bool> got;  // guest: pieces held
    uint32_t received = 0;  // guest: first piece not held; host: first piece not acknowledged
    uint32_t settings_size = 0;
    uint32_t chunk_count = 0;
    uint64_t token = 0;
    bool acked = false;
    int32_t answers = 0;
    double window_since = 0;
    uint64_t session_id = 0;
    bool id_known = false;

    // --- the match ---------------------------------------------------------------------------
    uint32_t frames = 0;                     // frames run; the next frame to run
    std::vector<uint16_t> local_inputs;      // from frame 0
    std::vector<uint16_t> remote_inputs;     // the peer's, contiguous from frame 0
    std::vector<uint16_t> used_remote;       // the peer input each frame ran with
    uint32_t rollback_target = no_frame;     // earliest frame run with a wrong prediction
    uint32_t peer_has = 0;                   // this side's inputs the peer holds
    std::vector<std::vector<uint8_t>> ring;  // max_rollback + 2 slots; frame f in slot f mod size
    std::vector<uint32_t> ring_frame;        // the frame whose start each slot holds
    uint32_t peer_frames = 0;
    double peer_frames_at = 0;
    int32_t peer_lead = 0;
    std::deque<int32_t> own_leads, peer_leads;  // the newest 60 of each
    double skew = 0;                            // frames
    int32_t skew_frames = 0;
    int32_t skew_cooldown = 0;
    struct Depth {
        double time;
        int32_t depth;
    };
    std::deque<Depth> depths;  // rollbacks of the last second
    int32_t last_depth = 0;
    int32_t max_depth = 0;
    double rtt = 0;
    uint64_t rtt_samples = 0;
    double jitter = 0;
    bool got_inputs = false;
    uint32_t peer_time = 0;
    double peer_inputs_at = 0;
    uint8_t flags = 0;
    uint8_t peer_flags = 0;
    uint8_t allowance_out = 255;  // 255 until measured
    int32_t peer_allowance = -1;  // -1 until the peer sends one
    bool auto_delay_on = false;
    int32_t auto_delay = 0;
    uint32_t next_hash_frame = 0;
    bool hashing = false;
    uint32_t hash_frame = 0;
    int32_t hash_quarter = 0;
    uint64_t hash_acc = 0;
    std::map<uint32_t, uint64_t> own_hashes, peer_hashes;  // at most 64 each

    // Statistics. Times in ms; hold_since in steady-clock nanoseconds.
    uint64_t advanced = 0;  // frames run by advance, re-runs not counted
    uint64_t rollbacks = 0;
    uint64_t rerun_frames = 0;
    uint64_t holds_ahead = 0;
    uint64_t holds_skew = 0;
    uint64_t holds_waiting = 0;
    double held_ms = 0;
    int32_t hold_frame = -1;
    int64_t hold_since = 0;
    double save_ms = 0, run_ms = 0, rerun_ms = 0, hash_ms = 0;
    double max_advance_ms = 0;  // the lobby client sets it back to 0 after reading it
    double frame_cost = 0;      // running average of save plus run, one frame
    double rerun_cost = 0;      // running average of one re-run frame

private:
    void dispatch(Reader& reader, uint8_t type);
    void on_hello(Reader& reader, uint64_t hello_id);
    void on_answer(Reader& reader);
    void on_refusal(Reader& reader);
    void on_chunk(Reader& reader);
    void on_ack(Reader& reader);
    void on_ready(Reader& reader);
    void on_inputs(Reader& reader);
    void on_leave(Reader& reader);
    void start_guest_game();
    void refuse(uint8_t reason, uint64_t hello_id, const std::string& peer_version);
    void write_log(const std::string& line) const;
    uint32_t slot_count() const { return uint32_t(ring.size()); }
    uint32_t slot_of(uint32_t frame) const { return frame % slot_count(); }
};

}  // namespace qznet
