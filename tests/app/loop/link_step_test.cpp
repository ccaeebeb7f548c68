#include "app/loop/link_step.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/tr.h"
#include "tests/support/files.h"

using qz3test::TempDir;

namespace {

class FakeHost : public LinkHost {
public:
    bool ready = true;
    tr::line busy;
    std::string game = "qz3";
    bool named = true;
    bool follow_ok = true;
    std::vector<std::string> toasts, followed;
    int raised = 0;

    bool menu_ready() override { return ready; }
    void toast(const std::string& text, double seconds) override {
        toasts.push_back(text);
        EXPECT_EQ(seconds, 4.0);
    }
    tr::line link_busy_reason() override { return busy; }
    std::string running_game() override { return game; }
    bool has_online_name() override { return named; }
    bool follow_link(const std::string& verb, const std::string& code, tr::line& error) override {
        followed.push_back(verb + " " + code);
        if (!follow_ok) error = tr::line::from_text("the lobby is away");
        return follow_ok;
    }
    std::string masked_copy(const std::string& text) override { return "[" + text + "]"; }
    void raise_window() override { ++raised; }
};

// The log lines that one step writes.
std::string step_log(uint64_t pass, std::string& pending, const std::string& data, FakeHost& host) {
    testing::internal::CaptureStderr();
    link_step(pass, pending, data, host);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(link_step, acts_on_the_pending_link_as_the_online_state_allows) {
    const TempDir dir;
    const std::string data = dir.path().string();
    const struct {
        const char* what;
        std::string link;
        std::function<void(FakeHost&)> set;
        std::string log;
        int toasts, follows, raised;
    } cases[] = {
        {"join with a name", "ru3zudizo://qz3/join/abc-def", [](FakeHost&) {}, "links: join ABCDEF\n", 0, 1, 1},
        {"watch without a name", "ru3zudizo://qz3/watch/ABCDEF", [](FakeHost& h) { h.named = false; },
         "links: watch ABCDEF\n", 0, 1, 1},
        {"join without a name", "ru3zudizo://qz3/join/ABCDEF", [](FakeHost& h) { h.named = false; },
         "links: join ABCDEF (a name asked for first)\n", 0, 1, 1},
        {"a failed follow", "ru3zudizo://qz3/join/ABCDEF", [](FakeHost& h) { h.follow_ok = false; },
         "links: join ABCDEF: the lobby is away\n", 0, 1, 1},
        {"busy in a match", "ru3zudizo://qz3/join/ABCDEF",
         [](FakeHost& h) { h.busy = tr::line(tr::LINK_FINISH_FIRST); },
         "links: join ABCDEF: not now (Finish this match first: then open the link again.)\n", 1, 0, 0},
        {"the other edition", "ru3zudizo://qz3tm/join/ABCDEF", [](FakeHost&) {}, "", 1, 0, 0},
        {"not a link", "ru3zudizo:qz3/join/ABCDEF-and-a-long-tail-that-is-cut-off-here", [](FakeHost&) {},
         "links: not a link this game takes: [ru3zudizo:qz3/join/ABCDEF-and-a-long-tai]\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        FakeHost host;
        c.set(host);
        std::string pending = c.link;
        EXPECT_EQ(step_log(60, pending, data, host), c.log) << c.what;
        EXPECT_TRUE(pending.empty()) << c.what << ": a link is acted on once, never kept for later";
        EXPECT_EQ(int(host.toasts.size()), c.toasts) << c.what;
        EXPECT_EQ(int(host.followed.size()), c.follows) << c.what;
        EXPECT_EQ(host.raised, c.raised) << c.what;
    }
    FakeHost other;
    std::string pending = "ru3zudizo://qz3tm/join/ABCDEF";
    step_log(60, pending, data, other);
    EXPECT_EQ(other.toasts.at(0), tr::line(tr::LINK_IS_TROUPE_MATCH).text());
    FakeHost base;
    base.game = "qz3tm";
    pending = "ru3zudizo://qz3/watch/ABCDEF";
    step_log(60, pending, data, base);
    EXPECT_EQ(base.toasts.at(0), tr::line(tr::LINK_IS_REVISION_D).text());
}

TEST(link_step, waits_for_pass_60_and_the_menus) {
    const TempDir dir;
    const std::string data = dir.path().string();
    FakeHost host;
    std::string pending = "ru3zudizo://qz3/join/ABCDEF";
    EXPECT_EQ(step_log(59, pending, data, host), "");
    EXPECT_FALSE(pending.empty());
    host.ready = false;
    EXPECT_EQ(step_log(61, pending, data, host), "");
    EXPECT_FALSE(pending.empty());
    host.ready = true;
    EXPECT_EQ(step_log(62, pending, data, host), "links: join ABCDEF\n");
}

TEST(link_step, a_handed_link_replaces_the_pending_one_on_every_60th_pass) {
    const TempDir dir;
    const std::string data = dir.path().string();
    FakeHost host;
    host.ready = false;
    std::string error;
    const std::string handed = "ru3zudizo://qz3/watch/ZZZ222";
    ASSERT_TRUE(qz3test::write_file(dir / "link.txt", std::vector<uint8_t>(handed.begin(), handed.end()), error));
    std::string pending = "ru3zudizo://qz3/join/ABCDEF";
    step_log(61, pending, data, host);
    EXPECT_EQ(pending, "ru3zudizo://qz3/join/ABCDEF") << "no pick-up between the 60th passes";
    step_log(120, pending, data, host);
    EXPECT_EQ(pending, handed);
    EXPECT_FALSE(std::filesystem::exists(dir / "link.txt"));
    host.ready = true;
    EXPECT_EQ(step_log(121, pending, data, host), "links: watch ZZZ222\n");
}
