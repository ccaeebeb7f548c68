// Whether the update check starts, what it asks and what the log says; and one whole start that
// asks a release list written to a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/files/settings.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/run_parts.h"
#include "app/run/switches.h"
#include "app/start/update_start.h"
#include "net/update_check.h"

namespace {

constexpr int64_t now_s = 1'700'000'000;
constexpr const char* release = "v0.1.23-alpha";
constexpr const char* latest = "https://api.github.com/repos/ru3-zudizo/ru3-zudizo/releases/latest";
constexpr const char* test_url = "http://127.0.0.1:9/releases.json";

struct StartCase {
    const char* name;
    bool update_check;
    int64_t checked_ago;  // now - update_checked; a huge value stands for "never" (update_checked 0)
    const char* tag;
    bool hidden, quit_after;
    bool url;
    const char* version;
    // expected
    bool ask;
    const char* address;
    const char* log;
};

constexpr int64_t never = now_s;

TEST(UpdateStart, the_rules) {
    const StartCase cases[] = {
        {"off", false, never, "", false, false, false, release, false, "",
         "updates: not checked (Game > Check for updates is Off)\n"},
        {"off is said even unattended", false, never, "", true, false, true, release, false, "",
         "updates: not checked (Game > Check for updates is Off)\n"},
        {"never checked: asks the release list", true, never, "", false, false, false, release, true, latest,
         "updates: asking GitHub\n"},
        {"QZ3_HIDDEN asks nothing and says nothing", true, never, "", true, false, false, release, false, "", ""},
        {"QZ3_QUIT_AFTER asks nothing and says nothing", true, never, "", false, true, false, release, false, "", ""},
        {"QZ3_HIDDEN with QZ3_UPDATE_URL asks the test's address", true, never, "", true, false, true, release, true,
         test_url, "updates: asking the test's address\n"},
        {"QZ3_QUIT_AFTER with QZ3_UPDATE_URL asks it", true, never, "", false, true, true, release, true, test_url,
         "updates: asking the test's address\n"},
        {"the one-day rule holds under QZ3_HIDDEN with an address", true, 3600, "", true, false, true, release, false,
         "", "updates: checked less than a day ago\n"},
        {"86,399 s ago: skipped, the tag said", true, 86399, "v0.2.0", false, false, false, release, false, "",
         "updates: checked less than a day ago (v0.2.0 was out)\n"},
        {"86,399 s ago without a tag: nothing after", true, 86399, "", false, false, false, release, false, "",
         "updates: checked less than a day ago\n"},
        {"86,400 s ago: asks", true, 86400, "v0.2.0", false, false, false, release, true, latest,
         "updates: asking GitHub\n"},
        {"a check in the future (a clock set back) does not block", true, -5000, "", false, false, false, release, true,
         latest, "updates: asking GitHub\n"},
        {"checked this very second: skipped", true, 0, "", false, false, false, release, false, "",
         "updates: checked less than a day ago\n"},
        {"a development build never asks the release list", true, never, "", false, false, false,
         "v0.1.23-14-g3f2a1bc-dirty", false, "",
         "updates: not checked: this build (v0.1.23-14-g3f2a1bc-dirty) isn't a release\n"},
        {"a development build asks QZ3_UPDATE_URL", true, never, "", false, false, true, "v0.1.23-14-g3f2a1bc-dirty",
         true, test_url, "updates: asking the test's address\n"},
        {"a beta asks the last ten releases", true, never, "", false, false, false, "v0.2.0-beta3", true,
         "https://api.github.com/repos/ru3-zudizo/ru3-zudizo/releases?per_page=10", "updates: asking GitHub\n"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.update_check = c.update_check ? 1 : 0;
        settings.update_checked = c.checked_ago == never ? 0 : now_s - c.checked_ago;
        settings.update_tag = c.tag;
        UserSwitches switches;
        switches.hidden = c.hidden;
        switches.quit_after_set = c.quit_after;
        if (c.quit_after) switches.quit_after = 600;
        if (c.url) switches.update_url = test_url;

        const UpdateStartPlan plan = plan_update_check(update_start_facts(settings, switches, c.version, now_s));
        EXPECT_EQ(plan.ask, c.ask);
        EXPECT_EQ(plan.address, c.address);
        EXPECT_EQ(plan.log_line, c.log);
        if (plan.ask) {
            EXPECT_EQ(plan.agent, std::string("RU3Zudizo/") + c.version + " (update check)");
        }
    }
}

TEST(UpdateStart, a_skipped_check_changes_no_setting) {
    Settings settings;
    settings.update_checked = now_s - 100;
    UserSwitches switches;
    update_check::checker checker;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start_update_check(settings, switches, release, now_s, checker));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "updates: checked less than a day ago\n");
    EXPECT_EQ(settings.update_checked, now_s - 100);
    EXPECT_EQ(settings.changed, 0);
    update_check::report report;
    EXPECT_FALSE(checker.take(report));
}

TEST(UpdateStart, asks_the_test_address_and_reads_its_answer) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qz3_update_start_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path answer = folder / "latest.json";
    {
        std::ofstream out(answer);
        out << R"({"tag_name": "v9.9.9", "draft": false, "prerelease": false,)"
            << R"( "html_url": "https://github.com/ru3-zudizo/ru3-zudizo/releases/tag/v9.9.9"})";
    }

    FrontEnd run;
    run.switches.hidden = true;
    run.switches.update_url = "file://" + answer.string();
    run.settings.update_checked = now_s - 2 * 86400;
    RunParts parts;
    MainLoop loop;

    testing::internal::CaptureStderr();
    start_update_check(run, parts, loop, now_s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "updates: asking the test's address\n");
    EXPECT_EQ(run.settings.update_checked, now_s);
    EXPECT_TRUE(loop.settings_changed);
    EXPECT_EQ(run.settings.changed, 1);

    update_check::report report;
    bool taken = false;
    for (int look = 0; look < 500 && !taken; ++look) {
        taken = parts.update.take(report);
        if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(report.kind, 0);
    EXPECT_EQ(report.tag, "v9.9.9");
    EXPECT_EQ(report.url, "https://github.com/ru3-zudizo/ru3-zudizo/releases/tag/v9.9.9");
    EXPECT_EQ(report.text, std::string("v9.9.9 is out (this is ") + update_check::build_version + ")");

    std::filesystem::remove_all(folder);
}

}  // namespace
