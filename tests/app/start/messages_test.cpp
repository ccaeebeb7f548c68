#include "app/start/messages.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "localisation/tr.h"

TEST(messages, a_hidden_run_gets_the_english_line_and_no_box) {
    setenv("QZ3_HIDDEN", "", 1);
    const int language = tr::current();
    tr::set_current(1);  // the box would be in the player's language; the log stays English
    testing::internal::CaptureStderr();
    show_message(tr::line(tr::FAIL_VIDEO, {{"why", tr::line::from_text("no display")}}));
    show_message(tr::line::from_text("qz3.zip: not the set"));
    const std::string log = testing::internal::GetCapturedStderr();
    tr::set_current(language);
    unsetenv("QZ3_HIDDEN");
    EXPECT_EQ(log, "Couldn't start the video: no display\nqz3.zip: not the set\n");
}
