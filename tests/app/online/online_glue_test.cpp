// The host's online glue on a headless host (the fake tile side, the mini game's sound variant,
// a menu started off-screen) with `Online`'s members set directly: the notices in queue order
// with their toasts, chime and log lines; a match's start and its two ends; the Start-press
// state; the country flags and plate texts; and the version tag in both editions.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "app/game/chime.h"
#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "menu/game_menu.h"
#include "net/host_settings.h"
#include "net/match_terms.h"
#include "online/online.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/menu/menu_test_support.h"
#include "tests/support/files.h"

namespace {

uint64_t clock_ms = 100000;
uint64_t test_clock() { return clock_ms; }

// Where each text was found in the log, in order; false when one is missing or out of order.
bool in_order(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        if (found == std::string::npos) return false;
        at = found + text.size();
    }
    return true;
}

class Glue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO)) << SDL_GetError();
        window = SDL_CreateWindow("glue test", 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        parts.menu = std::make_unique<game_menu>();
        parts.menu->ticks = test_clock;
        ASSERT_TRUE(parts.menu->init(window, renderer, menutest::assets_folder()));
        clock_ms = 100000;

        std::string error;
        ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        rig.reset_board();
        desc = qz3test::mini_game_sound;
        desc.settings_at = 0x1E000;
        desc.boot_frames = 2;
        rig.game->board.desc = &desc;
        run.folders.data_folder = dir.path().string();
        pass.game_thread = false;
        pass.glue = &glue;
        std::promise<std::vector<int16_t>> bell;
        bell.set_value(synth_bell(44100));
        rig.game->chime.task = bell.get_future().share();
    }

    void TearDown() override {
        if (glue.chime_stream) SDL_DestroyAudioStream(glue.chime_stream);
        if (parts.audio) SDL_DestroyAudioStream(parts.audio);
        parts.audio = nullptr;
        parts.menu.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // The main output, so that the chime has a volume.
    void open_audio() {
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
        parts.audio = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        ASSERT_NE(parts.audio, nullptr) << SDL_GetError();
    }

    // A Zavid 2 membership still entering: the driver waits for an answer that never comes.
    void enter_room() {
        online.room2 = std::make_unique<Online::Room2>();
        online.room2->client_phase = Online::Room2::entering;
    }

    // The toast's seconds: kept until it can be read, or counting down.
    double toast_seconds() const {
        const game_menu& menu = *parts.menu;
        if (menu.toast_left > 0) return menu.toast_left;
        return menu.toast_until > clock_ms ? double(menu.toast_until - clock_ms) / 1000.0 : 0;
    }

    // Backup RAM and the EEPROM filled with one pattern, and the player's own kept with another.
    void board_of_a_match() {
        tk::Tarsus& board = rig.game->board;
        for (size_t i = 0; i < board.backup.size(); ++i) board.backup[i] = uint8_t(i * 7 + 1);
        std::memset(board.eeprom.contents, 0x5A, sizeof board.eeprom.contents);
        loop.user_nvram.resize(board.backup.size() + sizeof board.eeprom.contents);
        for (size_t i = 0; i < loop.user_nvram.size(); ++i) loop.user_nvram[i] = uint8_t(i * 13 + 3);
        loop.online_board = true;
        board.rtc_time = 0;
    }

    // The boot that follows runs the game, and the mini game writes word 2 of its EEPROM as soon
    // as it runs: every other byte is the player's own.
    void expect_own_board() {
        const tk::Tarsus& board = rig.game->board;
        const size_t backup = board.backup.size();
        EXPECT_EQ(std::memcmp(board.backup.data(), loop.user_nvram.data(), backup), 0);
        for (size_t word = 0; word < std::size(board.eeprom.contents); ++word) {
            if (word == 2) continue;
            uint16_t kept = 0;
            std::memcpy(&kept, loop.user_nvram.data() + backup + 2 * word, 2);
            EXPECT_EQ(board.eeprom.contents[word], kept) << "EEPROM word " << word;
        }
    }

    // What a match's start left in the game's name fields and plates.
    void dress_for_a_match() {
        Game& game = *rig.game;
        loop.online_match_begun = true;
        game.command_source = [](std::vector<uint8_t>&) {};
        game.lines_on = false;
        game.plates.names[0] = "ANNA";
        game.plates.names[1] = "BORIS";
        game.plates.texts[0] = "2 WINS";
        game.plates.flags[0] = {12, 9, std::vector<uint32_t>(108, 1)};
        glue.countries[0] = "US";
        loop.carried_start = 0x300;
        glue.frame_counter = 1234;
    }

    void expect_match_screen_gone() {
        const Game& game = *rig.game;
        EXPECT_FALSE(game.command_source);
        EXPECT_TRUE(game.lines_on);
        for (int side = 0; side < 2; ++side) {
            EXPECT_TRUE(game.plates.names[side].empty());
            EXPECT_TRUE(game.plates.texts[side].empty());
            EXPECT_TRUE(glue.countries[side].empty());
            EXPECT_EQ(game.plates.flags[side].width, 0u);
            EXPECT_TRUE(game.plates.flags[side].pixels.empty());
        }
        EXPECT_EQ(loop.carried_start, 0);
        EXPECT_FALSE(loop.online_match_begun);
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    qz3test::TempDir dir;
    apptest::HostRig rig;
    tk::GameDesc desc{};
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    OnlineGlue glue;
    PassContext pass{loop, parts, *rig.game, online, run};
};

TEST_F(Glue, notices_become_toasts_chimes_and_log_lines_in_queue_order) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> notices;
        bool in_room;
        bool chime_setting;
        const char* toast;  // the toast left showing
        double seconds;
        bool chimed;
    };
    const Case cases[] = {
        {"a message for 8 s", {{6, "ONE"}}, false, true, "ONE", 8, false},
        {"two in one pass, both in order", {{1, "FIRST"}, {6, "SECOND"}}, false, true, "SECOND", 8, false},
        {"the terms outside a room: only logged", {{3, "TERMS"}}, false, true, "", 0, false},
        {"the terms in a room: 6 s", {{3, "TERMS"}}, true, true, "TERMS", 6, false},
        {"a message with the chime", {{5, "FOUND"}}, false, true, "", 0, true},
        {"the chime off", {{5, "FOUND"}}, false, false, "", 0, false},
        {"a match begins with the chime", {{0, "MATCH"}}, true, true, "", 0, true},
        {"a match begins, the chime off", {{0, "MATCH"}}, true, false, "", 0, false},
        {"watching never chimes", {{4, "WATCH"}}, true, true, "", 0, false},
        {"a watch that did not load", {{7, "NO WATCH"}, {2, "AFTER"}}, false, true, "NO WATCH", 8, false},
    };
    open_audio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glue = OnlineGlue{};
        online.room2.reset();
        if (c.in_room) enter_room();
        online.mode = 0;
        loop.online_match_begun = false;
        parts.menu->toast("", 4);
        run.settings.online.chime = c.chime_setting ? 1 : 0;
        for (const auto& [kind, text] : c.notices) online.notices.push_back({kind, tr::line::from_text(text)});

        testing::internal::CaptureStderr();
        online_glue_frame(pass, glue);
        const std::string log = testing::internal::GetCapturedStderr();

        std::vector<std::string> lines;
        for (const auto& notice : c.notices) lines.push_back("online: " + notice.second + "\n");
        EXPECT_TRUE(in_order(log, lines)) << log;
        EXPECT_TRUE(online.notices.empty());
        EXPECT_EQ(parts.menu->toast_text, c.toast);
        EXPECT_DOUBLE_EQ(toast_seconds(), c.seconds);
        EXPECT_EQ(glue.chime_stream != nullptr, c.chimed);
        if (glue.chime_stream) SDL_DestroyAudioStream(glue.chime_stream);
        glue.chime_stream = nullptr;
    }
}

TEST_F(Glue, a_match_starts_on_the_host_and_ends_back_on_the_players_own_board) {
    // A match (mode 3) without a session: the driver's update leaves it be.
    board_of_a_match();
    online.mode = 3;
    online.own_country = "US";
    online.opponent_country = "ZZ";
    online.is_host = true;
    loop.settings_block.assign(64, 1);
    parts.menu->open_root(menutest::titled("PAUSED", {menutest::labelled("Resume")}));
    ASSERT_TRUE(parts.menu->open);
    online.notices.push_back({0, tr::line::from_text("the match began")});
    online_glue_frame(pass, glue);

    Game& game = *rig.game;
    EXPECT_TRUE(loop.online_match_begun);
    EXPECT_TRUE(game.command_source);
    EXPECT_TRUE(game.lines_on);
    EXPECT_EQ(glue.frame_counter, 2u) << "the boot's frames";
    EXPECT_EQ(game.plates.names[0], online.side_name(0));
    EXPECT_EQ(game.plates.names[1], online.side_name(1));
    EXPECT_EQ(glue.countries[0], online.side_country(0));
    EXPECT_EQ(game.plates.flags[0].width, 12u);
    EXPECT_EQ(game.plates.flags[0].height, 9u);
    EXPECT_EQ(game.plates.flags[1].width, 0u) << "no such country";
    EXPECT_TRUE(loop.settings_block.empty());
    EXPECT_FALSE(parts.menu->open);
    EXPECT_TRUE(glue.menu_closed_for_match);
    EXPECT_TRUE(glue.restart_pacing);
    EXPECT_EQ(game.plates.on_bits.load(), 0) << "no session: no side in play";
    EXPECT_FALSE(game.plates.texts_on.load()) << "no Zavid 2 room";

    // The hook puts the held-back commands first, once.
    glue.held_back_commands = {0xA0, 0x14};
    std::vector<uint8_t> commands;
    game.command_source(commands);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], 0xA0);
    EXPECT_EQ(commands[1], 0x14);
    EXPECT_TRUE(glue.held_back_commands.empty());

    // The session is over: the board is the player's own again.
    online.mode = 0;
    testing::internal::CaptureStderr();
    online_glue_frame(pass, glue);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("online: the match ended at frame 2; back to playing alone\n"), std::string::npos) << log;
    expect_match_screen_gone();
    expect_own_board();
    EXPECT_FALSE(loop.online_board);
    EXPECT_EQ(game.board.rtc_time, -1);
}

TEST_F(Glue, back_to_playing_alone_puts_the_players_board_back_with_and_without_a_match) {
    for (const bool match_on : {true, false}) {
        SCOPED_TRACE(match_on ? "a match ran" : "no match ran");
        board_of_a_match();
        if (match_on) dress_for_a_match();
        testing::internal::CaptureStderr();
        back_to_playing_alone(pass, glue);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("back to playing alone") != std::string::npos, match_on) << log;
        expect_match_screen_gone();
        expect_own_board();
        EXPECT_FALSE(loop.online_board);
        EXPECT_EQ(rig.game->board.rtc_time, -1);
    }
}

TEST_F(Glue, a_room_match_over_leaves_the_board_and_clears_the_names_and_plates_at_once) {
    board_of_a_match();
    dress_for_a_match();
    const std::vector<uint8_t> backup = rig.game->board.backup;
    const std::vector<uint8_t> kept = loop.user_nvram;
    testing::internal::CaptureStderr();
    room2_match_over(pass, glue);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the room's match over for this player at frame 1234; still in the room"), std::string::npos)
        << log;
    expect_match_screen_gone();
    EXPECT_EQ(rig.game->board.backup, backup);
    EXPECT_EQ(loop.user_nvram, kept);
    EXPECT_TRUE(loop.online_board) << "the next match of the room starts from this board";
    EXPECT_EQ(rig.game->board.rtc_time, 0);
}

TEST_F(Glue, the_start_press_state_is_logged_as_it_changes_and_the_rematch_wait_ends_after_8_s) {
    struct Step {
        StartPressFacts facts;
        int32_t pressing;  // what Online says
        uint64_t at;
        int32_t state;
        const char* logged;  // "" none
    };
    StartPressFacts playing;
    playing.playing = true;
    StartPressFacts menu_open = playing;
    menu_open.menu_open = true;
    StartPressFacts dropping = playing;
    dropping.interrupted = true;
    dropping.seconds_left = 6;
    StartPressFacts dropping_early = dropping;
    dropping_early.seconds_left = 7;
    const Step steps[] = {
        {playing, 0, 1000, 0, ""},
        {playing, 1, 1100, 1, "this player (the match's start)"},
        {playing, 2, 1200, 2, "the other (the match's start)"},
        {menu_open, 3, 1300, 0, "no one"},
        {playing, 4, 2000, 4, "the other (a rematch)"},
        {playing, 4, 9999, 4, ""},
        {playing, 4, 10000, 0, "no one"},
        {playing, 4, 12000, 0, ""},
        {playing, 3, 12100, 3, "this player (a rematch)"},
        {dropping_early, 3, 12200, 3, ""},
        {dropping, 3, 12300, 0, "no one"},
        {dropping_early, 3, 12400, 0, ""},  // the notice stays up while the link is out
        {playing, 3, 12500, 3, "this player (a rematch)"},
        {StartPressFacts{}, 3, 12600, 0, ""},  // no match: nothing to log
    };
    glue = OnlineGlue{};
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        testing::internal::CaptureStderr();
        const int32_t state = start_press_state(
            s.facts, [&s] { return s.pressing; }, glue, s.at);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(state, s.state);
        const std::string expected = *s.logged ? std::string("online: to press Start: ") + s.logged + "\n" : "";
        EXPECT_EQ(log, expected);
    }
}

TEST_F(Glue, country_codes_find_their_flags_in_either_case_and_plate_texts_count_wins) {
    struct Flag {
        const char* code;
        int32_t index;
    };
    for (const Flag& f : {Flag{"US", 238}, Flag{"us", 238}, Flag{"uS", 238}, Flag{"ad", 0}, Flag{"zw", 256},
                          Flag{"zz", -1}, Flag{"usa", -1}, Flag{"u", -1}, Flag{"", -1}}) {
        SCOPED_TRACE(f.code);
        EXPECT_EQ(flag_index(f.code, std::strlen(f.code)), f.index);
    }
    struct Plate {
        int32_t streak;
        const char* text;
    };
    for (const Plate& p : {Plate{0, ""}, Plate{1, "1 WIN"}, Plate{2, "2 WINS"}, Plate{12, "12 WINS"}, Plate{-1, ""}}) {
        SCOPED_TRACE(p.streak);
        EXPECT_EQ(plate_text(p.streak), p.text);
    }
}

// The two editions: the first of the game table plays three fighters a side.
class VersionTag : public Glue {
protected:
    void SetUp() override {
        Glue::SetUp();
        three_a_side = desc;
        three_a_side.id = "qz3tm";
        three_a_side.patch_table = &patches;
        base = desc;
        base.id = "qz3";
        base.patch_table = &patches;
        input = VersionTagInput{&tag_current, &run.settings, rig.game.get(), &online, games};
        builder.tag = input;
        builder.settings = &run.settings;
        builder.menu = parts.menu.get();
        builder.settings_changed = &loop.settings_changed;
        builder.tag_current = &tag_current;
    }

    tk::PatchTable patches{};
    tk::GameDesc three_a_side{}, base{}, no_boss{};
    const tk::GameDesc* games[3] = {&three_a_side, &base, nullptr};
    bool tag_current = false;
    VersionTagInput input;
    OnlinePageBuilder builder;
};

TEST_F(VersionTag, the_tag_names_the_options_in_order_and_the_terms_accepted_from_a_host) {
    no_boss = base;
    no_boss.patch_table = nullptr;
    const std::string version = qz3net::normalize_version(net_version_text);
    struct Case {
        const char* name;
        const tk::GameDesc* game;
        int32_t ostrel;
        bool one_v_one;
        bool stage;
        std::string tag;
        std::vector<std::string> accepted;
        bool troupe;
    };
    const Case cases[] = {
        {"three a side, everything on",
         &three_a_side,
         2,
         true,
         true,
         version + "+ostrel3+1v1+stage",
         {"stage", "1v1", "ostrel3", "ostrel"},
         true},
        {"three a side, three against three",
         &three_a_side,
         3,
         false,
         true,
         version + "+ostrel3+stage",
         {"stage", "1v1", "ostrel3", "ostrel"},
         true},
        {"the base game never plays 1v1",
         &base,
         1,
         true,
         false,
         version + "+ostrel3",
         {"stage", "ostrel3", "ostrel2"},
         false},
        {"the boss option off", &base, 0, true, true, version + "+stage", {"stage", "ostrel3", "ostrel2"}, false},
        {"no boss data in the game", &no_boss, 3, false, true, version + "+stage", {"stage"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.game->board.desc = c.game;
        run.settings.cheat_ostrel = c.ostrel;
        run.settings.troupe_match_1v1 = c.one_v_one ? 1 : 0;
        run.settings.online.stage_select = c.stage ? 1 : 0;
        online.player_name = "OLD";
        tag_current = false;
        net_version_tag(input);
        EXPECT_TRUE(tag_current);
        EXPECT_EQ(online.version, c.tag);
        EXPECT_EQ(online.version_text, net_version_text);
        EXPECT_EQ(online.game_id, c.game->id);
        EXPECT_EQ(online.accepted_terms, c.accepted);
        EXPECT_EQ(online.tag_troupe, c.troupe);
        EXPECT_EQ(online.tag_ostrel, c.tag.find("+ostrel3") != std::string::npos);
        EXPECT_EQ(online.tag_stage, c.stage);
        EXPECT_EQ(online.host_pool, qz3net::host_tagged_version(version));
        EXPECT_EQ(online.content_hash, qz3net::rom_hash(rig.game->board));
        EXPECT_TRUE(online.player_name.empty());
    }
}

TEST_F(VersionTag, a_current_tag_stays_until_stage_select_changes_on_the_page_or_the_host_finds_it_stale) {
    const std::string version = qz3net::normalize_version(net_version_text);
    rig.game->board.desc = &three_a_side;
    run.settings.cheat_ostrel = 0;
    run.settings.troupe_match_1v1 = 1;
    run.settings.online.stage_select = 1;
    net_version_tag(input);
    ASSERT_EQ(online.version, version + "+1v1+stage");

    // A second call without a cleared flag changes nothing, even with the boss option on.
    run.settings.cheat_ostrel = 2;
    net_version_tag(input);
    EXPECT_EQ(online.version, version + "+1v1+stage");
    EXPECT_TRUE(version_tag_stale(input));

    // Stage select turned off on the online page: the tag is made again at once.
    run.settings.cheat_ostrel = 0;
    run.settings.online.stage_select = 0;
    loop.settings_changed = false;
    online_page_changed(builder);
    EXPECT_TRUE(loop.settings_changed);
    EXPECT_EQ(online.version, version + "+1v1");
    EXPECT_FALSE(online.tag_stage);

    // Another setting changed on the page leaves the tag alone; the host's refresh before the
    // next page finds it stale.
    run.settings.troupe_match_1v1 = 0;
    online_page_changed(builder);
    EXPECT_EQ(online.version, version + "+1v1");
    refresh_version_tag(builder);
    EXPECT_EQ(online.version, version);
    EXPECT_TRUE(tag_current);
    EXPECT_FALSE(version_tag_stale(input));
}

}  // namespace
