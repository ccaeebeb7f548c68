// A run that records itself (QZ3_RECORD names a folder): every pass's window picture goes as raw
// RGBA frames through a pipe into ffmpeg, which encodes video.mp4 there, and the game's sound
// goes into sound.wav beside it. While the variable is set the game runs on the video's clock,
// not the real one: each pass runs as many frames as the video's time calls for, and the sound
// is never played on the speakers.
//
// Off (no folder) -> waiting (8 frames a pass until the start frame) -> recording (from the
// start pass to the quit) -> finished at the quit. A recording never starts twice in a run.
//
// ffmpeg is started from an argument vector, never through a shell, so a folder's name is only
// ever a file name. When it cannot be started, or stops reading, no more pictures are sent; the
// game's clock, the sound and the run go on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

struct SDL_Renderer;

// The switches, read once at start-up.
struct RecordSwitches {
    std::string folder;          // QZ3_RECORD; empty: no recording
    uint64_t from = 0;           // QZ3_RECORD_FROM: the published-frame count that starts it
    std::optional<uint64_t> to;  // QZ3_RECORD_TO: the published-frame count that ends the run
    int rate = 60;               // QZ3_RECORD_HZ: video frames a second, 1 .. 240
};
RecordSwitches read_record_switches(const std::function<const char*(const char*)>& getenv);

// ffmpeg's arguments (argument 0 first) for W x H raw RGBA frames at `rate` a second into the
// folder's video.mp4, the path one argument.
std::vector<std::string> ffmpeg_arguments(const std::string& folder, int width, int height, int rate);

// The frames a recording pass runs: as many as bring the game's clock to the time of the next
// video frame, the paused video frames not counted. `base` is the frames run at the start.
int32_t recording_grant(double base, uint64_t video_frames, uint64_t paused_frames, int rate, uint64_t frames_run);

// Stereo samples of silence owed for `paused_frames` video frames taken while the game stood still.
uint64_t silence_owed(uint64_t paused_frames, int rate);

// A picture of `source_w` x `source_h` ABGR pixels (`pitch` bytes a row) as exactly W x H: cut at
// the right and the bottom, or padded there with opaque black.
void fit_picture(const uint8_t* source, int source_w, int source_h, int pitch, int width, int height,
                 std::vector<uint8_t>& out);

// The renderer's whole current picture read back as W x H ABGR pixels. False when it cannot be read.
bool read_render_picture(SDL_Renderer* renderer, int width, int height, std::vector<uint8_t>& out);

class Recording {
public:
    // Makes the folder with its parents when it is missing (a failure shows when the files are made).
    explicit Recording(RecordSwitches switches);
    ~Recording();  // finishes when the quit did not
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    const RecordSwitches& switches() const { return settings; }
    bool started() const { return is_started; }
    // Pictures go to ffmpeg: started, and its pipe open.
    bool sending() const { return video.open(); }
    int width() const { return video_w; }
    int height() const { return video_h; }
    uint64_t pictures() const { return sent; }
    uint32_t sound_bytes() const { return data_bytes; }

    // Each pass, before its frames: the start at the first pass whose published-frame count has
    // reached the start frame (`output_size` gives the renderer's size in pixels), then the frames
    // this pass runs: 8 a pass until the start, then the video clock's.
    int32_t frame_step(uint64_t frames_shown, uint64_t frames_run, const std::function<bool(int&, int&)>& output_size);

    // A frame was published (`frames_shown` counts it): its samples go to sound.wav once the
    // count is past the start frame.
    void frame_samples(uint64_t frames_shown, const int16_t* samples, size_t count);

    // The recording's own rule for whether a pass draws, when it has one (`applies`), in place of
    // the usual rules: before the start only every 120th pass draws; while pictures are sent
    // every pass does.
    struct DrawRule {
        bool applies = false;
        bool draw = false;
    };
    DrawRule draw_rule(uint64_t passes) const;

    // Every pass after the start, just before the present: the picture (read by `read` as W x H
    // ABGR pixels) goes to ffmpeg; a pass in which the game stood still (`held`: paused, the menu
    // open) adds silence and does not move the game's clock; the progress line. True when the run
    // ends after this pass (the end frame reached while pictures are sent).
    bool picture_step(bool held, uint64_t frames_shown,
                      const std::function<bool(int, int, std::vector<uint8_t>&)>& read);

    // The game booted again, its frame counts started over: the video's clock goes on from them,
    // owing no frames, and the new frames' sound is recorded.
    void game_restarted(uint64_t frames_shown, uint64_t frames_run);

    // At the quit: ffmpeg's input closed and waited for, sound.wav's header written again with
    // its length, and the final line when the recording had started.
    void finish();

private:
    void start(uint64_t frames_shown, uint64_t frames_run, const std::function<bool(int&, int&)>& output_size);
    void append_sound(const void* data, size_t bytes);
    void stop_video(const std::string& why);

    RecordSwitches settings;
    bool is_started = false;
    bool finished = false;
    int video_w = 0, video_h = 0;
    InputPipe video;
    FILE* sound = nullptr;
    uint32_t data_bytes = 0;
    bool sound_full_said = false;
    double base = 0;               // frames run at the start (moved by a restart)
    uint64_t clock_frames = 0;     // video frames of the game's clock: every picture step after the start
    uint64_t paused_frames = 0;    // of those, the ones taken while the game stood still
    uint64_t silence_samples = 0;  // stereo samples of silence written for them
    uint64_t sent = 0;             // pictures that went to ffmpeg
    std::vector<uint8_t> pixels;
};
