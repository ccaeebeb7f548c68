// qz3-mini recording itself for 600 pictures at 60 a second: the video ffmpeg made of them, the
// sound of the frames that ran, and nothing played on the audio device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/record_run.h"

namespace fs = std::filesystem;

namespace {

constexpr double frame_samples = 44100 * 0.017384;  // stereo samples of one frame's sound

using qz3test::count_of;
using qz3test::number_after;
using RecordLongRuns = qz3test::RecordRun;

TEST_F(RecordLongRuns, six_hundred_pictures_at_60_hz_hold_575_frames_and_their_sound) {
    // From frame 100 to 675: 575 frames, which the video's clock spreads over 600 pictures.
    env["QZ3_RECORD_TO"] = "675";
    const fs::path folder = dir / "rec";
    const qz3test::ChildResult result = run(600, folder);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    EXPECT_NE(text.find("record: from frame 100, 640x480\n"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "record: 10 s\n"), 1u) << text;
    EXPECT_NE(text.find("record: 600 pictures, 10.0 s, to " + folder.string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("quit after 675 frames\n"), std::string::npos) << text;

    const qz3test::VideoFacts video = qz3test::probe_video(folder / "video.mp4");
    EXPECT_EQ(video.codec, "h264") << video.text;
    EXPECT_EQ(video.pixel_format, "yuv420p") << video.text;
    EXPECT_EQ(video.width, 640) << video.text;
    EXPECT_EQ(video.height, 480) << video.text;
    EXPECT_EQ(video.frames, 600u) << video.text;

    EXPECT_NEAR(double(qz3test::wav_samples(folder / "sound.wav")), 575 * frame_samples, 2.0);
    // The device heard nothing: what the disk driver wrote is silence.
    EXPECT_EQ(qz3test::longest_silence(audio()) * 4 + 44, fs::file_size(audio()));
}

}  // namespace
