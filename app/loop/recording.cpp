#include "app/loop/recording.h"

#include <SDL3/SDL_render.h>
#include <SDL3/SDL_surface.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "app/loop/pacing.h"
#include "platform/wav_header.h"

namespace {

constexpr int waiting_frames = 8;       // a pass's frames before the start
constexpr uint64_t waiting_draw = 120;  // before the start only every 120th pass draws
constexpr uint64_t samples_per_second = 44100;
constexpr size_t stereo_sample_bytes = 4;
// The header's RIFF size is the data's plus 36, in 32 bits.
constexpr uint64_t most_sound_bytes = std::numeric_limits<uint32_t>::max() - 36;

// A folder named like an option ("-x") must not read as one to ffmpeg.
std::string video_path(const std::string& folder) {
    return (folder.starts_with("-") ? "./" : "") + folder + "/video.mp4";
}
std::string sound_path(const std::string& folder) { return folder + "/sound.wav"; }

}  // namespace

RecordSwitches read_record_switches(const std::function<const char*(const char*)>& getenv) {
    RecordSwitches s;
    if (const char* folder = getenv("QZ3_RECORD")) s.folder = folder;
    if (const char* from = getenv("QZ3_RECORD_FROM")) s.from = std::strtoull(from, nullptr, 10);
    if (const char* to = getenv("QZ3_RECORD_TO")) s.to = std::strtoull(to, nullptr, 10);
    if (const char* rate = getenv("QZ3_RECORD_HZ")) s.rate = std::clamp(std::atoi(rate), 1, 240);
    return s;
}

std::vector<std::string> ffmpeg_arguments(const std::string& folder, int width, int height, int rate) {
    return {"ffmpeg",
            "-loglevel",
            "error",
            "-y",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgba",
            "-s",
            std::to_string(width) + "x" + std::to_string(height),
            "-r",
            std::to_string(rate),
            "-i",
            "-",
            "-c:v",
            "libx264",
            "-preset",
            "slow",
            "-crf",
            "12",
            "-pix_fmt",
            "yuv420p",
            video_path(folder)};
}

int32_t recording_grant(double base, uint64_t video_frames, uint64_t paused_frames, int rate, uint64_t frames_run) {
    const uint64_t moving = video_frames - std::min(paused_frames, video_frames) + 1;
    const double due = std::floor(base + double(moving) * board_rate / double(std::max(rate, 1)));
    if (due <= double(frames_run)) return 0;
    return int32_t(std::min(due - double(frames_run), double(std::numeric_limits<int32_t>::max())));
}

uint64_t silence_owed(uint64_t paused_frames, int rate) {
    return paused_frames * samples_per_second / uint64_t(std::max(rate, 1));
}

void fit_picture(const uint8_t* source, int source_w, int source_h, int pitch, int width, int height,
                 std::vector<uint8_t>& out) {
    const size_t row_bytes = size_t(std::max(width, 0)) * 4;
    out.resize(row_bytes * size_t(std::max(height, 0)));
    const int copy_w = std::clamp(source_w, 0, std::max(width, 0));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.data() + size_t(y) * row_bytes;
        size_t done = 0;
        if (y < source_h && copy_w > 0) {
            std::memcpy(row, source + size_t(y) * size_t(pitch), size_t(copy_w) * 4);
            done = size_t(copy_w) * 4;
        }
        // Opaque black: red, green and blue 0, alpha 255.
        for (size_t at = done; at < row_bytes; at += 4) {
            row[at] = row[at + 1] = row[at + 2] = 0;
            row[at + 3] = 255;
        }
    }
}

bool read_render_picture(SDL_Renderer* renderer, int width, int height, std::vector<uint8_t>& out) {
    if (!renderer) return false;
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    if (!read) return false;
    SDL_Surface* abgr = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(read);
    if (!abgr) return false;
    fit_picture(static_cast<const uint8_t*>(abgr->pixels), abgr->w, abgr->h, abgr->pitch, width, height, out);
    SDL_DestroySurface(abgr);
    return true;
}

Recording::Recording(RecordSwitches switches) : settings(std::move(switches)) {
    std::error_code ignored;
    std::filesystem::create_directories(settings.folder, ignored);
}

Recording::~Recording() { finish(); }

int32_t Recording::frame_step(uint64_t frames_shown, uint64_t frames_run,
                              const std::function<bool(int&, int&)>& output_size) {
    if (!is_started && !finished && frames_shown >= settings.from) start(frames_shown, frames_run, output_size);
    if (!is_started) return waiting_frames;
    return recording_grant(base, clock_frames, paused_frames, settings.rate, frames_run);
}

void Recording::start(uint64_t frames_shown, uint64_t frames_run, const std::function<bool(int&, int&)>& output_size) {
    settings.from = frames_shown;
    is_started = true;
    base = double(frames_run);
    int w = 0, h = 0;
    if (!output_size || !output_size(w, h)) w = h = 0;
    // The encoder's 4:2:0 pictures need even sizes.
    video_w = std::max(w, 0) & ~1;
    video_h = std::max(h, 0) & ~1;

    std::string error;
    if (video_w <= 0 || video_h <= 0)
        std::fprintf(stderr, "record: no picture size (%d x %d): no video; the sound goes on\n", w, h);
    else if (!start_program_with_input("ffmpeg", ffmpeg_arguments(settings.folder, video_w, video_h, settings.rate),
                                       video, error))
        std::fprintf(stderr, "record: couldn't start ffmpeg (%s): no video; the sound goes on\n", error.c_str());

    const std::string wav = sound_path(settings.folder);
    sound = std::fopen(wav.c_str(), "wb");
    if (sound)
        write_wav_header(sound, 0);
    else
        std::fprintf(stderr, "record: couldn't create %s (%s): no sound\n", wav.c_str(),
                     std::error_code(errno, std::generic_category()).message().c_str());

    std::fprintf(stderr, "record: from frame %llu, %dx%d\n", (unsigned long long)settings.from, video_w, video_h);
}

void Recording::append_sound(const void* data, size_t bytes) {
    if (!sound || bytes == 0) return;
    if (data_bytes + uint64_t(bytes) > most_sound_bytes) {
        // A WAV file holds no more; what is written stays a valid file.
        if (!sound_full_said) std::fprintf(stderr, "record: sound.wav is full (4 GB): no more sound\n");
        sound_full_said = true;
        return;
    }
    data_bytes += uint32_t(std::fwrite(data, 1, bytes, sound));
}

void Recording::frame_samples(uint64_t frames_shown, const int16_t* samples, size_t count) {
    if (!is_started || finished || frames_shown <= settings.from) return;
    append_sound(samples, count * sizeof(int16_t));
}

Recording::DrawRule Recording::draw_rule(uint64_t passes) const {
    if (finished) return {};
    if (!is_started) return {true, passes % waiting_draw == 0};
    if (sending()) return {true, true};
    return {};
}

void Recording::stop_video(const std::string& why) {
    std::fprintf(stderr, "record: ffmpeg takes no more pictures (%s): no more video; the sound goes on\n", why.c_str());
    finish_program(video);
}

bool Recording::picture_step(bool held, uint64_t frames_shown,
                             const std::function<bool(int, int, std::vector<uint8_t>&)>& read) {
    if (!is_started || finished) return false;
    bool sent_now = false;
    if (sending()) {
        std::string error;
        if (!read || !read(video_w, video_h, pixels)) {
            // A picture that cannot be read is sent black, so that the video keeps its time.
            fit_picture(nullptr, 0, 0, 0, video_w, video_h, pixels);
        }
        if (write_to_program(video, pixels.data(), pixels.size(), error)) {
            sent += 1;
            sent_now = true;
        } else {
            stop_video(error);
        }
    }

    // The game's clock moves on with every picture step, sent or not.
    clock_frames += 1;
    if (held) {
        paused_frames += 1;
        static const std::vector<uint8_t> quiet(4096);
        for (uint64_t owed = silence_owed(paused_frames, settings.rate); silence_samples < owed;) {
            const uint64_t samples = std::min<uint64_t>(owed - silence_samples, quiet.size() / stereo_sample_bytes);
            append_sound(quiet.data(), size_t(samples) * stereo_sample_bytes);
            silence_samples += samples;
        }
    }

    if (sent_now && sent % (10 * uint64_t(settings.rate)) == 0)
        std::fprintf(stderr, "record: %.0f s\n", double(sent) / settings.rate);
    return sent_now && settings.to && frames_shown >= *settings.to;
}

void Recording::game_restarted(uint64_t frames_shown, uint64_t frames_run) {
    if (!is_started || finished) return;
    const uint64_t moving = clock_frames - std::min(paused_frames, clock_frames);
    base = double(frames_run) - double(moving) * board_rate / double(settings.rate);
    settings.from = std::min(settings.from, frames_shown);
}

void Recording::finish() {
    if (finished) return;
    finished = true;
    if (video.open()) {
        const int code = finish_program(video);
        if (code != 0) std::fprintf(stderr, "record: ffmpeg ended with %d: video.mp4 may be unusable\n", code);
    }
    if (sound) {
        write_wav_header(sound, data_bytes);
        std::fclose(sound);
        sound = nullptr;
    }
    if (is_started)
        std::fprintf(stderr, "record: %llu pictures, %.1f s, to %s\n", (unsigned long long)sent,
                     double(sent) / settings.rate, settings.folder.c_str());
}
