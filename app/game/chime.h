// The match-found chime: the game's own coin sound, made once per run on a private sound board
// from the loaded ROM set, or a synthesised two-note bell when the ROMs give no sound. The host
// starts making it when the game loads; the online glue plays it when an opponent is found and
// flashes the window when it does not have the focus.
//
// Samples are interleaved stereo int16.
#pragma once

#include <cstdint>
#include <future>
#include <vector>

struct SDL_AudioStream;
struct SDL_Window;

// One sound frame: the length of one board frame at 57.52416 Hz.
inline constexpr double sound_frame_seconds = 0.01738400004450304;

class MatchChime {
public:
    // Waits until the task has finished and returns its samples; an empty vector when no task
    // was started. A failure stored by the task is raised again.
    const std::vector<int16_t>& get() const;
    bool started() const { return task.valid(); }

    // The task making the chime; replaced by every load. Destroying it waits for the task.
    std::shared_future<std::vector<int16_t>> task;
};

// The chime task's work: the coin sound of these ROMs at gain 4.0, or the bell; logs which.
std::vector<int16_t> make_chime(const std::vector<uint8_t>& sound_program, const std::vector<uint8_t>& samples);

// The coin sound (the commands 0xA0 0x14 0x05) rendered for 214 board frames on a sound board of
// its own at that master gain, trimmed to where it sounds and faded out over its last 220 stereo
// frames; empty when a ROM is empty or the sound stays silent.
std::vector<int16_t> render_coin_sound(const std::vector<uint8_t>& sound_program, const std::vector<uint8_t>& samples,
                                       double gain);

// The bell, 0.75 s at `rate` stereo frames a second.
std::vector<int16_t> synth_bell(int rate);

// Flashes an unfocused window until it gets the focus, then plays the samples scaled by the
// volume on `stream`, which is opened on the default playback device at the first call that
// has something to play and kept by the caller; an earlier chime still playing is cut off.
void play_chime(SDL_AudioStream*& stream, SDL_Window* window, float volume, const std::vector<int16_t>& samples,
                int rate);
