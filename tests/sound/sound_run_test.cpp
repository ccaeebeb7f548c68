// The sound-run tool: its command line, the WAV it writes, and, on the test driver, a keyed slot
// and the DSP echo measured in that WAV (by sox and by the test).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sound/klang_test_host.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

// Runs a program with its output and errors into a file; returns its exit code (-1: it did
// not run or end normally) and what it printed.
int run(const std::vector<std::string>& args, std::string& printed) {
    qz3test::TempDir folder;
    const std::string log = (folder / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    std::vector<uint8_t> bytes;
    std::string error;
    qz3test::read_file(log, bytes, error);
    printed.assign(bytes.begin(), bytes.end());
    return WEXITSTATUS(status);
}

std::vector<std::string> sound_run(std::vector<std::string> args) {
    args.insert(args.begin(), SOUND_RUN_PATH);
    return args;
}

std::string fixture(const char* name) { return qz3test::fixture_path(name).string(); }

// The samples of a 16-bit stereo 44,100 Hz WAV as sound-run writes it; empty if it is not one.
std::vector<int16_t> read_wav(const std::filesystem::path& path) {
    std::vector<uint8_t> b;
    std::string error;
    if (!qz3test::read_file(path, b, error) || b.size() < 44) return {};
    auto u16 = [&b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const bool header = std::string(b.begin(), b.begin() + 4) == "RIFF" &&
                        std::string(b.begin() + 8, b.begin() + 16) == "WAVEfmt " && u16(20) == 1 && u16(22) == 2 &&
                        u32(24) == 44100 && u16(34) == 16 && std::string(b.begin() + 36, b.begin() + 40) == "data" &&
                        u32(40) == b.size() - 44 && u32(4) == b.size() - 8;
    if (!header) return {};
    std::vector<int16_t> samples((b.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(u16(44 + 2 * i));
    return samples;
}

// A number that sox's stat effect prints after a label, such as "Rough   frequency:", for the
// whole file or for its left channel alone. stat reads a stereo file as one stream of
// interleaved samples: its frequency, taken from the steps between neighbouring samples, then
// counts the step from left to right too and reads a centred tone 1/sqrt(2) low. A frequency is
// measured on one channel.
double sox_stat(const std::filesystem::path& wav, const std::string& label, bool left_only = false) {
    std::vector<std::string> args = {"/usr/bin/sox", wav.string(), "-n"};
    if (left_only) args.insert(args.end(), {"remix", "1"});
    args.push_back("stat");
    std::string printed;
    if (run(args, printed) != 0) return -1;
    const size_t at = printed.find(label);
    return at == std::string::npos ? -1 : std::atof(printed.c_str() + at + label.size());
}

TEST(SoundRun, writes_a_wav_of_the_board_frames_it_ran) {
    qz3test::TempDir folder;
    std::string printed;
    const std::filesystem::path wav = folder / "idle.wav";
    ASSERT_EQ(run(sound_run({"--program", fixture("sound_board_idle.bin"), "--seconds", "0.1", "--out", wav.string()}),
                  printed),
              0)
        << printed;
    EXPECT_NE(printed.find("sound-run: 6 board frames, 4600 stereo frames"), std::string::npos) << printed;
    const std::vector<int16_t> samples = read_wav(wav);
    EXPECT_EQ(samples.size(), 2u * 4600);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), ptrdiff_t(samples.size()));
    EXPECT_EQ(sox_stat(wav, "Samples read:"), 9200);
}

TEST(SoundRun, a_run_stopped_while_writing_leaves_the_old_wav_whole) {
    qz3test::TempDir folder;
    const std::filesystem::path wav = folder / "kept.wav";
    std::string printed;
    const std::string program = fixture("sound_board_idle.bin");
    ASSERT_EQ(run(sound_run({"--program", program, "--seconds", "0.1", "--out", wav.string()}), printed), 0) << printed;
    std::vector<uint8_t> before, after;
    std::string error;
    ASSERT_TRUE(qz3test::read_file(wav, before, error)) << error;

    // A file-size limit of 512 bytes stops the longer run's write part way.
    const std::string limited = "ulimit -f 1; exec \"$0\" \"$@\"";
    EXPECT_NE(
        run({"/bin/sh", "-c", limited, SOUND_RUN_PATH, "--program", program, "--seconds", "0.5", "--out", wav.string()},
            printed),
        0)
        << printed;
    ASSERT_TRUE(qz3test::read_file(wav, after, error)) << error;
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_wav(wav).size(), 2u * 4600);
}

TEST(SoundRun, refuses_bad_command_lines_and_missing_files) {
    const std::string program = fixture("sound_board_idle.bin");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--out", "x.wav"}, 2, "--program and --out are needed"},
        {{"--program", program}, 2, "--program and --out are needed"},
        {{"--program", program, "--out"}, 2, "--out needs a value"},
        {{"--program", program, "--out", "x.wav", "--loud", "1"}, 2, "unknown option --loud"},
        {{"--program", program, "--out", "x.wav", "--send", "1:100"}, 2, "bad value for --send: 1:100"},
        {{"--program", program, "--out", "x.wav", "--send", "a:01"}, 2, "bad value for --send: a:01"},
        {{"--program", program, "--out", "x.wav", "--send", "01,,02"}, 2, "bad value for --send: 01,,02"},
        {{"--program", program, "--out", "x.wav", "--volume", "101"}, 2, "bad value for --volume: 101"},
        {{"--program", program, "--out", "x.wav", "--seconds", "-1"}, 2, "bad value for --seconds: -1"},
        {{"--program", "/nonexistent-folder/p.bin", "--out", "x.wav"}, 1, "/nonexistent-folder/p.bin: No such file"},
        {{"--program", program, "--out", "/nonexistent-folder/x.wav", "--seconds", "0"},
         1,
         "/nonexistent-folder/x.wav: No such file"},
    };
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_EQ(run(sound_run(c.args), printed), c.code) << c.says;
        EXPECT_NE(printed.find(c.says), std::string::npos) << printed;
    }
}

TEST(SoundRun, a_keyed_slot_and_the_dsp_echo_are_audible_and_measurable) {
    qz3test::TempDir folder;
    const std::string driver = fixture("sound_board_driver.bin");
    std::string printed;
    const std::filesystem::path music = folder / "music.wav";
    int code =
        run(sound_run({"--program", driver, "--send", "3:01", "--seconds", "1", "--out", music.string()}), printed);
    ASSERT_EQ(code, 0) << printed;
    EXPECT_NEAR(sox_stat(music, "Rough   frequency:", true), 44100.0 / 64, 15.0);
    EXPECT_GT(sox_stat(music, "RMS     amplitude:"), 0.2);

    const std::filesystem::path echo = folder / "echo.wav";
    code = run(sound_run({"--program", driver, "--send", "3:04", "--seconds", "0.8", "--out", echo.string()}), printed);
    ASSERT_EQ(code, 0) << printed;
    std::vector<double> left;
    const std::vector<int16_t> samples = read_wav(echo);
    for (size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i] / 32768.0);
    const size_t direct = klangtest::first_above(left, 0, 0.05);
    const size_t delayed = klangtest::first_above(left, direct + 4416 + 100, 0.025);
    EXPECT_EQ(delayed - direct, 6615u) << "150 ms";
}

}  // namespace
