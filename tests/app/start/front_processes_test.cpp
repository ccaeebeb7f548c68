// The front end between real processes: two copies of one program hand a link over, and a
// program starts itself again without its --game options.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/files/links.h"
#include "app/loop/relaunch.h"
#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::Child;
using qz3test::TempDir;

namespace {

const std::string probe = QZ3_FRONT_PROBE;

bool wait_for(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

TEST(hand_off, a_second_copy_hands_its_link_to_the_first_and_ends) {
    const TempDir dir;
    const std::string data = (dir / "data").string();
    fs::create_directories(data);

    Child first({probe, "claim", data, "60"}, {}, dir.path().string());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(wait_for([&] { return first.out_so_far().find("claimed") != std::string::npos; }, 30));
    EXPECT_EQ(links::read_whole_file(links::pid_path(data)), std::to_string(first.id()));

    const qz3test::ChildResult second =
        qz3test::run_child({probe, "hand-off", data, "RU3ZUDIZO://qz3/join/abc-def/"}, {}, dir.path().string());
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.err, "links: handed RU3ZUDIZO://qz3/join/abc-def/ to the copy running\n");

    const qz3test::ChildResult took = first.wait(30);
    EXPECT_EQ(took.code, 0) << took.out;
    EXPECT_NE(took.out.find("took ru3zudizo://qz3/join/ABCDEF\n"), std::string::npos) << took.out;
    // The first copy released its claim; the link file and every temporary file are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 0);

    // With no copy in charge the hand-off does not happen, and the second start runs on.
    const qz3test::ChildResult alone =
        qz3test::run_child({probe, "hand-off", data, "ru3zudizo://qz3/join/ABCDEF"}, {}, dir.path().string());
    EXPECT_EQ(alone.code, 3);
    EXPECT_FALSE(fs::exists(links::link_path(data)));
}

TEST(hand_off, a_text_that_is_no_link_is_not_handed) {
    const TempDir dir;
    const std::string data = dir.path().string();
    Child first({probe, "claim", data, "60"}, {}, data);
    ASSERT_TRUE(wait_for([&] { return first.out_so_far().find("claimed") != std::string::npos; }, 30));
    const qz3test::ChildResult second = qz3test::run_child({probe, "hand-off", data, "ru3zudizo:qz3"}, {}, data);
    EXPECT_EQ(second.code, 3);
    EXPECT_FALSE(fs::exists(links::link_path(data)));
    first.wait(0);
}

TEST(relaunch, the_game_options_naming_a_version_are_left_out) {
    const struct {
        std::vector<std::string> arguments, kept;
    } cases[] = {
        {{"--game=qz3tm", "qz3.zip"}, {"qz3.zip"}},
        {{"--game", "qz3", "--game=tm"}, {}},
        {{"--game=qz3x"}, {"--game=qz3x"}},
        {{"--game", "qz3x"}, {"--game", "qz3x"}},
        {{"a.zip", "--game", "tm", "--fullscreen"}, {"a.zip", "--fullscreen"}},
        {{"--game"}, {"--game"}},
        {{"--game", "--game=qz3"}, {"--game"}},
        {{"ru3zudizo://qz3/join/ABCDEF", "--game", "qz3tm"}, {"ru3zudizo://qz3/join/ABCDEF"}},
        {{"my --game tm.zip"}, {"my --game tm.zip"}},
    };
    for (const auto& c : cases) EXPECT_EQ(without_game_option(c.arguments), c.kept);
}

TEST(relaunch, the_new_copy_gets_the_edited_arguments_and_no_other_descriptor) {
    const TempDir dir;
    const struct {
        std::vector<std::string> given, received;
    } cases[] = {
        {{"--game=qz3tm", "rom zip.zip"}, {"rom zip.zip"}},
        {{"--game", "qz3", "--game=tm", "--window"}, {"--window"}},
        {{"--game=qz3x", "$HOME;`x`"}, {"--game=qz3x", "$HOME;`x`"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string record = (dir / ("record" + std::to_string(n++))).string();
        std::vector<std::string> arguments = {probe, "relaunch", record};
        arguments.insert(arguments.end(), c.given.begin(), c.given.end());
        const qz3test::ChildResult parent = qz3test::run_child(arguments, {}, dir.path().string());
        ASSERT_EQ(parent.code, 0) << parent.err;
        ASSERT_TRUE(wait_for([&] { return fs::exists(record); }, 30)) << "the new copy wrote nothing";

        std::vector<std::string> expected = {"relaunch", record};
        expected.insert(expected.end(), c.received.begin(), c.received.end());
        for (const char* fd : {"fd 0", "fd 1", "fd 2"}) expected.push_back(fd);
        EXPECT_EQ(lines_of(links::read_whole_file(record)), expected);
    }
}
