// qz3-mini's recorded runs on the test display, with what ffprobe and sox say of the files the
// run made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/mini_run.h"

namespace qz3test {

// What a shell command printed on its standard output.
std::string shell_out(const std::string& command);

// A path for the shell, in single quotes.
std::string quoted(const std::filesystem::path& path);

// What ffprobe says of a video's first stream; frames are counted by decoding them.
struct VideoFacts {
    std::string codec, pixel_format;
    int width = 0, height = 0;
    uint64_t frames = 0;
    std::string text;  // ffprobe's own words, for the failure messages
};
VideoFacts probe_video(const std::filesystem::path& path);

// The stereo samples of a WAV file, as `sox --i -s` counts them; 0 when sox cannot read it.
uint64_t wav_samples(const std::filesystem::path& path);

// The longest run of stereo samples that are both zero in a 16-bit stereo WAV file.
uint64_t longest_silence(const std::filesystem::path& path);

// The decimal number just after `prefix` in `text`; nullopt without the prefix.
std::optional<uint64_t> number_after(const std::string& text, const std::string& prefix);

// The pictures that the final line of a recording counts; nullopt without that line.
std::optional<uint64_t> pictures_recorded(const std::string& log);

// How often `part` occurs in `text`.
size_t count_of(const std::string& text, const std::string& part);

// A MiniRun that records from frame 100 in a 640x480 window.
class RecordRun : public MiniRun {
protected:
    void SetUp() override;

    // The recording goes to `folder` (the default "rec" in the run's folder).
    ChildResult run(double seconds, const std::filesystem::path& folder);
};

}  // namespace qz3test
