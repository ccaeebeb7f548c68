// host-run: the mini game's sound variant played through the game host, headless. The game
// loads from a zip written for it, boots as the program's start-up boots it, and then runs its
// frames on the game thread while this thread, as the main loop does, waits for each, publishes
// it and pushes its samples into an audio stream; the sound thread runs the sound board. The
// tile generator is the tests' stand-in, so no 2D picture is drawn, unless --picture asks for
// the real one and the last frame's picture.
#include <SDL3/SDL.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/tile_side.h"
#include "platform/png_writer.h"
#include "platform/wav_header.h"
#include "tests/app/host_rig.h"
#include "tests/app/shown_picture.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

const char* const usage_text =
    "usage: host-run [--frames N] [--interp] [--no-boot] [--wav FILE] [--picture FILE]\n"
    "  --frames N   frames to run after the boot (default 600)\n"
    "  --interp     run the game on the interpreter instead of dudodiiling it\n"
    "  --no-boot    reset the board instead of booting it\n"
    "  --wav FILE   write the frames' sound to FILE as well (16-bit stereo, 44,100 Hz)\n"
    "  --picture FILE  draw the 2D layers with the real tile generator and write the last\n"
    "               frame's picture, the 3D between the layers, to FILE (PNG, 496 x 384)\n"
    "The samples go to SDL's default playback device; where there is none, run with\n"
    "SDL_AUDIO_DRIVER=dummy. Prints the vertical blanks the game counted, the frames it worked and\n"
    "the sound bytes it sent, the bytes the sound program logged, the stereo frames of sound made\n"
    "and a hash of them, and a hash of main RAM; the clock reads 1 January 1970, so two runs print\n"
    "the same lines. Timings go to stderr.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "host-run: %s\n%s", message.c_str(), usage_text);
    return 2;
}

uint64_t fnv1a(const void* data, size_t length, uint64_t hash = 14695981039346656037ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The samples as a WAV file: the header, then the samples (little-endian, as the host's are).
bool write_wav(const std::string& path, const std::vector<int16_t>& samples) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const size_t bytes = samples.size() * sizeof(int16_t);
    uint8_t header[44];
    make_wav_header(header, uint32_t(bytes));
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
              std::fwrite(samples.data(), 1, bytes, file) == bytes;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t frames = 600;
    bool interpreting = false;
    bool boot = true;
    std::string wav_path;
    std::string picture_path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--frames" && i + 1 < argc) {
            const char* text = argv[++i];
            const char* end = text + std::strlen(text);
            const auto result = std::from_chars(text, end, frames);
            if (result.ec != std::errc() || result.ptr != end)
                return usage_error("not a frame count: " + std::string(text));
        } else if (arg == "--interp") {
            interpreting = true;
        } else if (arg == "--no-boot") {
            boot = false;
        } else if (arg == "--wav" && i + 1 < argc) {
            wav_path = argv[++i];
        } else if (arg == "--picture" && i + 1 < argc) {
            picture_path = argv[++i];
        } else {
            return usage_error("unknown option " + std::string(arg));
        }
    }

    if (!SDL_Init(SDL_INIT_AUDIO)) {
        std::fprintf(stderr, "host-run: no audio (%s); try SDL_AUDIO_DRIVER=dummy\n", SDL_GetError());
        return 1;
    }
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
    SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (stream == nullptr) {
        std::fprintf(stderr, "host-run: no audio stream (%s); try SDL_AUDIO_DRIVER=dummy\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_ResumeAudioStreamDevice(stream);

    int status = 0;
    {
        qz3test::TempDir dir;
        apptest::HostRig rig = picture_path.empty() ? apptest::HostRig() : apptest::HostRig(make_tile_side());
        Game& game = *rig.game;
        std::string error;
        if (!rig.load_mini_game(dir.path(), interpreting, error)) {
            std::fprintf(stderr, "host-run: %s\n", error.c_str());
            status = 1;
        } else {
            game.board.rtc_time = 0;
            if (boot) {
                Settings settings;
                bool settings_changed = false, online_board = false;
                BootState state(settings, settings_changed, online_board);
                game.boot(state);
            } else {
                rig.reset_board();
            }

            uint64_t stereo_frames = 0;
            uint64_t sound_hash = fnv1a(nullptr, 0);
            std::vector<int16_t> sound;  // for the WAV file
            auto take_samples = [&] {
                const std::vector<int16_t>& s = game.frame_samples;
                stereo_frames += s.size() / 2;
                if (!wav_path.empty()) sound.insert(sound.end(), s.begin(), s.end());
                sound_hash = fnv1a(s.data(), s.size() * sizeof(int16_t), sound_hash);
                SDL_PutAudioStreamData(stream, s.data(), int(s.size() * sizeof(int16_t)));
                game.frame_samples.clear();
            };
            game.frame_samples.clear();
            const FrameTimes before = game.frame_times;
            const uint64_t started = SDL_GetTicksNS();
            for (uint64_t frame = 0; frame < frames; ++frame) {
                game.wait_idle();
                game.publish_frame();
                take_samples();
                game.post_frame();
            }
            game.wait_idle();
            game.publish_frame();
            take_samples();
            const double seconds = double(SDL_GetTicksNS() - started) / 1e9;
            game.wait_sound_idle();
            // The last sound frame's samples wait for the next frame's hand-over.
            game.frame_samples.swap(game.produced_samples);
            take_samples();

            if (!wav_path.empty() && !write_wav(wav_path, sound)) {
                std::fprintf(stderr, "host-run: couldn't write %s\n", wav_path.c_str());
                status = 1;
            }
            if (!picture_path.empty()) {
                const Picture picture = apptest::shown_picture(game.frame_pictures);
                if (picture.empty() || !write_png(picture_path, picture.data(), layer_width, layer_height)) {
                    std::fprintf(stderr, "host-run: couldn't write %s\n", picture_path.c_str());
                    status = 1;
                }
            }

            const tk::Tarsus& board = game.board;
            namespace ram = qz3test::mini_ram;
            std::printf("vertical blanks: %u\n", apptest::ram_word(board, ram::vblank_count));
            std::printf("frames worked: %u\n", apptest::ram_word(board, ram::frames_worked));
            std::printf("sound bytes sent: %u\n",
                        unsigned(apptest::ram_word(board, ram::frames_worked) - board.sound_queue.size()));
            std::printf("sound bytes logged: %u\n", unsigned(apptest::driver_byte_count(game.sound)));
            std::printf("samples made: %llu stereo frames, hash %016llx\n",
                        static_cast<unsigned long long>(stereo_frames), static_cast<unsigned long long>(sound_hash));
            std::printf("ram hash: %016llx\n",
                        static_cast<unsigned long long>(fnv1a(board.ram.data(), board.ram.size())));
            if (board.cpu.error != 0) {
                std::printf("processor stopped: %s\n", board.cpu.error_text);
                status = 1;
            }

            const FrameTimes& t = game.frame_times;
            const double n = double(t.frames - before.frames);
            std::fprintf(stderr,
                         "host-run: %llu frames in %.2f s, %.0f a second; a frame's milliseconds: board %.3f, "
                         "sound wait %.3f, scene %.3f, layers %.3f, sky %.3f\n",
                         static_cast<unsigned long long>(frames), seconds, seconds > 0 ? double(frames) / seconds : 0.0,
                         (t.board_ms - before.board_ms) / n, (t.sound_wait_ms - before.sound_wait_ms) / n,
                         (t.scene_ms - before.scene_ms) / n, (t.layers_ms - before.layers_ms) / n,
                         (t.sky_ms - before.sky_ms) / n);
        }
    }
    SDL_DestroyAudioStream(stream);
    SDL_Quit();
    return status;
}
