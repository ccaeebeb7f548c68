// qz3-mini with its data folder as a careless or hostile user may leave it: each file the
// program reads there replaced by a pipe, a device, a link that loops or a file of the wrong
// size, and a folder of hand-kept files with odd switches. Every run must end on its own, say
// what it refused, and keep what it could not read; a second copy hands its link to the first
// and ends; and a run killed after its first picture leaves no sign of a GPU crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/files/links.h"
#include "tests/app/mini_run.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

const std::string mini_program = QZ3_MINI;

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::file_type kind_of(const fs::path& path) { return fs::symlink_status(path).type(); }

// Waits until `done` holds, for at most 60 s.
template <typename Done>
bool wait_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class DataFolderRun : public MiniRun {
protected:
    fs::path backup() const { return data() / "mini" / "backup"; }
    fs::path eeprom() const { return data() / "mini" / "eeprom"; }
    fs::path settings() const { return data() / "settings.ini"; }
};

// The files of the data folder x what stands in their place. A pipe no one writes to, a device,
// a link to itself (unreadable to anyone, root too) or a file of mode 000 (unreadable to all but
// root) must neither hold the run up nor be written over; NVRAM images of the wrong size are
// moved aside.
TEST_F(DataFolderRun, files_that_cannot_be_read_neither_hold_the_run_nor_are_written_over) {
    enum Kind { pipe, device, loop, no_access, wrong_size };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"pipes", pipe},
        {"devices", device},
        {"links to themselves", loop},
        {"files of mode 000", no_access},
        {"images of the wrong size", wrong_size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == no_access && geteuid() == 0) {
            std::printf("(%s: skipped, since root reads them all the same)\n", c.name);
            continue;
        }
        fs::remove_all(data());
        fs::create_directories(data() / "mini");
        const std::vector<fs::path> files = {
            settings(),
            data() / "running.pid",
            data() / "link.txt",
            data() / "gpu-start.crashed",
            data() / "wide_select.cache",
            data() / "mini" / "wide_select.cache",
            backup(),
            eeprom(),
        };
        for (const fs::path& file : files) {
            const bool image = file == backup() || file == eeprom();
            switch (c.kind) {
            case pipe: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
            case device: fs::create_symlink("/dev/zero", file); break;
            case loop: fs::create_symlink(file.filename(), file); break;
            case no_access:
                write_bytes(file, image ? std::string(file == backup() ? 131072 : 128, 'n') : "volume = 5\n");
                fs::permissions(file, fs::perms::none);
                break;
            case wrong_size:
                if (image) write_bytes(file, std::string(file == backup() ? 131073 : 127, 'w'));
                break;
            }
        }
        std::map<fs::path, fs::file_type> kinds;
        for (const fs::path& file : files) kinds[file] = kind_of(file);

        env["QZ3_MINI_EVENT"] = "quit@70";  // past the first pick-up of link.txt
        env["QZ3_WINDOW"] = "320x240";
        const ChildResult result = run(90);
        const std::string text = log();
        ASSERT_EQ(result.code, 0) << "the run ended on its own\n" << result.err << text;
        EXPECT_NE(text.find("quit after "), std::string::npos) << text;

        if (c.kind != wrong_size) {
            EXPECT_NE(text.find("settings: can't read " + settings().string() + " ("), std::string::npos) << text;
            for (const fs::path& file : {settings(), data() / "gpu-start.crashed", data() / "wide_select.cache",
                                         data() / "mini" / "wide_select.cache"})
                EXPECT_EQ(kind_of(file), kinds[file]) << file << " is left as it was";
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "running.pid"))) << "the claim was made and given up";
        for (const fs::path& image : {backup(), eeprom()}) {
            EXPECT_NE(text.find("nvram: " + image.string() + ": "), std::string::npos) << text;
            const fs::path aside = image.string() + ".refused";
            EXPECT_EQ(kind_of(aside), kinds[image]) << aside << " holds the refused file";
            ASSERT_TRUE(fs::is_regular_file(image)) << "the quit saved the fresh image";
            EXPECT_EQ(fs::file_size(image), image == backup() ? 131072u : 128u);
        }
    }
}

// Files a user keeps by hand: settings.ini a link into a folder of their own, private to them,
// begun with a UTF-8 mark and holding 60,000 pad mappings; with a window size no screen holds,
// a screen clock of more than a present a nanosecond, and a screenshot that has no folder to go.
TEST_F(DataFolderRun, hand_kept_files_and_odd_switches_are_taken_in_stride) {
    const fs::path kept = dir / "kept" / "settings.ini";
    std::string text = "\xEF\xBB\xBFvolume = 55\nsettings_version = 2\n";
    for (int i = 0; i < 60000; ++i)
        text += "pad_mapping = " + std::string(24, '0') + std::to_string(10000000 + i % 500) + ",Pad " +
                std::to_string(i) + ",a:b0,\n";
    write_bytes(kept, text);
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(kept, settings());
    write_bytes(data() / "Screenshots", "a file where the folder should be");

    env["QZ3_WINDOW"] = "99999999x99999999";
    env["QZ3_TEST_SCREEN_HZ"] = "1e12";
    env["QZ3_MINI_EVENT"] = "f12@40,quit@80";
    const ChildResult result = run(90);
    const std::string log_text = log();
    ASSERT_EQ(result.code, 0) << result.err << log_text;

    EXPECT_NE(log_text.find("QZ3_WINDOW 99999999 x 99999999: "), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("settings: 59744 of the 60000 pad_mapping lines left out"), std::string::npos) << log_text;
    EXPECT_NE(
        log_text.find("couldn't save the screenshot " + (data() / "Screenshots" / "qz3_0001.png").string() + "\n"),
        std::string::npos)
        << log_text;

    EXPECT_TRUE(fs::is_symlink(settings())) << "written through the link";
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    const std::string written = read_text(kept);
    EXPECT_NE(written.find("\nvolume = 55\n"), std::string::npos) << "the first key after the mark";
    std::set<std::string> pads;
    size_t lines = 0;
    for (size_t at = written.find("\npad_mapping = "); at != std::string::npos;
         at = written.find("\npad_mapping = ", at + 1), ++lines)
        pads.insert(written.substr(at + 15, 32));
    EXPECT_EQ(lines, 256u);
    EXPECT_EQ(pads.size(), lines) << "one line a pad";
}

// A second start given a link hands it to the copy that runs and ends, before it touches the
// log; with no copy running, it runs on with the link itself.
TEST_F(DataFolderRun, a_link_goes_to_the_copy_running_before_the_log_is_touched) {
    // The first copy plays on; it is stopped once it has claimed running.pid, so that it cannot
    // pick the link up before the test has looked.
    env["QZ3_MINI_EVENT"] = "quit@400";
    env["QZ3_WINDOW"] = "320x240";
    Child first({mini_program, zip().string()}, env, work().string());
    ASSERT_TRUE(first.started());
    const fs::path pid_file = data() / "running.pid";
    ASSERT_TRUE(wait_until([&] { return links::read_whole_file(pid_file.string()) == std::to_string(first.id()); }))
        << links::read_whole_file(pid_file.string());
    ASSERT_EQ(kill(first.id(), SIGSTOP), 0);
    ASSERT_TRUE(wait_until([&] {
        const std::string stat = links::read_whole_file("/proc/" + std::to_string(first.id()) + "/stat");
        const size_t paren = stat.rfind(')');
        return paren != std::string::npos && stat.compare(paren + 2, 1, "T") == 0;
    }));
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(first.id()) + "/exe"), fs::canonical(mini_program));
    const std::string first_log = log();

    Environment second_env = env;
    second_env["QZ3_MINI_EVENT"] = std::nullopt;
    const std::string err = (dir / "second.txt").string();
    const ChildResult second =
        run_child({mini_program, "ru3zudizo://qz3tm/watch/abc-def"}, second_env, work().string(), 60, err);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(read_text(err), "links: handed ru3zudizo://qz3tm/watch/abc-def to the copy running\n");
    EXPECT_EQ(read_text(data() / "link.txt"), "ru3zudizo://qz3tm/watch/ABCDEF");
    EXPECT_EQ(log(), first_log) << "the second start wrote no log";
    EXPECT_FALSE(fs::exists(data() / "log.1.txt"));
    EXPECT_EQ(links::read_whole_file(pid_file.string()), std::to_string(first.id()));

    // The first copy goes on, takes the link, ends and gives up its claim.
    ASSERT_EQ(kill(first.id(), SIGCONT), 0);
    const ChildResult ended = first.wait(120);
    EXPECT_EQ(ended.code, 0) << log();
    EXPECT_FALSE(fs::exists(data() / "link.txt"));
    EXPECT_FALSE(fs::exists(pid_file));

    // With no copy running, the link stays with the second start, which runs on.
    const ChildResult alone =
        run_child({mini_program, "ru3zudizo://qz3tm/watch/abc-def"}, second_env, work().string(), 60);
    EXPECT_NE(alone.code, 0);
    EXPECT_FALSE(fs::exists(data() / "link.txt"));
    EXPECT_TRUE(fs::exists(data() / "log.1.txt")) << "it rotated the logs and wrote its own";
}

// The GPU's start is over once a picture has been presented: a run killed after it (by the
// user, a crash elsewhere, the system) is no crash of the driver, and the next start uses the
// GPU as before.
TEST_F(DataFolderRun, a_run_killed_after_its_first_picture_leaves_no_gpu_crash_marker) {
    env["QZ3_WINDOW"] = "320x240";
    Child killed({mini_program, zip().string()}, env, work().string());
    ASSERT_TRUE(killed.started());
    ASSERT_TRUE(wait_until([&] { return log().find("\nfirst picture ") != std::string::npos; })) << log();
    const std::string text = log();
    ASSERT_NE(text.find("renderer: gpu\n"), std::string::npos) << "a start of the GPU renderer: " << text;
    ASSERT_EQ(kill(killed.id(), SIGKILL), 0);
    killed.wait(30);
    EXPECT_FALSE(fs::exists(data() / "gpu-start.crashed"));

    env["QZ3_MINI_EVENT"] = "quit@20";
    const ChildResult next = run();
    EXPECT_EQ(next.code, 0);
    const std::string next_log = log();
    EXPECT_EQ(next_log.find("closed while starting it"), std::string::npos) << next_log;
    EXPECT_NE(next_log.find("renderer: gpu\n"), std::string::npos) << next_log;
}

}  // namespace
