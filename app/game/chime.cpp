#include "app/game/chime.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sound/sound_board.h"

namespace {

constexpr uint8_t coin_sound[] = {0xA0, 0x14, 0x05};
constexpr int coin_sound_frames = 214;  // about 3.72 s
constexpr int sound_starts_above = 7;   // sample magnitudes
constexpr int sound_ends_at = 32;
constexpr size_t fade_frames = 220;  // stereo frames
constexpr int chime_rate = 44100;

int magnitude(int16_t value) { return std::abs(int(value)); }

}  // namespace

const std::vector<int16_t>& MatchChime::get() const {
    static const std::vector<int16_t> none;
    if (!task.valid()) return none;
    return task.get();
}

std::vector<int16_t> render_coin_sound(const std::vector<uint8_t>& sound_program, const std::vector<uint8_t>& samples,
                                       double gain) {
    std::vector<int16_t> out;
    if (sound_program.empty() || samples.empty()) return out;
    snd::SoundBoard board;
    board.set_roms(&sound_program, &samples);
    board.reset();
    board.master_gain = gain;
    for (uint8_t b : coin_sound) board.midi_in(b);
    for (int frame = 0; frame < coin_sound_frames; ++frame) board.run(sound_frame_seconds, out);

    // From the stereo frame of the first value above 7 to that of the last value of 32 or more.
    const auto first =
        std::find_if(out.begin(), out.end(), [](int16_t v) { return magnitude(v) > sound_starts_above; });
    if (first == out.end()) return {};
    const size_t begin = size_t(first - out.begin()) & ~size_t(1);
    size_t end = 0;
    for (size_t i = out.size(); i-- > begin;) {
        if (magnitude(out[i]) >= sound_ends_at) {
            end = (i | 1) + 1;
            break;
        }
    }
    if (end == 0) return {};
    std::vector<int16_t> sound(out.begin() + ptrdiff_t(begin), out.begin() + ptrdiff_t(end));

    const size_t frames = sound.size() / 2;
    const size_t n = std::min(fade_frames, frames);
    for (size_t k = 0; k < n; ++k) {
        const size_t at = 2 * (frames - 1 - k);
        for (size_t c = 0; c < 2; ++c) sound[at + c] = int16_t(double(sound[at + c]) * double(k) / double(n));
    }
    return sound;
}

std::vector<int16_t> synth_bell(int rate) {
    if (rate <= 0) return {};
    const size_t n = size_t(0.75 * rate);
    std::vector<float> mono(n, 0.0f);
    struct Note {
        double start, frequency, length;
    };
    const Note notes[] = {{0.0, 987.77, 0.12}, {0.11, 1318.51, 0.64}};
    for (const Note& note : notes) {
        const double w = 2 * M_PI * note.frequency;
        for (size_t i = size_t(rate * note.start); i < n; ++i) {
            const double h = double(i) / rate - note.start;
            if (h > note.length) break;
            double value = std::sin(w * h) * std::exp(-h / 0.22) + 0.3 * std::sin(2 * w * h) * std::exp(-h / 0.09) +
                           0.12 * std::sin(3.01 * w * h) * std::exp(-h / 0.05);
            value *= std::min(h / 0.004, 1.0) * std::min((note.length - h) / 0.03, 1.0);
            mono[i] += float(value);
        }
    }
    std::vector<int16_t> out(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const float v = std::clamp(mono[i] * 0.35f, -1.0f, 1.0f);
        out[2 * i] = out[2 * i + 1] = int16_t(v * 32767.0f);
    }
    return out;
}

std::vector<int16_t> make_chime(const std::vector<uint8_t>& sound_program, const std::vector<uint8_t>& samples) {
    std::vector<int16_t> sound = render_coin_sound(sound_program, samples, 4.0);
    if (sound.empty()) {
        std::fputs("the match found chime: the coin sound couldn't be made, the bell instead\n", stderr);
        return synth_bell(chime_rate);
    }
    std::fprintf(stderr, "the match found chime: the game's coin sound (%.2f s)\n",
                 double(sound.size() / 2) / chime_rate);
    return sound;
}

void play_chime(SDL_AudioStream*& stream, SDL_Window* window, float volume, const std::vector<int16_t>& samples,
                int rate) {
    if (window != nullptr && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
        SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
    if (!(volume > 0) || samples.empty() || rate <= 0) return;
    if (stream == nullptr) {
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, rate};
        stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        if (stream == nullptr) return;
        SDL_ResumeAudioStreamDevice(stream);
    }
    std::vector<int16_t> scaled(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        scaled[i] = int16_t(std::clamp(double(samples[i]) * volume, -32768.0, 32767.0));
    SDL_ClearAudioStream(stream);
    SDL_PutAudioStreamData(stream, scaled.data(), int(scaled.size() * sizeof(int16_t)));
}
