// The real program, run as a user runs it, with its data folder and the desktop's folders in a
// temporary folder: the command line's answers, the log's place and rotation, the settings read
// at start, and the link scheme as the desktop's own tools see it. (The hand-off of a link to the
// copy running needs a copy that plays: tests/app/files/data_folder_runs_test.cpp.)
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "app/files/links.h"
#include "app/run/command_line.h"
#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::ChildResult;
using qz3test::TempDir;
using Environment = std::map<std::string, std::optional<std::string>>;

namespace {

const std::string qz3 = QZ3_PROGRAM;

// Every file and folder under `root`, by its path below it.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root).string());
    return names;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// A home of its own: the desktop's folders, the per-user data folder and a working folder.
struct Home {
    TempDir dir;
    TempDir runs;  // what the runs wrote to stdout and stderr
    Environment env;

    Home() {
        fs::create_directories(dir / "work");
        env = {{"HOME", (dir / "home").string()},
               {"XDG_DATA_HOME", (dir / "xdg-data").string()},
               {"XDG_CONFIG_HOME", (dir / "xdg-config").string()},
               {"QZ3_DATA", std::nullopt},
               {"QZ3_QUIT_AFTER", std::nullopt},
               {"QZ3_SCRIPT", std::nullopt},
               {"QZ3_INTERP", std::nullopt},
               {"QZ_LANG", std::nullopt},
               {"SteamDeck", std::nullopt},
               {"QZ3_HIDDEN", "1"}};
    }
    ChildResult run(std::vector<std::string> arguments, const Environment& more = {},
                    const std::optional<std::string>& err_file = std::nullopt) {
        Environment e = env;
        for (const auto& [name, value] : more) e[name] = value;
        arguments.insert(arguments.begin(), qz3);
        return qz3test::run_child(arguments, e, runs.path().string(), 60, err_file);
    }
    fs::path work() const { return dir / "work"; }
};

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error)) << error;
}

}  // namespace

TEST(qz3_runs, the_command_line_answers) {
    Home home;
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, usage_text, ""},
        {{"-h", "--bogus"}, 0, usage_text, ""},
        {{"--arcade", "--volume", "5", "--help"}, 0, usage_text, ""},
        {{"--HELP"}, 2, "", "unknown option --HELP\n"},
        {{"-v"}, 2, "", "-v: no such file (options start with --)\n"},
        {{""}, 2, "", ": no such file (options start with --)\n"},
        {{"qz3.zip"}, 2, "", "qz3.zip: no such file (options start with --)\n"},
        {{"--volume"}, 2, "", "--volume: missing value\n"},
        {{"--scale", "2", "--roms"}, 2, "", "--roms: missing value\n"},
        {{"--volume", "abc"}, 2, "", "--volume abc: a number from 0 to 100\n"},
        {{"--music", "loud"}, 2, "", "--music loud: a number from 0 to 100\n"},
        {{"--effects", ""}, 2, "", "--effects : a number from 0 to 100\n"},
        {{"--game"}, 2, "", "--game: qz3 (Revision D) or tm (Troupe Match)\n"},
        {{"--game=x"}, 2, "", "--game x: qz3 (Revision D) or tm (Troupe Match)\n"},
        {{"--aspect", "5:4"}, 2, "", "--aspect: fit, 4:3, 16:10, 16:9 or 21:9\n"},
        {{"-psn_0_1234", "--bogus"}, 2, "", "unknown option --bogus\n"},
    };
    for (const auto& c : cases) {
        const std::set<std::string> before = tree(home.dir.path());
        const ChildResult r = home.run(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        EXPECT_EQ(r.code, c.code) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_EQ(tree(home.dir.path()), before) << shown << ": nothing is made before the run can go on";
    }

    // After a link the reading stops: no usage, and the run goes on into its data folder.
    const ChildResult linked = home.run({"ru3zudizo://qz3/join/ABCDEF", "--help"});
    EXPECT_EQ(linked.out, "");
    EXPECT_NE(linked.code, 0);
    EXPECT_NE(linked.code, 2);
    EXPECT_TRUE(fs::exists(home.dir / "xdg-data/Quazar 3 Dudodi/log.txt"));
}

TEST(qz3_runs, an_input_script_that_does_not_load_ends_with_2) {
    Home home;
    const std::string missing = (home.dir / "none.txt").string();
    const ChildResult r = home.run({}, {{"QZ3_SCRIPT", missing}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "can't read " + missing + "\n");
}

TEST(qz3_runs, the_log_rotates_over_runs_and_opens_with_the_banner) {
    Home home;
    const fs::path data = home.dir / "data";
    const std::string err = (home.runs / "stderr.txt").string();
    // Each run chooses another language, which its log names.
    const char* const languages[] = {"de", "fr", "it", "es", "ja"};
    for (const char* language : languages) {
        home.run({}, {{"QZ3_DATA", data.string()}, {"QZ_LANG", language}}, err);
        EXPECT_EQ(links::read_whole_file(err), "") << "every line went to the log";
    }
    const struct {
        const char* file;
        const char* language;
    } kept[] = {{"log.txt", "ja"}, {"log.1.txt", "es"}, {"log.2.txt", "it"}, {"log.3.txt", "fr"}};
    for (const auto& k : kept) {
        const std::string log = links::read_whole_file((data / k.file).string());
        EXPECT_EQ(first_line(log).rfind("Quazar 3 Dudodi v", 0), 0u) << k.file << ": " << log;
        EXPECT_NE(first_line(log).find(", online "), std::string::npos) << log;
        EXPECT_NE(first_line(log).find(" logical processors; "), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("\nthe menus' language: ") + k.language + " (Game > Language: auto)\n"),
                  std::string::npos)
            << k.file << ": " << log;
    }
    EXPECT_FALSE(fs::exists(data / "log.4.txt"));
    EXPECT_FALSE(fs::exists(data / "running.pid")) << "the run released its claim";
}

TEST(qz3_runs, the_log_setting_turns_the_log_off_and_the_last_line_wins) {
    const struct {
        const char* settings;
        bool log_file;
    } cases[] = {
        {"log = 0\n", false},          {"log=0\n", false},  {"log = 0\nlog = 1\n", true},
        {"log = 1\nlog = 0\n", false}, {"log = 7\n", true}, {"", true},
    };
    for (const auto& c : cases) {
        Home home;
        const fs::path data = home.dir / "data";
        write_text(data / "settings.ini", c.settings);
        const std::string err = (home.runs / "stderr.txt").string();
        home.run({}, {{"QZ3_DATA", data.string()}}, err);
        EXPECT_EQ(fs::exists(data / "log.txt"), c.log_file) << c.settings;
        EXPECT_EQ(links::read_whole_file(err), "") << c.settings << ": discarded or in the log";
    }
}

TEST(qz3_runs, on_a_terminal_the_log_stays_there) {
    Home home;
    const fs::path data = home.dir / "data";
    write_text(data / "log.txt", "an older log\n");
    // script gives the program a terminal of its own.
    const ChildResult r = qz3test::run_child(
        {"/usr/bin/script", "-qec", "'" + qz3 + "'", "/dev/null"},
        [&] {
            Environment e = home.env;
            e["QZ3_DATA"] = data.string();
            return e;
        }(),
        home.runs.path().string(), 60);
    EXPECT_NE(r.out.find("Quazar 3 Dudodi v"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(links::read_whole_file((data / "log.txt").string()), "an older log\n");
    EXPECT_FALSE(fs::exists(data / "log.1.txt"));
}

TEST(qz3_runs, the_link_scheme_is_registered_once_for_the_desktop) {
    Home home;
    const fs::path data = home.dir / "data";
    const Environment shown = {{"QZ3_DATA", data.string()}, {"QZ3_HIDDEN", std::nullopt}};
    home.run({}, shown);
    const std::string line = "\nlinks: ru3zudizo:// opens this program (the desktop, this user)\n";
    EXPECT_NE(links::read_whole_file((data / "log.txt").string()).find(line), std::string::npos);
    const fs::path entry = home.dir / "xdg-data/applications/quazar3-dudodi.desktop";
    EXPECT_NE(links::read_whole_file(entry.string()).find("\nExec=\"" + fs::canonical(qz3).string() + "\" %u\n"),
              std::string::npos);

    // The desktop's own tools agree.
    Environment plain = home.env;
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
        plain[desktop] = std::nullopt;
    const ChildResult query = qz3test::run_child(
        {"/usr/bin/xdg-mime", "query", "default", "x-scheme-handler/ru3zudizo"}, plain, home.runs.path().string());
    EXPECT_EQ(query.code, 0) << query.err;
    EXPECT_EQ(query.out, "quazar3-dudodi.desktop\n");
    const ChildResult valid =
        qz3test::run_child({"/usr/bin/desktop-file-validate", entry.string()}, plain, home.runs.path().string());
    EXPECT_EQ(valid.code, 0);
    EXPECT_EQ(valid.out + valid.err, "");

    // The second run finds everything in place and says nothing; hidden and unattended runs
    // never register.
    home.run({}, shown);
    EXPECT_EQ(links::read_whole_file((data / "log.txt").string()).find("links: "), std::string::npos);
    Home hidden;
    hidden.run({}, {{"QZ3_DATA", (hidden.dir / "data").string()}});
    Home unattended;
    unattended.run(
        {}, {{"QZ3_DATA", (unattended.dir / "data").string()}, {"QZ3_HIDDEN", std::nullopt}, {"QZ3_QUIT_AFTER", "5"}});
    EXPECT_FALSE(fs::exists(hidden.dir / "xdg-config/mimeapps.list"));
    EXPECT_FALSE(fs::exists(unattended.dir / "xdg-config/mimeapps.list"));
}

TEST(qz3_runs, an_old_settings_file_is_rewritten_at_once_unless_the_run_is_unattended) {
    const struct {
        const char* what;
        Environment env;
        bool rewritten;
        std::vector<std::string> lines;
    } cases[] = {
        {"a plain run", {}, true, {"settings_version = 3", "volume = 50", "scale = 0", "fullscreen = 0"}},
        {"a Steam Deck",
         {{"SteamDeck", "1"}},
         true,
         {"volume = 50", "scale = 2", "picture_shape = 2", "fullscreen = 1"}},
        {"an unattended run", {{"QZ3_QUIT_AFTER", "5"}}, false, {}},
    };
    for (const auto& c : cases) {
        Home home;
        const fs::path data = home.dir / "data";
        const std::string old = "settings_version = 2\nvolume = 50\n";
        write_text(data / "settings.ini", old);
        Environment env = c.env;
        env["QZ3_DATA"] = data.string();
        // The command line's run-only choices never reach the file.
        home.run({"--scale", "5", "--window"}, env);
        const std::string now = links::read_whole_file((data / "settings.ini").string());
        EXPECT_EQ(now != old, c.rewritten) << c.what << "\n" << now;
        for (const std::string& line : c.lines)
            EXPECT_NE(now.find("\n" + line + "\n"), std::string::npos) << c.what << ": " << line << "\n" << now;
    }
}
