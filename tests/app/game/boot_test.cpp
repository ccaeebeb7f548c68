// Booting the loaded game: the game's coin setting against the way of playing, the unseen boot's
// length and its boot-state watch, the boss patches with the dudodiilation of the changed
// program, and the restart.
#include <gtest/gtest.h>

#include <iterator>
#include <mutex>
#include <set>

#include "app/files/nvram.h"
#include "app/game/watchdog.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

using apptest::HostRig;

constexpr uint32_t coin_at = 0x1E033;
constexpr uint32_t copy_at = 0x1E037;
constexpr uint32_t flag_at = 0x1E03B;
constexpr uint32_t boot_state_at = 0x200000;  // a RAM byte the mini game leaves alone

// The mini game's sound variant with the game's settings in backup RAM and a short boot.
tk::GameDesc boot_desc() {
    tk::GameDesc desc = qz3test::mini_game_sound;
    desc.coin_setting_at = coin_at;
    desc.coin_setting_copy_at = copy_at;
    desc.free_play_flag_at = flag_at;
    desc.boot_frames = 2;
    return desc;
}

// A loaded host on a descriptor of the test's, and the start-up's variables that boot reads.
struct BootRig {
    explicit BootRig(const tk::GameDesc& game, bool interpreting = true) : desc(game) {
        std::string error;
        EXPECT_TRUE(rig.load_mini_game(dir.path(), interpreting, error)) << error;
        rig.game->board.desc = &desc;
        rig.game->chime.get();  // its log line out of the way of the captures
    }
    Game& game() { return *rig.game; }
    std::vector<uint8_t>& backup() { return rig.game->board.backup; }
    // Boots and returns what it logged.
    std::string boot() {
        testing::internal::CaptureStderr();
        game().boot(state);
        return testing::internal::GetCapturedStderr();
    }

    tk::GameDesc desc;
    qz3test::TempDir dir;
    HostRig rig;
    Settings settings;
    bool settings_changed = false;
    bool online_board = false;
    BootState state{settings, settings_changed, online_board};
};

TEST(Boot, makes_the_games_coin_setting_agree_with_the_way_of_playing) {
    struct Case {
        const char* name;
        bool pc_way;
        uint8_t coin;          // the game's coin setting before
        int32_t arcade_coins;  // before
        uint8_t coin_after, copy_after, flag_after;
        int32_t arcade_coins_after;
        bool changed;
    };
    const Case cases[] = {
        {"PC way: the coin setting is remembered", true, 5, -2, 27, 0, 1, 5, true},
        {"PC way: already FREE PLAY, never recorded becomes none", true, 27, -2, 27, 0, 1, -1, true},
        {"PC way: already FREE PLAY keeps what was remembered", true, 27, 5, 27, 0, 1, 5, false},
        {"PC way: the same setting again", true, 5, 5, 27, 0, 1, 5, false},
        {"PC way: FREE PLAY with none remembered", true, 27, -1, 27, 0, 1, -1, false},
        {"arcade way: the remembered setting comes back, then is forgotten", false, 27, 5, 5, 5, 0, -1, true},
        {"arcade way: a remembered FREE PLAY", false, 27, 27, 27, 0, 1, -1, true},
        {"arcade way: a remembered 0 is forgotten", false, 27, 0, 27, 0, 0, -1, true},
        {"arcade way: never recorded is forgotten", false, 27, -2, 27, 0, 0, -1, true},
        {"arcade way: the game's own setting stays", false, 5, 3, 5, 0, 0, -1, true},
        {"arcade way: nothing to forget", false, 5, -1, 5, 0, 0, -1, false},
    };
    BootRig r(boot_desc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(r.backup().begin(), r.backup().end(), 0);
        r.backup()[coin_at] = c.coin;
        r.settings.arcade_coins = c.arcade_coins;
        r.settings_changed = false;
        r.state.pc_way = c.pc_way;
        const std::string log = r.boot();
        EXPECT_EQ(r.backup()[coin_at], c.coin_after);
        EXPECT_EQ(r.backup()[copy_at], c.copy_after);
        EXPECT_EQ(r.backup()[flag_at], c.flag_after);
        EXPECT_EQ(r.settings.arcade_coins, c.arcade_coins_after);
        EXPECT_EQ(r.settings_changed, c.changed);
        EXPECT_EQ(log.find("couldn't set FREE PLAY"), std::string::npos) << log;
        EXPECT_EQ(r.game().board.frame_count, c.pc_way ? 2u : 0u) << "the unseen boot's frames";
    }
}

TEST(Boot, going_back_to_the_arcade_way_restores_the_remembered_setting_once) {
    BootRig r(boot_desc());
    r.backup()[coin_at] = 9;
    r.boot();
    EXPECT_EQ(r.backup()[coin_at], 27);
    EXPECT_EQ(r.settings.arcade_coins, 9);
    r.state.pc_way = false;
    r.boot();
    EXPECT_EQ(r.backup()[coin_at], 9);
    EXPECT_EQ(r.backup()[copy_at], 9);
    EXPECT_EQ(r.settings.arcade_coins, -1);
    r.settings_changed = false;
    r.boot();
    EXPECT_EQ(r.backup()[coin_at], 9);
    EXPECT_FALSE(r.settings_changed);
}

TEST(Boot, says_when_free_play_does_not_hold) {
    tk::GameDesc desc = boot_desc();
    desc.free_play_flag_at = coin_at;  // the flag overwrites the coin setting
    BootRig r(desc);
    r.backup()[coin_at] = 5;
    const std::string log = r.boot();
    EXPECT_NE(log.find("the PC way: couldn't set FREE PLAY in the game's settings (coin setting 1)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("not the data known: the FREE PLAY notices stay\n"), std::string::npos)
        << "the mini game has no FREE PLAY notices";
}

TEST(Boot, a_game_that_never_writes_its_coin_setting_waits_300_frames_and_is_left_alone) {
    BootRig r(boot_desc());
    r.settings.arcade_coins = 4;
    r.state.show_boot = true;
    r.boot();
    EXPECT_EQ(r.game().board.frame_count, 300u) << "no reset after the wait";
    EXPECT_EQ(r.backup()[coin_at], 0);
    EXPECT_EQ(r.settings.arcade_coins, 4);
    EXPECT_FALSE(r.settings_changed);
}

TEST(Boot, a_boot_that_is_seen_returns_before_its_frames) {
    struct Case {
        const char* name;
        bool pc_way, show_boot, script_loaded;
    };
    const Case cases[] = {
        {"the arcade way", false, false, false},
        {"--show-boot", true, true, false},
        {"an input script", true, false, true},
    };
    BootRig r(boot_desc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.backup()[coin_at] = 27;
        r.state.pc_way = c.pc_way;
        r.state.show_boot = c.show_boot;
        r.state.script_loaded = c.script_loaded;
        r.state.boot_frames = 99;
        const std::string log = r.boot();
        EXPECT_EQ(r.state.boot_frames, 0u);
        EXPECT_EQ(r.game().board.frame_count, 0u);
        EXPECT_EQ(log.find("boot:"), std::string::npos) << log;
    }
}

TEST(Boot, the_unseen_boot_follows_the_games_boot_state) {
    struct Case {
        const char* name;
        uint32_t watch_at;
        int32_t boot_frames;
        int64_t sixteen_after;  // the frame after which the boot state reads 16; -1 never
        uint64_t frames;
    };
    const Case cases[] = {
        {"no watch: the boot frames", 0, 60, 10, 60},
        {"16 after frame 50 ends after frame 62", boot_state_at, 60, 50, 62},
        {"16 from the first frame on", boot_state_at, 60, 1, 13},
        {"never 16: the doubled count", boot_state_at, 960, -1, 1920},
    };
    tk::GameDesc desc = boot_desc();
    BootRig r(desc, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.desc.boot_watch_at = c.watch_at;
        r.desc.boot_frames = c.boot_frames;
        r.backup()[coin_at] = 27;
        tk::Tarsus& board = r.game().board;
        // The game writes its boot state during the frame that follows frame sixteen_after - 1.
        board.on_slice = [&board, &c] {
            if (c.sixteen_after >= 0 && board.frame_count + 1 >= uint64_t(c.sixteen_after))
                board.ram[boot_state_at ^ 3] = 16;
        };
        const uint64_t lines_before = r.rig.tiles->seen.lines;
        const std::string log = r.boot();
        board.on_slice = nullptr;
        EXPECT_EQ(r.state.boot_frames, c.frames);
        EXPECT_EQ(board.frame_count, c.frames);
        EXPECT_EQ(r.rig.tiles->seen.lines, lines_before) << "no 2D lines are drawn";
        EXPECT_TRUE(r.game().lines_on) << "set again afterwards";
        EXPECT_TRUE(r.game().frame_samples.empty());
        const std::string line = "boot: " + std::to_string(c.frames) + " frames in ";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_NE(log.find(" s, unseen\n"), std::string::npos) << log;
    }
}

// The boss on the select screen: one word of the mini game's decrementer handler changed.
constexpr tk::PatchCheck boss_checks[] = {{0x100, 0x48000F00}};
constexpr tk::PatchWord boss_words[] = {{0x900, 0x3E807FFF, 0x3E807FFE}};
constexpr tk::PatchCheck wrong_checks[] = {{0x100, 0x12345678}};
constexpr tk::PatchTable boss_table{boss_checks, 1, boss_words, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr tk::PatchTable wrong_table{wrong_checks, 1, boss_words, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(Boot, the_boss_patches_dudodiile_the_changed_program) {
    struct Case {
        const char* name;
        const tk::PatchTable* table;
        int32_t cheat;
        bool online_board;
        bool interpreting;
        bool patched;
        int rom_picture_mode;
        std::vector<std::string> lines;  // in the log
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"the cheat on",
         &boss_table,
         1,
         false,
         false,
         true,
         3,
         {"dudodiiled again (the program changed): "},
         {"not the program known"}},
        {"interpreting: nothing dudodiiled", &boss_table, 1, false, true, true, 3, {}, {"dudodiile"}},
        {"another program",
         &wrong_table,
         1,
         false,
         false,
         false,
         0,
         {"not the program known: no Ostrel on the select\n"},
         {"dudodiiled again"}},
        {"the cheat off", &boss_table, 0, false, false, false, 0, {}, {"dudodiiled again"}},
        {"an online match's board", &boss_table, 1, true, false, false, 0, {}, {"dudodiiled again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::GameDesc desc = boot_desc();
        desc.patch_table = c.table;
        BootRig r(desc, c.interpreting);
        r.backup()[coin_at] = 27;
        r.settings.cheat_ostrel = c.cheat;
        r.online_board = c.online_board;
        const std::string log = r.boot();
        EXPECT_EQ(!r.game().board.patches.empty(), c.patched);
        EXPECT_EQ(r.game().rom_picture_mode.load(), c.rom_picture_mode);
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << log;
        for (const std::string& text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << log;
        EXPECT_EQ(r.game().board.cpu.error, 0) << r.game().board.cpu.error_text;
        if (c.patched) {
            EXPECT_EQ(apptest::ram_word(r.game().board, 0x900), 0x3E807FFEu) << "the game copied the patched program";
            if (!c.interpreting) {
                EXPECT_EQ(r.game().code_image, r.game().board.code_image());
            }
        }

        // Turning the cheat off takes the patch out, and the program is dudodiiled again.
        r.settings.cheat_ostrel = 0;
        const std::string again = r.boot();
        EXPECT_TRUE(r.game().board.patches.empty());
        EXPECT_EQ(again.find("dudodiiled again") != std::string::npos, c.patched && !c.interpreting) << again;
    }
}

TEST(Boot, the_match_starts_dudodiile_hook_labels_its_steps) {
    tk::GameDesc desc = boot_desc();
    desc.patch_table = &boss_table;
    BootRig r(desc, false);
    r.game().dudodiile_changed();
    EXPECT_STREQ(main_label.load(), "a match's start: its boot");
    r.game().board.apply_patches(true, true, false);
    testing::internal::CaptureStderr();
    r.game().dudodiile_changed();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dudodiiled again (the program changed): "), std::string::npos) << log;
}

// A compilation that fails keeps the image compiled before, so each later boot tries again
// (and says so) until one succeeds.
TEST(Boot, a_failed_dudodiilation_is_tried_again_at_the_next_boot) {
    tk::GameDesc desc = boot_desc();
    desc.patch_table = &boss_table;
    BootRig r(desc, false);
    const std::vector<uint32_t> unpatched = r.game().code_image;
    r.settings.cheat_ostrel = 1;
    r.game().rec.no_executable_memory = true;
    for (int boot = 0; boot < 2; ++boot) {
        SCOPED_TRACE(boot);
        const std::string log = r.boot();
        EXPECT_EQ(apptest::ram_word(r.game().board, 0x900), 0x3E807FFEu) << "the patched program runs";
        EXPECT_EQ(r.game().code_image, unpatched);
        EXPECT_FALSE(r.game().rec.is_enabled());
        EXPECT_NE(log.find("couldn't dudodiile the changed program: the interpreter runs it\n"), std::string::npos)
            << log;
        EXPECT_EQ(r.game().board.cpu.error, 0) << r.game().board.cpu.error_text;
    }
    r.game().rec.no_executable_memory = false;
    const std::string log = r.boot();
    EXPECT_NE(log.find("dudodiiled again (the program changed): "), std::string::npos) << log;
    EXPECT_EQ(r.game().code_image, r.game().board.code_image());
    EXPECT_TRUE(r.game().rec.is_enabled());
}

// Compiled code that the game changes after it ran as compiled leaves the rest of the run to
// the interpreter: said once, with the address, and never for the boot's own copy of the
// program into RAM.
TEST(Boot, code_changed_after_it_ran_compiled_is_logged_once_with_its_address) {
    BootRig r(boot_desc(), false);
    Game& game = r.game();
    auto frames = [&](int n) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) {
            game.run_frame_timed();
            game.finish_frame(false, false);
        }
        return testing::internal::GetCapturedStderr();
    };
    for (int boot = 0; boot < 2; ++boot) {
        const std::string log = r.boot() + frames(3);
        EXPECT_EQ(log.find("dudodiiler:"), std::string::npos) << "boot " << boot << ": " << log;
        EXPECT_EQ(game.rec.modified_count(), 0u);
    }
    ASSERT_TRUE(game.rec.entry_of(0x900) != nullptr) << "the decrementer handler is compiled";
    const uint32_t word = apptest::ram_word(game.board, 0x900);
    game.board.write32(0x900, word ^ 1);  // lis r20 of another value: the game runs on
    const std::string log = frames(3);
    EXPECT_EQ(log,
              "dudodiiler: the program changed at 00000900 as it ran: the interpreter runs it until that code is "
              "back or the program is dudodiiled again\n");
    EXPECT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;

    // Put back and changed again: told once per compilation only.
    game.board.write32(0x900, word);
    EXPECT_EQ(frames(1), "");
    EXPECT_EQ(game.rec.modified_count(), 0u);
    game.board.write32(0x900, word ^ 1);
    EXPECT_EQ(frames(2), "");
}

// A background writer that records which files it wrote.
struct WrittenFiles {
    std::mutex mutex;
    std::multiset<std::string> names;
    bg_saver writer{[this](const std::string& path, const uint8_t*, size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        names.insert(std::filesystem::path(path).filename().string());
        return true;
    }};
};

TEST(Restart, saves_the_changed_nvram_and_boots_again) {
    BootRig r(boot_desc());
    r.backup()[coin_at] = 27;
    WrittenFiles files;
    files.writer.start();
    uint64_t hash_saved = nvram_hash(r.game().board);
    const int64_t quit_after = -1;
    NvramSaver saver(r.game().board, nvram_paths(r.dir.path().string(), &r.desc), files.writer, hash_saved, quit_after,
                     r.online_board);
    int pending_cleared = 0, loop_reset = 0;
    RestartSteps steps;
    steps.nvram = &saver;
    steps.clear_pending = [&] { ++pending_cleared; };
    steps.reset_loop = [&] { ++loop_reset; };

    testing::internal::CaptureStderr();
    restart_game(r.game(), r.state, steps);  // nothing changed: nothing saved
    r.backup()[0x100] = 0x5A;
    restart_game(r.game(), r.state, steps);
    const std::string log = testing::internal::GetCapturedStderr();
    files.writer.stop();

    EXPECT_EQ(files.names, (std::multiset<std::string>{"backup", "eeprom"}));
    EXPECT_EQ(pending_cleared, 2);
    EXPECT_EQ(loop_reset, 2);
    EXPECT_EQ(r.game().board.frame_count, 2u) << "booted again";
    EXPECT_NE(log.find("the game restarted\n"), std::string::npos) << log;

    r.online_board = true;
    testing::internal::CaptureStderr();
    restart_game(r.game(), r.state, steps);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(no restart: an online match's board)\n");
    EXPECT_EQ(pending_cleared, 2);
}

}  // namespace
