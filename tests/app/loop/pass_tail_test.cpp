// The pass's tail and the quit on a loaded host: settings.ini and the NVRAM files in a folder of
// the test's own, on a clock the test moves; the update check's report and its note.
#include "app/loop/pass_tail.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/files/nvram.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t ms_ns = 1'000'000ull;
constexpr uint64_t s_ns = 1'000'000'000ull;

std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(path, bytes, error)) << error;
    return bytes;
}

std::vector<uint8_t> eeprom_bytes(const tk::Tarsus& board) {
    const auto* p = reinterpret_cast<const uint8_t*>(board.eeprom.contents);
    return {p, p + sizeof board.eeprom.contents};
}

// Files the background writer writes appear a moment later.
bool appears(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// A loaded host with everything a pass's tail reaches: the loop, the run's parts with the file
// writer running and the NVRAM saver over the loop's fields, the online driver, the front end's
// settings and folders.
struct TailRig {
    TailRig() {
        std::string error;
        loaded = host.load_mini_game(dir.path(), true, error);
        EXPECT_TRUE(loaded) << error;
        run.folders.data_folder = dir.path().string();
        online = std::make_unique<Online>(board());
        Game* game = host.game.get();
        parts.nvram =
            std::make_unique<NvramSaver>(board(), nvram_paths(run.folders.data_folder, board().desc), parts.writer,
                                         loop.nvram_hash_saved, loop.quit_after, loop.online_board, [game] {
                                             if (game->game_thread_started()) game->wait_idle();
                                         });
        loop.nvram_hash_saved = nvram_hash(board());
        parts.writer.start();
        pass.reset(new PassContext{loop, parts, *host.game, *online, run});
    }

    tk::Tarsus& board() { return host.game->board; }
    fs::path settings_file() const { return dir / "settings.ini"; }
    fs::path backup_file() const { return parts.nvram->paths().backup; }
    fs::path eeprom_file() const { return parts.nvram->paths().eeprom; }

    qz3test::TempDir dir;
    apptest::HostRig host;
    bool loaded = false;
    MainLoop loop;
    RunParts parts;
    FrontEnd run;
    std::unique_ptr<Online> online;
    std::unique_ptr<PassContext> pass;
};

TEST(PeriodicSaves, settings_are_written_every_3_s_at_most_when_changed_and_no_menu_is_open) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.parts.menu = std::make_unique<game_menu>();

    enum Change { none, by_the_loop, by_the_display };
    struct Step {
        double at_s;
        Change change;  // made just before this pass's tail
        bool menu_open;
        bool written;
    };
    const Step steps[] = {
        {1.0, by_the_loop, false, false},     // the first check comes after 3 s
        {3.1, none, false, true},             // ... and writes the change
        {3.5, by_the_loop, false, false},     // 0.4 s after that check
        {6.0, none, false, false},            // 2.9 s after it
        {6.2, none, false, true},             //
        {7.0, by_the_display, false, false},  // the record's own flag counts as well
        {9.3, none, true, false},             // a check with the menu open writes nothing
        {12.2, none, false, false},           // and the next check is 3 s after it
        {12.4, none, false, true},            //
        {16.0, none, false, false},           // nothing changed since
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "at " << step.at_s << " s");
        if (step.change == by_the_loop) rig.loop.settings_changed = true;
        if (step.change == by_the_display) rig.run.settings.changed = 1;
        rig.parts.menu->open = step.menu_open;
        pass_saves_at(*rig.pass, uint64_t(step.at_s * 1e9), uint64_t(step.at_s * 1e3));
        EXPECT_EQ(fs::exists(rig.settings_file()), step.written);
        if (step.written) {
            EXPECT_FALSE(rig.loop.settings_changed || rig.run.settings.changed);
        }
        fs::remove(rig.settings_file());
    }
}

TEST(PeriodicSaves, a_failed_settings_write_is_tried_again_at_the_next_check) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    // The data folder is a file: settings.ini cannot be made in it.
    const fs::path blocked = rig.dir / "not-a-folder";
    std::ofstream(blocked) << "x";
    rig.run.folders.data_folder = blocked.string();
    rig.loop.settings_changed = true;
    pass_saves_at(*rig.pass, 4 * s_ns, 4000);
    EXPECT_TRUE(rig.loop.settings_changed);

    rig.run.folders.data_folder = rig.dir.path().string();
    pass_saves_at(*rig.pass, 8 * s_ns, 8000);
    EXPECT_FALSE(rig.loop.settings_changed);
    EXPECT_TRUE(fs::exists(rig.settings_file()));
}

TEST(PeriodicSaves, nvram_is_saved_every_60_s_when_it_changed) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    pass_saves_at(*rig.pass, 1 * s_ns, 1000);  // the first pass starts the NVRAM's clock
    rig.board().backup[0x100] ^= 0x5A;
    const uint8_t changed = rig.board().backup[0x100];

    pass_saves_at(*rig.pass, 60 * s_ns + 900 * ms_ns, 60900);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(rig.backup_file())) << "59.9 s after the first pass";

    pass_saves_at(*rig.pass, 61 * s_ns + 100 * ms_ns, 61100);
    ASSERT_TRUE(appears(rig.backup_file()));
    ASSERT_TRUE(appears(rig.eeprom_file()));
    rig.parts.writer.stop();
    EXPECT_EQ(bytes_of(rig.backup_file())[0x100], changed);
    EXPECT_EQ(bytes_of(rig.eeprom_file()), eeprom_bytes(rig.board()));
}

TEST(PeriodicSaves, a_run_with_a_quit_after_count_writes_neither_settings_nor_nvram) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.loop.quit_after = 600;
    rig.loop.settings_changed = true;
    rig.board().backup[0] ^= 0xFF;
    pass_saves_at(*rig.pass, 1 * s_ns, 1000);
    pass_saves_at(*rig.pass, 62 * s_ns, 62000);
    EXPECT_EQ(quit_run(*rig.pass, {}), 0);

    EXPECT_FALSE(fs::exists(rig.settings_file()));
    EXPECT_FALSE(fs::exists(rig.backup_file()));
    EXPECT_FALSE(fs::exists(rig.eeprom_file()));
}

TEST(Quit, writes_settings_and_both_nvram_files) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.loop.settings_changed = true;
    rig.run.settings.volume = 37;
    rig.loop.frames_shown = 123;

    testing::internal::CaptureStderr();
    EXPECT_EQ(quit_run(*rig.pass, {}), 0);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("quit after 123 frames\n"), std::string::npos) << log;
    EXPECT_FALSE(rig.loop.settings_changed);
    Settings read;
    ConfigReader::read(read, rig.settings_file().string());
    EXPECT_EQ(read.volume, 37);
    // Forced: written although the NVRAM did not change since it was read.
    EXPECT_EQ(bytes_of(rig.backup_file()), rig.board().backup);
    EXPECT_EQ(bytes_of(rig.eeprom_file()), eeprom_bytes(rig.board()));
}

TEST(Quit, on_an_online_matchs_board_saves_the_players_own_nvram) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    tk::Tarsus& board = rig.board();
    // The player's own images kept apart, the match's on the board.
    std::vector<uint8_t> own(board.backup.size(), 0x11);
    std::vector<uint8_t> own_eeprom(sizeof board.eeprom.contents, 0x22);
    rig.loop.user_nvram = own;
    rig.loop.user_nvram.insert(rig.loop.user_nvram.end(), own_eeprom.begin(), own_eeprom.end());
    std::fill(board.backup.begin(), board.backup.end(), 0x99);
    std::memset(board.eeprom.contents, 0x77, sizeof board.eeprom.contents);
    rig.loop.online_board = true;

    EXPECT_EQ(quit_run(*rig.pass, {}), 0);

    EXPECT_FALSE(rig.loop.online_board);
    EXPECT_EQ(bytes_of(rig.backup_file()), own);
    EXPECT_EQ(bytes_of(rig.eeprom_file()), own_eeprom);
}

TEST(UpdateReport, a_newer_release_is_remembered_and_nothing_newer_forgets_it) {
    struct Row {
        const char* name;
        int kind;
        const char* remembered;
        const char* tag_after;
        bool changed;
    };
    const Row rows[] = {
        {"newer release", 0, "", "v9.0.0", true},
        {"newer than the one remembered", 0, "v8.0.0", "v9.0.0", true},
        {"nothing newer forgets the remembered", 1, "v8.0.0", "", true},
        {"nothing newer, nothing remembered", 1, "", "", false},
        {"no verdict keeps it", 2, "v8.0.0", "v8.0.0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MainLoop loop;
        Settings settings;
        settings.update_tag = row.remembered;
        settings.update_url = *row.remembered ? "page" : "";
        update_check::report report;
        report.kind = row.kind;
        if (row.kind == 0) {
            report.tag = "v9.0.0";
            report.url = "page of v9.0.0";
        }
        report.text = "the verdict";
        take_update_report(loop, settings, report);
        EXPECT_TRUE(loop.update_taken);
        EXPECT_EQ(settings.update_tag, row.tag_after);
        EXPECT_EQ(settings.update_url.empty(), settings.update_tag.empty());
        EXPECT_EQ(loop.settings_changed, row.changed);
    }
}

std::string release_page(const std::string& tag) {
    return std::string(update_check::release_page_prefix) + update_check::repository + "/releases/tag/" + tag;
}

TEST(UpdateNote, shows_in_the_first_30_s_once_per_tag_and_over_nothing) {
    struct Row {
        const char* name;
        uint64_t now_ms;
        const char* tag;
        const char* seen;
        bool menu_ready, menu_open, toast, vs;
        int online_mode;
        bool shows;
    };
    const Row rows[] = {
        {"a new tag, 29.999 s after the start", 39'999, "v9.0.0", "", true, false, false, false, 0, true},
        {"30 s after the start", 40'000, "v9.0.0", "", true, false, false, false, 0, false},
        {"the tag was seen", 12'000, "v9.0.0", "v9.0.0", true, false, false, false, 0, false},
        {"a later tag than the one seen", 12'000, "v9.1.0", "v9.0.0", true, false, false, false, 0, true},
        {"over an open menu", 12'000, "v9.0.0", "", true, true, false, false, 0, false},
        {"over a toast", 12'000, "v9.0.0", "", true, false, true, false, 0, false},
        {"over a versus banner", 12'000, "v9.0.0", "", true, false, false, true, 0, false},
        {"without a menu to show it", 12'000, "v9.0.0", "", false, false, false, false, 0, false},
        {"during an online match", 12'000, "v9.0.0", "", true, false, false, false, 3, false},
        {"not newer than this build", 12'000, "v0.0.1", "", true, false, false, false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MainLoop loop;
        loop.update_started_ms = 10'000;
        Settings settings;
        settings.update_tag = row.tag;
        settings.update_url = release_page(row.tag);
        settings.update_seen = row.seen;
        NoteMoment moment{row.now_ms, row.menu_ready, row.menu_open, row.toast, row.vs};
        update_check::note_facts facts;
        facts.update_check = true;
        facts.update_tag = settings.update_tag;
        facts.update_url = settings.update_url;
        facts.online_mode = row.online_mode;
        EXPECT_EQ(update_note_now(loop, settings, moment, facts), row.shows);
    }
}

TEST(UpdateNote, its_text_names_the_version_without_its_v) {
    EXPECT_EQ(update_note_text("v9.0.1"), "Version 9.0.1 is out. Get it from the menu.");
    EXPECT_EQ(update_note_text("V2.0"), "Version 2.0 is out. Get it from the menu.");
}

TEST(UpdateReport, the_checkers_answer_is_taken_once_at_a_passs_tail) {
    TailRig rig;
    ASSERT_TRUE(rig.loaded);
    const fs::path answer = rig.dir / "releases.json";
    std::ofstream(answer) << R"({"tag_name":"v9.0.0","html_url":")" << release_page("v9.0.0") << R"("})";
    rig.parts.update.start(answer.string(), "a test", update_check::build_version, update_check::repository);

    testing::internal::CaptureStderr();
    for (int i = 0; i < 500 && !rig.loop.update_taken; ++i) {
        pass_saves_at(*rig.pass, 1 * s_ns, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rig.loop.update_taken);
    EXPECT_EQ(rig.run.settings.update_tag, "v9.0.0");
    EXPECT_EQ(rig.run.settings.update_url, release_page("v9.0.0"));
    EXPECT_TRUE(rig.loop.settings_changed);
    EXPECT_NE(log.find("updates: "), std::string::npos) << log;
    // No menu here: the note waits and the tag stays unseen.
    EXPECT_EQ(rig.run.settings.update_seen, "");
}

}  // namespace
