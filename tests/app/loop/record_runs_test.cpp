// qz3-mini recording itself (QZ3_RECORD) on a test display: an odd window's size, a folder whose
// name a shell would take for commands, thirty held pictures, and an ffmpeg that is missing or
// ends at once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/record_run.h"

namespace fs = std::filesystem;

namespace {

constexpr double frame_samples = 44100 * 0.017384;  // stereo samples of one frame's sound
constexpr double frames_per_picture = 57.52416 / 60;

using qz3test::count_of;
using qz3test::number_after;
using RecordRuns = qz3test::RecordRun;

TEST_F(RecordRuns, an_odd_window_records_at_the_even_size_below) {
    env["QZ3_WINDOW"] = "1365x767";
    env["QZ3_RECORD_TO"] = "130";
    const fs::path folder = dir / "rec";
    const qz3test::ChildResult result = run(240, folder);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    EXPECT_NE(text.find("record: from frame 100, 1364x766\n"), std::string::npos) << text;
    const qz3test::VideoFacts video = qz3test::probe_video(folder / "video.mp4");
    EXPECT_EQ(video.width, 1364) << video.text;
    EXPECT_EQ(video.height, 766) << video.text;
    EXPECT_EQ(video.pixel_format, "yuv420p") << video.text;
    // 30 frames take 32 pictures at 60 a second.
    EXPECT_EQ(video.frames, 32u) << video.text;
    EXPECT_NE(text.find("record: 32 pictures, 0.5 s, to " + folder.string() + "\n"), std::string::npos) << text;
}

TEST_F(RecordRuns, a_folder_named_with_blanks_quotes_and_semicolons_gets_the_files_and_runs_nothing) {
    // Each part would run `touch` if the name reached a shell, quoted in any of its ways.
    const std::string name = "rec \"a\" 'b'; touch marker; \"; touch marker; \" $(touch marker) `touch marker`";
    const fs::path folder = dir / "made" / name;
    env["QZ3_RECORD_TO"] = "130";
    const qz3test::ChildResult result = run(240, folder);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    EXPECT_FALSE(fs::exists(work() / "marker"));
    EXPECT_FALSE(fs::exists(dir / "marker"));
    EXPECT_FALSE(fs::exists(dir / "made" / "marker"));
    const qz3test::VideoFacts video = qz3test::probe_video(folder / "video.mp4");
    EXPECT_EQ(video.codec, "h264") << video.text;
    EXPECT_EQ(video.frames, 32u) << video.text;
    EXPECT_GT(qz3test::wav_samples(folder / "sound.wav"), 0u);
    EXPECT_NE(text.find("record: 32 pictures, 0.5 s, to " + folder.string() + "\n"), std::string::npos) << text;
}

// The pause key pressed at pass 150 and again at pass 180: the game stands still for about
// thirty pictures (the key's events reach the loop a pass late or not), which the sound file
// fills with 735 samples of silence each while the game's own sound stops with it.
TEST_F(RecordRuns, held_pictures_add_their_silence_and_no_frames) {
    env["QZ3_WINDOW"] = "320x240";
    env["QZ3_RECORD_TO"] = "300";
    env["QZ3_MINI_EVENT"] = "p@150,p@180";
    const fs::path folder = dir / "rec";
    const qz3test::ChildResult result = run(300, folder);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    ASSERT_EQ(number_after(text, "record: from frame "), 100u) << text;
    const uint64_t pictures = qz3test::pictures_recorded(text).value_or(0);
    // 200 frames ask for 209 pictures; the rest were held.
    const int64_t held = int64_t(pictures) - int64_t(std::ceil(200 / frames_per_picture));
    EXPECT_GE(held, 28) << text;
    EXPECT_LE(held, 32) << text;
    EXPECT_EQ(qz3test::probe_video(folder / "video.mp4").frames, pictures);

    const fs::path wav = folder / "sound.wav";
    const double silence = double(qz3test::wav_samples(wav)) - 200 * frame_samples;
    EXPECT_NEAR(silence, 735.0 * double(held), 2.0) << "held " << held;
    // The silence lies in one piece; a zero sample of the tone may touch it.
    const uint64_t quiet = qz3test::longest_silence(wav);
    EXPECT_GE(quiet, uint64_t(735 * held));
    EXPECT_LE(quiet, uint64_t(735 * held + 4));
}

// A missing ffmpeg, or one that ends at once without reading a picture: one line says so, the
// sound and the game's clock go on, and the run ends with its frame count and the final line.
TEST_F(RecordRuns, an_ffmpeg_missing_or_gone_leaves_the_run_going_to_its_end) {
    struct Case {
        const char* name;
        bool stand_in;
        const char* line;
    };
    const Case cases[] = {
        {"missing", false, "record: couldn't start ffmpeg (No such file or directory): no video; the sound goes on\n"},
        {"gone at once", true,
         "record: ffmpeg takes no more pictures (Broken pipe): no more video; the sound goes on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bin = dir / c.name;
        fs::create_directories(bin);
        if (c.stand_in) {
            std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexit 0\n";
            fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        }
        env["PATH"] = bin.string() + (c.stand_in ? ":/usr/bin:/bin" : "");
        env["QZ3_RECORD_TO"] = "150";  // ends nothing without pictures
        env["QZ3_QUIT_AFTER"] = "250";
        fs::remove(data() / "log.txt");
        const fs::path folder = dir / (std::string("rec ") + c.name);
        const qz3test::ChildResult result = run(240, folder);
        const std::string text = log();
        EXPECT_EQ(result.code, 0) << result.err << text;
        EXPECT_EQ(count_of(text, c.line), 1u) << text;
        EXPECT_EQ(count_of(text, "ffmpeg"), 1u) << text;
        EXPECT_NE(text.find("record: 0 pictures, 0.0 s, to " + folder.string() + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("quit after 250 frames\n"), std::string::npos) << text;
        EXPECT_NEAR(double(qz3test::wav_samples(folder / "sound.wav")), 150 * frame_samples, 2.0);
    }
}

}  // namespace
