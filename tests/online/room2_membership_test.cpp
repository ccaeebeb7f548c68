// The membership file: what a kept membership must be to be asked back, the line it is written
// as, and that its keys never sit in a file others may read or in a half-written one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "online/rooms2/room2_membership.h"
#include "platform/safe_save.h"
#include "tests/support/files.h"

namespace {

const std::string mid = "00ff12";
const std::string mkey = "0123456789abcdef0123456789ABCDEF";
const std::string owner = "fedcba9876543210fedcba9876543210";
constexpr double minute = 60000.0;
constexpr double written = 1.7e12;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(Room2Membership, AKeptMembershipIsAskedBackOnlyForTheSameRoomWithinTwelveHoursAndWellFormed) {
    struct Case {
        const char* what;
        std::string code_in_file, entered, mid, mkey;
        double age_ms;
        bool usable;
    };
    const Case cases[] = {
        {"11 h 59 min ago", "KXQ4M7", "KXQ4M7", mid, mkey, 719 * minute, true},
        {"12 h 0 min ago", "KXQ4M7", "KXQ4M7", mid, mkey, 720 * minute, false},
        {"written ahead of the clock", "KXQ4M7", "KXQ4M7", mid, mkey, -90 * minute, true},
        {"another room", "KXQ4M7", "KXQ4M8", mid, mkey, minute, false},
        {"a member id that isn't hexadecimal", "KXQ4M7", "KXQ4M7", "00fg", mkey, minute, false},
        {"a member key of 31 digits", "KXQ4M7", "KXQ4M7", mid, mkey.substr(1), minute, false},
        {"a member key of 33 digits", "KXQ4M7", "KXQ4M7", mid, mkey + "a", minute, false},
        {"a member id of 39 digits", "KXQ4M7", "KXQ4M7", std::string(39, 'a'), mkey, minute, true},
    };
    qz3test::TempDir dir;
    const std::string path = (dir / "room2.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(room2_membership_save(path, room2_membership_line(c.code_in_file, c.mid, c.mkey, ""), written));
        Room2KeptMembership kept;
        ASSERT_TRUE(room2_membership_load(path, kept));
        EXPECT_EQ(room2_membership_usable(kept, c.entered, written + c.age_ms), c.usable);
    }
}

TEST(Room2Membership, TheLineKeepsItsFormatAndAMissingOwnerKeyReadsAsADash) {
    qz3test::TempDir dir;
    const std::string path = (dir / "room2.txt").string();
    ASSERT_TRUE(room2_membership_save(path, room2_membership_line("KXQ4M7", mid, mkey, ""), 1700000000123.4));
    EXPECT_EQ(read_text(path), "KXQ4M7 " + mid + " " + mkey + " - 1700000000123\n");
    Room2KeptMembership kept;
    ASSERT_TRUE(room2_membership_load(path, kept));
    EXPECT_EQ(kept.owner_key, "-");
    EXPECT_EQ(kept.written_ms, 1700000000123.0);

    ASSERT_TRUE(room2_membership_save(path, room2_membership_line("KXQ4M7", mid, mkey, owner), 5));
    ASSERT_TRUE(room2_membership_load(path, kept));
    EXPECT_EQ(kept.owner_key, owner);
}

TEST(Room2Membership, FilesThatDoNotHoldFiveFieldsGiveNoMembership) {
    const char* contents[] = {"", "KXQ4M7 00ff12 " /* cut */, "KXQ4M7 00ff12 abc -\n", "KXQ4M7 1 2 - soon\n"};
    qz3test::TempDir dir;
    const std::string path = (dir / "room2.txt").string();
    Room2KeptMembership kept;
    EXPECT_FALSE(room2_membership_load(path, kept)) << "no file";
    EXPECT_FALSE(room2_membership_load("", kept)) << "no path";
    for (const char* text : contents) {
        std::ofstream(path) << text;
        EXPECT_FALSE(room2_membership_load(path, kept)) << text;
    }
    // A longer member id than the reader takes does not come back whole, so it is not usable.
    ASSERT_TRUE(room2_membership_save(path, room2_membership_line("KXQ4M7", std::string(40, 'a'), mkey, ""), 1));
    EXPECT_FALSE(room2_membership_load(path, kept) && room2_membership_usable(kept, "KXQ4M7", 1));
}

TEST(Room2Membership, TheFileIsTheOwnersAloneWhateverTheUmaskOrAnOldTemporaryFile) {
    qz3test::TempDir dir;
    const std::string path = (dir / "room2.txt").string();
    // A temporary file left readable by an earlier run, and a umask that lets everyone read.
    std::ofstream(tmp_path_of(path)) << "left over";
    chmod(tmp_path_of(path).c_str(), 0666);
    const mode_t old_mask = umask(0);
    const bool saved = room2_membership_save(path, room2_membership_line("KXQ4M7", mid, mkey, owner), written);
    umask(old_mask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(std::ifstream(tmp_path_of(path)).good()) << "the temporary file was moved over the file";

    // Removal takes the file away; removing again, or without a path, is harmless.
    room2_membership_remove(path);
    EXPECT_FALSE(std::ifstream(path).good());
    room2_membership_remove(path);
    room2_membership_remove("");
}

TEST(Room2Membership, AWriteKilledPartWayLeavesTheOldFileWhole) {
    qz3test::TempDir dir;
    const std::string path = (dir / "room2.txt").string();
    const std::string before = room2_membership_line("AAAAAA", mid, mkey, owner);
    const std::string after = room2_membership_line("BBBBBB", std::string(39, 'b'), mkey, "");
    ASSERT_TRUE(room2_membership_save(path, before, written));
    // A child writes the two memberships in turn as fast as it can and is killed at some point
    // of a write; whatever moment that was, the file reads as one of them, whole.
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) room2_membership_save(path, i % 2 ? before : after, written + i);
        }
        usleep(200 + 300 * (round % 7));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        Room2KeptMembership kept;
        ASSERT_TRUE(room2_membership_load(path, kept)) << "round " << round << ": " << read_text(path);
        const std::string line =
            room2_membership_line(kept.code, kept.mid, kept.mkey, kept.owner_key == "-" ? "" : kept.owner_key);
        EXPECT_TRUE(line == before || line == after) << line;
        EXPECT_EQ(mode_of(path), 0600u);
    }
}

}  // namespace
