#include "app/files/links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

void write_text(const fs::path& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error)) << error;
}

std::string own_pid() { return std::to_string(getpid()); }

}  // namespace

TEST(links, is_link_looks_at_the_scheme_only) {
    EXPECT_TRUE(links::is_link("ru3zudizo:"));
    EXPECT_TRUE(links::is_link("RU3ZuDIZO:anything"));
    EXPECT_FALSE(links::is_link("ru3zudizo"));
    EXPECT_FALSE(links::is_link("ru3zudizo/:"));
    EXPECT_FALSE(links::is_link(" ru3zudizo:"));
    EXPECT_FALSE(links::is_link(""));
}

TEST(links, parse_by_the_grammar) {
    const struct {
        std::string text;
        bool ok;
        const char* game = "";
        const char* verb = "";
        const char* code = "";
    } cases[] = {
        {"ru3zudizo://qz3/join/ABCDEF", true, "qz3", "join", "ABCDEF"},
        {"RU3ZUDIZO://qz3/join/abc-def/", true, "qz3", "join", "ABCDEF"},
        {"ru3zudizo://qz3tm/watch/abcdef", true, "qz3tm", "watch", "ABCDEF"},
        {"ru3zudizo://qz3/join/Z23-987", true, "qz3", "join", "Z23987"},
        {"ru3zudizo://QZ3/join/ABCDEF", false},
        {"ru3zudizo://qz3/JOIN/ABCDEF", false},
        {"ru3zudizo://qz3/play/ABCDEF", false},
        {"ru3zudizo://tm/join/ABCDEF", false},
        {"ru3zudizo://qz3/join/AB-CDEF", false},
        {"ru3zudizo://qz3/join/ABC--DEF", false},
        {"ru3zudizo://qz3/join/ABCDEF-", false},
        {"ru3zudizo://qz3/join/ABCDEI", false},  // I, L and O are not in the alphabet
        {"ru3zudizo://qz3/join/ABCDEL", false},
        {"ru3zudizo://qz3/join/ABCDE0", false},
        {"ru3zudizo://qz3/join/ABCDE", false},
        {"ru3zudizo://qz3/join/ABCDEFG", false},
        {"ru3zudizo://qz3/join", false},
        {"ru3zudizo://qz3/join/ABCDEF/x", false},
        {"ru3zudizo://qz3/join/ABCDEF//", false},
        {"ru3zudizo:///", false},
        {"ru3zudizo://", false},
        {"ru3zudizo:qz3/join/ABCDEF", false},
        {"ru3zudizo://qz3/join/ABCDEF/" + std::string(37, ' '), false},  // 65 characters
    };
    for (const auto& c : cases) {
        links::Parsed p{"keep", "keep", "keep"};
        ASSERT_EQ(links::parse(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p.game, c.game);
            EXPECT_EQ(p.verb, c.verb);
            EXPECT_EQ(p.code, c.code);
        } else {
            EXPECT_EQ(p.game, "keep") << "a failed parse leaves the record as it was";
        }
    }
    EXPECT_EQ(links::code_letters, "ABCDEFGHJKMNPQRSTUVWXYZ23456789");
}

TEST(links, claim_and_release_the_running_copy) {
    const TempDir dir;
    const std::string data = dir.path().string();
    const fs::path pid = dir / "running.pid";

    // Missing, empty, junk and a dead process are no copy: the claim writes this process.
    for (const char* before : {"", "-5", "junk", "0", "999999999", "4194305x"}) {
        if (*before) write_text(pid, before);
        links::claim_pid(data);
        EXPECT_EQ(links::read_whole_file(pid.string()), own_pid()) << before;
        fs::remove(pid);
    }
    // This very process is no other copy either, and a claim leaves no temporary file behind.
    write_text(pid, own_pid());
    links::claim_pid(data);
    EXPECT_EQ(links::read_whole_file(pid.string()), own_pid());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    links::release_pid(data);
    EXPECT_FALSE(fs::exists(pid));
    // Another process's file stays.
    write_text(pid, "1");
    links::release_pid(data);
    EXPECT_EQ(links::read_whole_file(pid.string()), "1");
}

TEST(links, a_live_process_of_another_program_is_no_copy) {
    const TempDir dir;
    qz3test::Child sleeper({"/bin/sleep", "30"}, {}, dir.path().string());
    ASSERT_TRUE(sleeper.started());
    EXPECT_FALSE(links::same_program_running(sleeper.id()));
    EXPECT_FALSE(links::same_program_running(getpid()));
    EXPECT_FALSE(links::same_program_running(0));

    const std::string data = dir.path().string();
    write_text(dir / "running.pid", std::to_string(sleeper.id()));
    EXPECT_FALSE(links::hand_off(data, "ru3zudizo://qz3/join/ABCDEF"));
    EXPECT_FALSE(fs::exists(dir / "link.txt"));
    links::claim_pid(data);
    EXPECT_EQ(links::read_whole_file((dir / "running.pid").string()), own_pid());
    sleeper.wait(0);
}

TEST(links, a_handed_link_is_taken_unless_stale) {
    const TempDir dir;
    const std::string data = dir.path().string();
    const fs::path link = dir / "link.txt";
    const struct {
        const char* text;
        int age_seconds;  // negative: in the future
        bool taken;
    } cases[] = {
        {"ru3zudizo://qz3/join/ABCDEF", 0, true},   {"ru3zudizo://qz3/join/ABCDEF", 59, true},
        {"ru3zudizo://qz3/join/ABCDEF", 61, false}, {"ru3zudizo://qz3/join/ABCDEF", -3600, true},
        {"ru3zudizo://qz3/join/ABC", 0, false},     {"not a link", 0, false},
    };
    for (const auto& c : cases) {
        write_text(link, c.text);
        const auto when = std::chrono::system_clock::now() - std::chrono::seconds(c.age_seconds);
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        const timespec times[2] = {{since / 1000000000, since % 1000000000}, {since / 1000000000, since % 1000000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, link.c_str(), times, 0), 0);
        std::string taken = "old";
        EXPECT_EQ(links::take_handed_link(data, taken), c.taken) << c.text << " " << c.age_seconds;
        EXPECT_EQ(taken, c.text);
        EXPECT_FALSE(fs::exists(link)) << "the file is removed in every case";
    }
    std::string none;
    EXPECT_FALSE(links::take_handed_link(data, none));
    // The pick-up claims running.pid when no live copy holds it.
    EXPECT_EQ(links::read_whole_file((dir / "running.pid").string()), own_pid());

    // Only the first 64 bytes are read.
    write_text(link, "ru3zudizo://qz3/join/ABCDEF" + std::string(100, 'x'));
    std::string cut;
    EXPECT_FALSE(links::take_handed_link(data, cut));
    EXPECT_EQ(cut.size(), 64u);
}

TEST(links, file_paths_join_the_data_folder) {
    EXPECT_EQ(links::pid_path("/d"), "/d/running.pid");
    EXPECT_EQ(links::link_path("/d"), "/d/link.txt");
    EXPECT_EQ(links::read_whole_file("/nonexistent/x"), "");
}
