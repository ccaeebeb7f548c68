// show_message in a real X session: the English line goes to stderr and an error box titled
// "Quazar 3" waits for the player; a hidden run writes the line and opens nothing.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace {

const std::string probe = QZ3_FRONT_PROBE;

// The top-level windows of the X display, as xwininfo lists them.
std::string window_tree(const std::string& folder) {
    return qz3test::run_child({"/usr/bin/xwininfo", "-root", "-tree"}, {}, folder, 30).out;
}

}  // namespace

TEST(message_box, a_shown_run_opens_the_box_and_a_hidden_run_only_logs) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs inside its own X server";
    const qz3test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string text = "Couldn't start the video: no display";

    // Hidden first: a box killed later may linger a moment in the server.
    const qz3test::ChildResult hidden = qz3test::run_child({probe, "message", text}, {{"QZ3_HIDDEN", ""}}, folder, 30);
    EXPECT_EQ(hidden.code, 0);
    EXPECT_EQ(hidden.err, text + "\n");
    EXPECT_EQ(window_tree(folder).find("\"Quazar 3\""), std::string::npos);

    qz3test::Child shown({probe, "message", text}, {{"QZ3_HIDDEN", std::nullopt}}, folder);
    ASSERT_TRUE(shown.started());
    bool opened = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!opened && std::chrono::steady_clock::now() < end) {
        opened = window_tree(folder).find("\"Quazar 3\"") != std::string::npos;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(opened) << window_tree(folder);
    // The box waits for the player, so the program is still there; the line is in the log.
    const qz3test::ChildResult waiting = shown.wait(0);
    EXPECT_EQ(waiting.code, -1);
    EXPECT_EQ(waiting.err, text + "\n");
}
