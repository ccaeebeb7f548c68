// sound-run: runs the sound board for a while on sound ROM images and command bytes, and writes
// what it plays as a WAV (16-bit stereo, 44,100 Hz), for a person to listen to or sox to measure.
//
//   sound-run --program FILE [--samples FILE] [--seconds S] [--send [FRAME:]XX[,XX...]]...
//             [--volume N] [--music N] [--effects N] --out FILE.wav
//
// The ROM images are as the ROM set stores them (each 68000 word low byte first). The board
// runs board frame by board frame (0.017384 s each), like the game; the bytes of a --send go in
// before the given frame (0 when no frame is given). Volumes are the settings' 0 to 100: the
// master gain is volume x 4 / 100 (25, the default, leaves the chips' mix as it is).
//
// Exit codes: 0 done; 1 a file could not be read or written; 2 a bad command line; 3 the sound
// program reached a 68000 instruction that is not built yet (the WAV is still written).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "m68000/m68000_states.h"
#include "platform/safe_save.h"
#include "platform/wav_header.h"
#include "sound/sound_board.h"

namespace {

constexpr double frame_seconds = 0.017384;

const char* const usage =
    "usage: sound-run --program FILE [--samples FILE] [--seconds S] [--send [FRAME:]XX[,XX...]]...\n"
    "                 [--volume N] [--music N] [--effects N] --out FILE.wav\n";

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) error = path + ": read error";
    return !failed;
}

// The WAV goes through a temporary file beside it, so that a run stopped while writing (a full
// disk, a file-size limit) leaves the file that was there before whole.
bool write_wav(const std::string& path, const std::vector<int16_t>& stereo, std::string& error) {
    const uint32_t data_bytes = uint32_t(stereo.size() * 2);
    std::vector<uint8_t> bytes(44 + size_t(data_bytes));
    make_wav_header(bytes.data(), data_bytes);
    for (size_t i = 0; i < stereo.size(); ++i) {
        bytes[44 + 2 * i] = uint8_t(stereo[i]);
        bytes[45 + 2 * i] = uint8_t(uint16_t(stereo[i]) >> 8);
    }
    errno = 0;
    if (!SafeSave(path, bytes.data(), bytes.size())) {
        error = path + ": " + (errno ? std::strerror(errno) : "write error");
        return false;
    }
    return true;
}

// "[FRAME:]XX[,XX...]": hex bytes, sent before a board frame.
bool parse_send(const std::string& text, std::map<long, std::vector<uint8_t>>& sends) {
    long frame = 0;
    std::string bytes = text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        frame = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str() + colon || frame < 0) return false;
        bytes = text.substr(colon + 1);
    }
    size_t at = 0;
    while (at <= bytes.size()) {
        const size_t comma = std::min(bytes.find(',', at), bytes.size());
        const std::string item = bytes.substr(at, comma - at);
        char* end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        if (item.empty() || item.size() > 2 || *end != '\0' || value > 0xFF) return false;
        sends[frame].push_back(uint8_t(value));
        at = comma + 1;
    }
    return true;
}

bool parse_number(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program_path, samples_path, out_path;
    double seconds = 2.0, volume = 25, music = 100, effects = 100;
    std::map<long, std::vector<uint8_t>> sends;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "sound-run: %s needs a value\n%s", option.c_str(), usage);
            return 2;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--program")
            program_path = value;
        else if (option == "--samples")
            samples_path = value;
        else if (option == "--out")
            out_path = value;
        else if (option == "--seconds")
            ok = parse_number(value, 0, 3600, seconds);
        else if (option == "--volume")
            ok = parse_number(value, 0, 100, volume);
        else if (option == "--music")
            ok = parse_number(value, 0, 100, music);
        else if (option == "--effects")
            ok = parse_number(value, 0, 100, effects);
        else if (option == "--send")
            ok = parse_send(value, sends);
        else {
            std::fprintf(stderr, "sound-run: unknown option %s\n%s", option.c_str(), usage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "sound-run: bad value for %s: %s\n", option.c_str(), value);
            return 2;
        }
    }
    if (program_path.empty() || out_path.empty()) {
        std::fprintf(stderr, "sound-run: --program and --out are needed\n%s", usage);
        return 2;
    }

    std::vector<uint8_t> program, samples;
    std::string error;
    if (!read_file(program_path, program, error) ||
        (!samples_path.empty() && !read_file(samples_path, samples, error))) {
        std::fprintf(stderr, "sound-run: %s\n", error.c_str());
        return 1;
    }

    snd::SoundBoard board;
    board.set_roms(&program, &samples);
    board.reset();
    board.master_gain = volume * 4 / 100;
    board.set_gains(float(music / 100), float(effects / 100));

    const long frames = std::lround(std::ceil(seconds / frame_seconds - 1e-9));
    std::vector<int16_t> out;
    for (long frame = 0; frame < frames; ++frame) {
        if (const auto it = sends.find(frame); it != sends.end())
            for (uint8_t byte : it->second) board.midi_in(byte);
        board.run(frame_seconds, out);
    }
    for (const auto& [frame, bytes] : sends)
        if (frame >= frames)
            std::fprintf(stderr, "sound-run: the bytes for frame %ld come after the end (%ld frames)\n", frame, frames);

    if (!write_wav(out_path, out, error)) {
        std::fprintf(stderr, "sound-run: %s\n", error.c_str());
        return 1;
    }
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    std::fprintf(stderr, "sound-run: %ld board frames, %zu stereo frames (%.3f s), peak %d, written to %s\n", frames,
                 out.size() / 2, double(out.size() / 2) / 44100.0, peak, out_path.c_str());
    if (board.cpu->not_built_state != 0) {
        std::fprintf(stderr, "sound-run: the sound program stopped at an instruction not built yet: %s\n",
                     m68000_states::name(board.cpu->not_built_state));
        return 3;
    }
    return 0;
}
