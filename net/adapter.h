// The game adapter: qznet::Game over the board. It starts a match from the host-settings blob
// by patching and booting the board to a fixed point, saves and loads board states with the
// match's frame counter, runs a frame with the two players' input words, settles each frame's
// sound for rollback (effects of a guessed frame are heard at once, music waits for its frame's
// final inputs, and a frame that becomes final plays what it really produced, leaving out the
// effects its guess already played), keeps an optional record of state hashes, and names the
// state format with an id both peers must share.
//
// The host's work around a networked frame reaches the adapter as function objects that the
// host installs once; each may be empty and is skipped then. The adapter knows only the board.
//
// A saved adapter state is the board's save state followed by `frame` as a u32 little-endian.
//
// Members under the other name they go by:
//   frame_done         frame_observer       patches_on       ostrel_select
//   run_frame          frame_runner         patches_variant  ostrel_variant
//   wait_idle          wait_game_thread     patches_mismatch ostrel_mismatch
//   collect_sound      play_sound           terms_flag       stage_select
//   sound_to_queue     sound_on_thread      expect_tail      host_tail
//   sound_queue_length sound_backlog        spare            team_mode
//   set_sound_hold     sound_switch         test_desync_frame desync_test_frame
//   pending_inputs     confirmed_frames     events_taken     sound_taken
//
// Implemented in adapter.cpp (the slots) and match_sound.cpp (the sound of each frame).
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <vector>

#include "board/tarsus.h"
#include "net/game.h"

namespace qz3net {

// The sound-command bytes of one frame and how much of them was played ahead.
struct FrameSound {
    std::vector<uint8_t> bytes;     // from the frame's latest run
    std::vector<uint16_t> guessed;  // effect codes played ahead of the frame's inputs, not yet matched
    bool music = false;             // the bytes hold something other than effects, or are malformed
    bool ran_ahead = false;         // the first run came before the frame's inputs were final
};

class Adapter final : public qznet::Game {
public:
    explicit Adapter(tk::Tarsus& board);
    ~Adapter() override = default;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // After every frame that step runs, with the frame counter before it advances.
    std::function<void(uint32_t frame)> frame_done;
    // At the start of every step, the board still as the frame's saved state holds it (the
    // frame's inputs not yet written): for test tools that look at the state a frame starts from.
    std::function<void(uint32_t frame, bool replaying)> step_starting;
    // Runs the board's frame for step (a re-run without the picture work); without it, step
    // runs the board's own frame. Given the board's input bytes and the two input words.
    std::function<void(bool replaying, const uint8_t* input_bytes, const uint16_t* inputs)> run_frame;
    // Dudodiiles the game program when it changed.
    std::function<void()> dudodiile;
    bool patches_on = false;        // the match runs with the description's patch table
    uint8_t patches_variant = 0;    // the variant handed to the patch table
    bool patches_mismatch = false;  // out: the last start failed on the blob's patch flag
    uint8_t terms_flag = 0;         // the stage-select option of the match's terms
    bool expect_tail = false;       // the blob carries the host's options tail
    int32_t spare = -1;             // team mode forced into the host's blob: -1 none, 0 three a side, 1 one a side
    // Returns when the host's game thread is idle.
    std::function<void()> wait_idle;
    // A frame's settled sound-command bytes, when they do not go to the sound thread's queue.
    std::function<void(const std::vector<uint8_t>&)> collect_sound;
    // The host resets its sound and pictures for a match's start.
    std::function<void()> reset_av;
    // Keeps the window alive while a match boots: after every 60th boot frame, with its index.
    std::function<void(uint32_t frame_index)> boot_progress;
    bool sound_to_queue = false;  // settled sound goes to queue_sound, even when empty
    std::function<void(const std::vector<uint8_t>&)> queue_sound;
    std::function<size_t()> sound_queue_length;  // read by the online driver, never here
    std::function<void(bool)> set_sound_hold;    // set by the online driver, never called here
    // 0 off; from this frame on hash_offset leaves out one byte more, so that this side's state
    // hashes stop matching the peer's (a desync on purpose, for tests).
    uint32_t test_desync_frame = 0;
    // Frames whose inputs are final, -1 outside a match (then every frame settles at once).
    std::function<int32_t()> pending_inputs;

    // Sound statistics of the match.
    uint64_t effects_late = 0;    // effects of a frame that ran ahead, its guess not having made them
    uint64_t guesses_unmade = 0;  // effects played for a guess that the final inputs never made
    uint64_t music_held = 0;      // frames whose music waited for their inputs
    uint64_t effects_behind = 0;  // frames whose effects waited behind held music
    uint32_t max_ahead = 0;       // most frames a held frame ran ahead of the settled point
    std::map<uint32_t, FrameSound> sound_frames;
    uint32_t sound_cursor = 0;  // every frame below it is settled

    uint32_t hash_every = 0;              // 0 off; else a state hash every this many frames
    std::map<uint32_t, uint64_t> hashes;  // frame -> hash of the board's state at its start
    int32_t history_base = 0;             // where the hash history restarts (load_at)
    tk::Tarsus* board;
    uint32_t frame = 0;  // frames run since the match's start
    std::vector<uint8_t> state_scratch;
    std::vector<uint16_t> code_scratch;
    bool events_taken = false;  // the current step's sound has been taken

    // State buffers for a session's ring, made ahead: a match's start fills every slot of the
    // ring, and first touching that many fresh 28 MB buffers takes seconds on a loaded machine,
    // long enough for the other side to take this copy for gone. `prepare_state_buffers` makes
    // and touches up to `count` on a thread of its own while the session connects;
    // `keep_state_buffers` takes a finished session's ring for the next; `save` hands an empty
    // slot one of them (waiting for the thread when it is still at work).
    void prepare_state_buffers(size_t count);
    void keep_state_buffers(std::vector<std::vector<uint8_t>>& buffers);
    std::vector<std::vector<uint8_t>> spare_states;
    std::future<std::vector<std::vector<uint8_t>>> states_coming;

    // --- qznet::Game (adapter.cpp) -----------------------------------------------------------
    bool start(const std::vector<uint8_t>& settings) override;
    void save(std::vector<uint8_t>& state) override;
    // False for a state under 4 bytes or one the board refuses; `frame` and the board then stay.
    bool load(const std::vector<uint8_t>& state) override;
    void step(const uint16_t inputs[2], bool replaying) override;
    size_t hash_offset() override;
    uint32_t format_id() override;
    bool load_at(const std::vector<uint8_t>& state, const std::vector<uint8_t>& extra, uint32_t frame) override;
    qznet::StateBounds state_bounds() override;

    // --- match_sound.cpp ---------------------------------------------------------------------
    void emit_frame_sound(uint32_t f, std::vector<uint8_t>& out);
    bool take_guessed_effect(uint32_t f, uint16_t code);

private:
    void boot_frames(uint32_t count, bool until_coin_setting);
    bool coin_setting_in_place() const;
};

// Takes the sound-command bytes of the frame just run (the adapter's `frame`) and replaces
// `out` with what is to be played now; sets events_taken. Called once per run frame, by step or
// earlier by the host's frame runner.
void read_game_events(Adapter& adapter, std::vector<uint8_t>& out);
// The codes of whole records 0xA0, high, low (data bytes below 0x80) into `codes`; false, with
// `codes` empty, when the bytes are not such records.
bool parse_sound_codes(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& codes);
// Effects are the codes 0x1100 to 0x14FF; everything else counts as music.
inline bool is_effect(uint16_t code) { return code >= 0x1100 && code <= 0x14FF; }

}  // namespace qz3net
