// The recording on its own, driven pass by pass as the main loop drives it, with the machine's
// ffmpeg (or a stand-in for it first on PATH): the switches, the video clock, a picture of
// another size, the pictures and the sound it writes, silence for held pictures, and an ffmpeg
// that is missing or stops reading.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/recording.h"
#include "tests/app/record_run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// PATH for the duration of a test.
class PathFor {
public:
    explicit PathFor(const std::string& path) {
        if (const char* old = std::getenv("PATH")) saved = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() { setenv("PATH", saved.c_str(), 1); }

private:
    std::string saved;
};

std::function<bool(int&, int&)> output_of(int w, int h) {
    return [w, h](int& out_w, int& out_h) {
        out_w = w;
        out_h = h;
        return true;
    };
}

// Every pixel the same colour, as the read-back gives it: red, green, blue, alpha.
std::function<bool(int, int, std::vector<uint8_t>&)> flat_picture(uint8_t r, uint8_t g, uint8_t b) {
    return [r, g, b](int w, int h, std::vector<uint8_t>& out) {
        out.resize(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < out.size(); i += 4) {
            out[i] = r;
            out[i + 1] = g;
            out[i + 2] = b;
            out[i + 3] = 255;
        }
        return true;
    };
}

TEST(RecordSwitches, are_read_with_the_rate_clamped) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string folder;
        uint64_t from;
        std::optional<uint64_t> to;
        int rate;
    };
    const Case cases[] = {
        {{}, "", 0, std::nullopt, 60},
        {{{"QZ3_RECORD", "out/rec"}, {"QZ3_RECORD_FROM", "600"}, {"QZ3_RECORD_TO", "1200"}}, "out/rec", 600, 1200, 60},
        {{{"QZ3_RECORD", "r"}, {"QZ3_RECORD_HZ", "0"}}, "r", 0, std::nullopt, 1},
        {{{"QZ3_RECORD", "r"}, {"QZ3_RECORD_HZ", "-30"}}, "r", 0, std::nullopt, 1},
        {{{"QZ3_RECORD", "r"}, {"QZ3_RECORD_HZ", "1000"}}, "r", 0, std::nullopt, 240},
        {{{"QZ3_RECORD", "r"}, {"QZ3_RECORD_HZ", "30"}, {"QZ3_RECORD_TO", "0"}}, "r", 0, 0, 30},
    };
    for (const Case& c : cases) {
        const RecordSwitches s = read_record_switches([&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        SCOPED_TRACE(c.folder + " at " + std::to_string(c.rate));
        EXPECT_EQ(s.folder, c.folder);
        EXPECT_EQ(s.from, c.from);
        EXPECT_EQ(s.to, c.to);
        EXPECT_EQ(s.rate, c.rate);
    }
}

TEST(RecordingCommand, ffmpeg_gets_the_size_the_rate_and_the_output_path_as_one_argument_never_an_option) {
    const std::vector<std::string> arguments = ffmpeg_arguments("a b; c", 1364, 766, 24);
    auto after = [&arguments](const std::string& option) {
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option) return arguments[i + 1];
        return std::string();
    };
    EXPECT_EQ(arguments.front(), "ffmpeg");
    EXPECT_EQ(after("-s"), "1364x766");
    EXPECT_EQ(after("-r"), "24");
    EXPECT_EQ(arguments.back(), "a b; c/video.mp4");
    EXPECT_EQ(ffmpeg_arguments("-y", 2, 2, 1).back(), "./-y/video.mp4");
}

TEST(RecordingClock, keeps_the_games_speed_over_the_videos_time_and_stands_still_while_held) {
    // At 60 a second without a pause: none on the start pass, one on the next, 575 frames by
    // the 600th picture, never two in a pass.
    uint64_t run = 0, most = 0;
    std::vector<int32_t> first;
    for (uint64_t v = 0; v < 600; ++v) {
        const int32_t n = recording_grant(0, v, 0, 60, run);
        if (v < 2) first.push_back(n);
        run += uint64_t(n);
        most = std::max<uint64_t>(most, uint64_t(n));
    }
    EXPECT_EQ(first, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(run, 575u);
    EXPECT_EQ(most, 1u);

    // 30 held pictures in the middle: the clock does not owe their time afterwards.
    const uint64_t base = 1000;
    run = base;
    uint64_t paused = 0;
    for (uint64_t v = 0; v < 630; ++v) {
        const bool held = v >= 300 && v < 330;
        if (!held) {
            const int32_t n = recording_grant(base, v, paused, 60, run);
            EXPECT_LE(n, 1) << "picture " << v;
            run += uint64_t(n);
        }
        if (held) paused += 1;
    }
    EXPECT_EQ(run - base, 575u);

    // At 24 a second each picture takes two or three frames, 2.4 on average.
    run = 0;
    for (uint64_t v = 0; v < 240; ++v) {
        const int32_t n = recording_grant(0, v, 0, 24, run);
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 3);
        run += uint64_t(n);
    }
    EXPECT_EQ(run, uint64_t(std::floor(240 * 57.52416 / 24)));
    EXPECT_EQ(silence_owed(30, 60), 22050u);
    EXPECT_EQ(silence_owed(1, 7), 6300u);
}

TEST(RecordingPicture, a_picture_of_another_size_is_cut_or_padded_with_opaque_black) {
    struct Case {
        int source_w, source_h, w, h;
    };
    const Case cases[] = {{5, 4, 4, 2}, {3, 2, 4, 3}, {4, 4, 4, 4}, {6, 1, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_w) + "x" + std::to_string(c.source_h) + " as " + std::to_string(c.w) +
                     "x" + std::to_string(c.h));
        const int pitch = c.source_w * 4 + 8;  // rows with room after them, as surfaces may have
        std::vector<uint8_t> source(size_t(pitch) * size_t(c.source_h), 0xEE);
        for (int y = 0; y < c.source_h; ++y)
            for (int x = 0; x < c.source_w; ++x)
                for (int k = 0; k < 4; ++k) source[size_t(y * pitch + x * 4 + k)] = uint8_t(16 * y + x + 64 * k);
        std::vector<uint8_t> out(3, 1);
        fit_picture(source.data(), c.source_w, c.source_h, pitch, c.w, c.h, out);
        ASSERT_EQ(out.size(), size_t(c.w * c.h * 4));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint8_t* p = &out[size_t((y * c.w + x) * 4)];
                const bool inside = x < c.source_w && y < c.source_h;
                for (int k = 0; k < 4; ++k) {
                    const int expected = inside ? 16 * y + x + 64 * k : (k == 3 ? 255 : 0);
                    ASSERT_EQ(p[k], expected) << "pixel " << x << "," << y << " byte " << k;
                }
            }
    }
}

// A recording of 64 x 48 pictures (the renderer gave 65 x 49) from frame 100: ten moving
// pictures with their frames' sound, thirty held, five moving again.
TEST(RecordingFiles, held_pictures_add_their_silence_and_every_picture_reaches_the_video) {
    qz3test::TempDir dir;
    const fs::path folder = dir / "made" / "rec";  // made with its parents
    RecordSwitches switches;
    switches.folder = folder.string();
    switches.from = 100;
    switches.to = 1000;
    Recording recording(switches);
    ASSERT_TRUE(fs::is_directory(folder));

    testing::internal::CaptureStderr();
    EXPECT_EQ(recording.frame_step(92, 0, output_of(65, 49)), 8) << "waiting";
    EXPECT_FALSE(recording.started());
    EXPECT_EQ(recording.frame_step(100, 40, output_of(65, 49)), 0) << "the start pass";
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.sending());
    EXPECT_EQ(recording.width(), 64);
    EXPECT_EQ(recording.height(), 48);

    const std::vector<int16_t> samples(2 * 767, 1234);
    recording.frame_samples(100, samples.data(), samples.size());  // the start frame's own: not recorded
    uint64_t shown = 100, run = 40;
    uint32_t expected_bytes = 0;
    auto pass = [&](bool held) {
        if (!held) {
            const int32_t n = recording.frame_step(shown, run, output_of(65, 49));
            for (int32_t k = 0; k < n; ++k) {
                shown += 1;
                run += 1;
                recording.frame_samples(shown, samples.data(), samples.size());
                expected_bytes += uint32_t(samples.size() * 2);
            }
        }
        EXPECT_FALSE(recording.picture_step(held, shown, flat_picture(200, 30, 40)));
    };
    for (int i = 0; i < 11; ++i) pass(false);
    const uint32_t before_held = expected_bytes;
    for (int i = 0; i < 30; ++i) pass(true);
    for (int i = 0; i < 5; ++i) pass(false);
    recording.finish();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(recording.pictures(), 46u);
    EXPECT_NE(log.find("record: from frame 100, 64x48\n"), std::string::npos) << log;
    EXPECT_NE(log.find("record: 46 pictures, 0.8 s, to " + folder.string() + "\n"), std::string::npos) << log;

    // The sound file: its header counts the frames' samples and 22,050 stereo samples of
    // silence, which lie where the held pictures were.
    const std::vector<uint8_t> wav = file_bytes(folder / "sound.wav");
    const uint32_t silence = 22050 * 4;
    ASSERT_EQ(wav.size(), 44u + expected_bytes + silence);
    EXPECT_EQ(le32(wav, 4), expected_bytes + silence + 36);
    EXPECT_EQ(le32(wav, 40), expected_bytes + silence);
    for (uint32_t at = 0; at < silence; ++at) ASSERT_EQ(wav[44 + before_held + at], 0) << at;
    EXPECT_EQ(wav[44 + before_held + silence], 1234 & 0xFF) << "the sound goes on after the silence";
    EXPECT_EQ(qz3test::wav_samples(folder / "sound.wav"), (expected_bytes + silence) / 4);

    const qz3test::VideoFacts video = qz3test::probe_video(folder / "video.mp4");
    EXPECT_EQ(video.codec, "h264") << video.text;
    EXPECT_EQ(video.pixel_format, "yuv420p") << video.text;
    EXPECT_EQ(video.width, 64) << video.text;
    EXPECT_EQ(video.height, 48) << video.text;
    EXPECT_EQ(video.frames, 46u) << video.text;
    // The bytes went out in RGBA order: the picture comes back red.
    const std::string rgb = qz3test::shell_out("ffmpeg -v error -i " + qz3test::quoted(folder / "video.mp4") +
                                               " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
    const size_t centre = (24 * 64 + 32) * 3;
    EXPECT_NEAR(uint8_t(rgb[centre]), 200, 8);
    EXPECT_NEAR(uint8_t(rgb[centre + 1]), 30, 8);
    EXPECT_NEAR(uint8_t(rgb[centre + 2]), 40, 8);
}

// ffmpeg missing from PATH, or an ffmpeg that ends at once without reading: one log line, no
// pictures, and the clock, the sound and the run go on; the end frame does not end the run.
TEST(RecordingFiles, an_ffmpeg_missing_or_gone_stops_the_pictures_only) {
    struct Case {
        const char* name;
        const char* stand_in;  // the script put first on PATH; none: PATH has no ffmpeg
        const char* line;
    };
    const Case cases[] = {
        {"missing", nullptr,
         "record: couldn't start ffmpeg (No such file or directory): no video; the sound goes on\n"},
        {"gone at once", "#!/bin/sh\nexit 0\n",
         "record: ffmpeg takes no more pictures (Broken pipe): no more video; the sound goes on\n"},
    };
    signal(SIGPIPE, SIG_DFL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz3test::TempDir dir;
        fs::create_directories(dir / "bin");
        if (c.stand_in) {
            std::ofstream(dir / "bin" / "ffmpeg") << c.stand_in;
            fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        }
        PathFor path((dir / "bin").string() + (c.stand_in ? ":/usr/bin:/bin" : ""));
        RecordSwitches switches;
        switches.folder = (dir / "rec").string();
        switches.to = 3;  // reached at once: only sent pictures end the run
        Recording recording(switches);

        testing::internal::CaptureStderr();
        // 640 x 480 pictures are larger than a pipe holds: the first write waits for the reader.
        EXPECT_EQ(recording.frame_step(0, 0, output_of(640, 480)), 0);
        const std::vector<int16_t> samples(2 * 766, -7);
        uint64_t shown = 0, run = 0;
        bool ended = false;
        for (int i = 0; i < 12; ++i) {
            const int32_t n = recording.frame_step(shown, run, output_of(640, 480));
            for (int32_t k = 0; k < n; ++k) {
                shown += 1;
                run += 1;
                recording.frame_samples(shown, samples.data(), samples.size());
            }
            ended = recording.picture_step(false, shown, flat_picture(1, 2, 3)) || ended;
        }
        recording.finish();
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(ended);
        EXPECT_FALSE(recording.sending());
        EXPECT_EQ(run, 11u) << "the clock moved on as if the pictures had been sent";
        EXPECT_EQ(recording.sound_bytes(), 11u * 766u * 4u);
        // One line says so, whatever the pictures that could not go.
        const size_t at = log.find(c.line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("ffmpeg", at + std::strlen(c.line)), std::string::npos) << log;
        EXPECT_NE(log.find("record: 0 pictures, 0.0 s, to " + switches.folder + "\n"), std::string::npos) << log;
        EXPECT_EQ(file_bytes(dir / "rec" / "sound.wav").size(), 44u + 11u * 766u * 4u);
    }
}

}  // namespace
