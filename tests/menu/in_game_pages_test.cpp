// The in-game pages on a fake host: which rows each page has in each state, and what each row
// does when stepped, chosen, cleared or clicked (its value text, the settings and flags it
// changes, the host operations it calls, its log line and the page on top afterwards).

#include <cstring>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using Prepare = std::function<void(FakeMenuHost&, game_menu&)>;
using Open = std::function<void(InGamePages&, game_menu&)>;

const Prepare nothing = [](FakeMenuHost&, game_menu&) {};

Open pushed(std::function<menu_page(InGamePages&)> build) {
    return [build](InGamePages& p, game_menu& m) { m.push(build(p)); };
}

const Open root = [](InGamePages&, game_menu&) {};
const Open game = pushed([](InGamePages& p) { return p.game_page(); });
const Open arcade = [](InGamePages& p, game_menu&) { p.arcade_page(); };
const Open cheats = pushed([](InGamePages& p) { return p.cheats_page(); });
const Open sound = pushed([](InGamePages& p) { return p.sound_page(); });
const Open controls = pushed([](InGamePages& p) { return p.controls_page(); });
const Open display = pushed([](InGamePages& p) { return p.display_page(); });
const Open picture = pushed([](InGamePages& p) { return p.picture_page(); });
const Open quality = pushed([](InGamePages& p) { return p.quality_page(); });
const Open screen = [](InGamePages& p, game_menu&) { p.screen_page(); };

uint8_t* block(FakeMenuHost& h) { return h.backup.data() + h.base.settings_at; }

void set_word(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

std::string labels(const menu_page& page) {
    std::string out;
    for (const menu_item& r : page.rows) out += (out.empty() ? "" : "|") + r.label;
    return out;
}

class InGamePagesTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_TRUE(start()) << SDL_GetError();
        tr::set_current(0);
        fake = std::make_unique<FakeMenuHost>(*menu);
    }
    void TearDown() override {
        fake.reset();
        tr::set_current(0);
        MenuTest::TearDown();
    }
    // The pause page as the root, then the page under test over it.
    void open(const Prepare& prepare, const Open& page) {
        prepare(*fake, *menu);
        menu->open_root(fake->pages->pause_menu_page());
        page(*fake->pages, *menu);
    }

    std::unique_ptr<FakeMenuHost> fake;
};

// --- which rows a page has

struct Shape {
    const char* name;
    Prepare prepare;
    Open page;
    const char* title;
    const char* rows;
    int selected;  // the row selected when it opens
};

class PageShapes : public InGamePagesTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(PageShapes, rows_and_first_selection) {
    const Shape& s = GetParam();
    open(s.prepare, s.page);
    EXPECT_EQ(menu->top_page().title, s.title);
    EXPECT_EQ(labels(menu->top_page()), s.rows);
    EXPECT_EQ(menu->selected, s.selected);
}

const char* const offline_rows = "Resume|Display|Sound|Game|Arcade settings|Online|Controls|Cheats|Quit";
const char* const match_rows = "Resume|Leave the match|Display|Sound|Controls";
const char* const arcade_rows =
    "Difficulty|Rounds to win (vs CPU)|Rounds to win (vs player)|Energy (vs CPU)|Energy (vs player)|"
    "Stage select (vs player)|CPU opponents' order|Demo sound|Country|Debug mode|Service menu|Back";

const Shape shapes[] = {
    {"offline_nine_rows", nothing, root, "", offline_rows, 0},
    {"update_note_preselected",
     [](FakeMenuHost& h, game_menu&) {
         h.note_due = true;
         h.settings.update_tag = "v2.0.1";
     },
     root, "", "Resume|Display|Sound|Game|Arcade settings|Online|Controls|Cheats|Version 2.0.1 is out|Quit", 8},
    {"update_note_seen_not_preselected",
     [](FakeMenuHost& h, game_menu&) {
         h.note_due = true;
         h.settings.update_tag = h.settings.update_seen = "V2.0.1";
     },
     root, "", "Resume|Display|Sound|Game|Arcade settings|Online|Controls|Cheats|Version 2.0.1 is out|Quit", 0},
    {"no_arcade_settings_no_cheats",
     [](FakeMenuHost& h, game_menu&) {
         h.base.settings_at = 0;
         h.base.patch_table = nullptr;
     },
     root, "", "Resume|Display|Sound|Game|Online|Controls|Quit", 0},
    {"in_a_match", [](FakeMenuHost& h, game_menu&) { h.online_mode = 3; }, root, "", match_rows, 0},
    {"watching", [](FakeMenuHost& h, game_menu&) { h.online_mode = 4; }, root, "", match_rows, 0},
    {"match_board_after_the_match", [](FakeMenuHost& h, game_menu&) { h.board_loaded = true; }, root, "", match_rows,
     0},
    {"game_one_rom_set", [](FakeMenuHost& h, game_menu&) { h.set_games(false, false); }, game, "Game",
     "Language|Play style|Reset game|Add Troupe Match|Log file|Check for updates|Back", 0},
    {"game_both_sets", nothing, game, "Game", "Language|Play style|Reset game|Version|Log file|Check for updates|Back",
     0},
    {"game_troupe_match", [](FakeMenuHost& h, game_menu&) { h.set_games(true, true); }, game, "Game",
     "Language|Play style|Reset game|Version|Troupe Match mode|Log file|Check for updates|Back", 0},
    {"version_switch_cancel_selected", nothing,
     [](InGamePages& p, game_menu& m) {
         m.push(p.game_page());
         p.version_switch_page();
     },
     "Switch to Quazar 3 Troupe Match?", "Switch and restart|Cancel", 1},
    {"arcade_base_game", nothing, arcade, "Arcade settings: a change restarts the game when the menu closes",
     arcade_rows, 0},
    {"arcade_troupe_match", [](FakeMenuHost& h, game_menu&) { h.set_games(true, true); }, arcade,
     "Arcade settings: a change restarts the game when the menu closes",
     "Difficulty|Rounds to win (vs CPU)|Rounds to win (vs player)|Energy (vs CPU)|Energy (vs player)|"
     "Stage select (vs player)|Demo sound|Country|Debug mode|Service menu|Back",
     0},
    {"cheats", nothing, cheats, "Cheats", "Ostrel on the select|Ostrel's stage|Back", 0},
    {"sound", nothing, sound, "Sound", "Volume|Music|Effects and voices|Back", 0},
    {"controls", nothing, controls, "Controls", "Player 1|Player 2|Swap pads|Back", 0},
    {"player_2", nothing, pushed([](InGamePages& p) { return p.player_page(1); }), "Player 2",
     "Pad|Keyboard|Second keys|Pad buttons|Second pad buttons|Set up buttons|Reset to defaults|Back", 0},
    {"keyboard_thirteen_rows", nothing, pushed([](InGamePages& p) { return p.keyboard_page(0, 0, false); }),
     "Player 1 keyboard", "Up|Down|Left|Right|Guard|Punch|Kick|Escape|Button combinations|Start|Coin|Menu|Back", 0},
    {"second_keys", nothing, pushed([](InGamePages& p) { return p.keyboard_page(1, 1, false); }),
     "Player 2 second keys", "Up|Down|Left|Right|Guard|Punch|Kick|Escape|Button combinations|Start|Coin|Menu|Back", 0},
    {"combinations", nothing, pushed([](InGamePages& p) { return p.keyboard_page(0, 0, true); }), "Button combinations",
     "Guard + Punch|Punch + Kick|Guard + Kick|All three|Back", 0},
    {"pad_eleven_rows", nothing, pushed([](InGamePages& p) { return p.pad_page(0, 1); }), "Player 1 second pad buttons",
     "Guard|Punch|Kick|Escape|Guard + Punch|Punch + Kick|Guard + Kick|All three|Start|Coin|Menu|Back", 0},
    {"display", nothing, display, "Display", "Picture|Quality|Screen filter and colours|Free camera|Back", 0},
    {"picture", nothing, picture, "Picture", "Picture shape|Window size|Fullscreen|Fullscreen mode|HUD|Show FPS|Back",
     0},
    {"quality_without_the_driver_row", nothing, quality, "Quality",
     "Render scale|Antialiasing|3D renderer|Background filter|Distant textures|Smooth motion|V-Sync|Frame "
     "limit|Back",
     0},
    {"screen", nothing, screen, "Screen filter and colours", "Screen filter|CRT colours|Brightness|Gamma|Back", 0},
};

INSTANTIATE_TEST_SUITE_P(Pages, PageShapes, ::testing::ValuesIn(shapes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what a row does

enum class Act { none, left, right, choose, clear, click };

struct Step {
    const char* name;
    Prepare prepare;
    Open page;
    int row;
    Act act;
    const char* value;  // the row's value afterwards; null: not looked at
    std::function<void(FakeMenuHost&, game_menu&)> check;
    const char* calls;  // the host operations the action called
    const char* log;    // a line it logged; "" none looked for
    const char* top;    // the title of the page on top afterwards; null: not looked at
};

const auto no_check = [](FakeMenuHost&, game_menu&) {};

class RowSteps : public InGamePagesTest, public ::testing::WithParamInterface<Step> {};

TEST_P(RowSteps, value_settings_calls_log_and_page) {
    const Step& s = GetParam();
    open(s.prepare, s.page);
    ASSERT_LT(size_t(s.row), menu->top_page().rows.size());
    const menu_item row = menu->top_page().rows[size_t(s.row)];
    menu->select(s.row);
    fake->take_calls();
    fake->settings.changed = 0;
    ::testing::internal::CaptureStderr();
    switch (s.act) {
    case Act::none: break;
    case Act::left: menu->change(-1); break;
    case Act::right: menu->change(+1); break;
    case Act::choose: menu->activate(); break;
    case Act::clear: menu->secondary(); break;
    case Act::click: menu->change_wrapping(+1); break;
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (s.value) {
        ASSERT_TRUE(row.value);
        EXPECT_EQ(row.value(), s.value);
    }
    EXPECT_EQ(fake->take_calls(), s.calls);
    if (*s.log) {
        EXPECT_NE(log.find(s.log), std::string::npos) << log;
    }
    if (s.top) {
        EXPECT_EQ(menu->top_page().title, s.top);
    }
    s.check(*fake, *menu);
}

const Prepare board_loaded = [](FakeMenuHost& h, game_menu&) { h.board_loaded = true; };
Prepare difficulty(uint8_t v) {
    return [v](FakeMenuHost& h, game_menu&) { block(h)[h.base.difficulty] = v; };
}
Prepare stage(int v) {
    return [v](FakeMenuHost& h, game_menu&) { h.settings.cheat_ostrel_stage = v; };
}
Prepare window(int scale, int shape, bool fullscreen) {
    return [=](FakeMenuHost& h, game_menu&) {
        h.settings.window_scale = scale;
        h.shape = shape;
        h.fullscreen = fullscreen;
    };
}
Prepare aa(int setting, int in_force, int cut, const char* note) {
    return [=](FakeMenuHost& h, game_menu&) {
        h.settings.antialiasing = setting;
        h.scale.in_force = in_force;
        h.scale.antialias_cut = cut;
        h.fallback_note = note;
    };
}
Prepare renderer(int setting, int started, bool gpu, bool failed, bool crashed) {
    return [=](FakeMenuHost& h, game_menu&) {
        h.settings.renderer_3d = setting;
        h.started_with = started;
        h.on_gpu = gpu;
        h.failed_now = failed;
        h.crashed = crashed;
    };
}
std::function<void(FakeMenuHost&, game_menu&)> changed(bool expected) {
    return [expected](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.changed != 0, expected); };
}
const char* const stage_gp_help = "On by default.";

const Step steps[] = {
    // The pause page.
    {"resume_closes", nothing, root, 0, Act::choose, nullptr,
     [](FakeMenuHost&, game_menu& m) { EXPECT_FALSE(m.open); }, "", "", nullptr},
    {"quit_ends_the_loop", nothing, root, 8, Act::choose, nullptr,
     [](FakeMenuHost& h, game_menu&) { EXPECT_FALSE(h.running); }, "", "", nullptr},
    {"update_note_opens_its_page",
     [](FakeMenuHost& h, game_menu&) {
         h.note_due = true;
         h.settings.update_tag = "v2.0.1";
         h.settings.update_url = "https://example.org/releases/v2.0.1";
     },
     root, 8, Act::choose, "Get it",
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_EQ(h.settings.update_seen, "v2.0.1");
         EXPECT_TRUE(m.open);
     },
     "open_url https://example.org/releases/v2.0.1", "updates: opened https://example.org/releases/v2.0.1\n", ""},
    {"online_row_refreshes_the_tag", nothing, root, 5, Act::choose, nullptr, no_check,
     "net_version_tag; online_page", "", "Online"},
    {"online_not_ready_does_nothing", [](FakeMenuHost& h, game_menu&) { h.base.online_ready = false; }, root, 5,
     Act::choose, nullptr,
     [](FakeMenuHost&, game_menu& m) {
         EXPECT_EQ(m.top_page().rows[5].help,
                   "Online play isn't ready for Quazar 3 yet: switch to Quazar 3 in Game > Version to play online.");
     },
     "", "", ""},
    {"cheats_help_when_ostrel_is_on", [](FakeMenuHost& h, game_menu&) { h.settings.cheat_ostrel = 2; }, root, 7,
     Act::choose, nullptr,
     [](FakeMenuHost&, game_menu& m) { EXPECT_EQ(m.pages[0].rows[7].help.rfind("Ostrel on the select: ON.", 0), 0u); },
     "", "", "Cheats"},

    // The Game page.
    {"play_style_restarts", nothing, game, 1, Act::right, "Arcade",
     [](FakeMenuHost& h, game_menu&) {
         EXPECT_EQ(h.settings.arcade_mode, 1);
         EXPECT_TRUE(h.settings.changed);
     },
     "pc_play_style 0; restart_game", "", nullptr},
    {"play_style_refused_on_a_match_board", board_loaded, game, 1, Act::right, "PC", changed(false), "", "", "Game"},
    {"reset_restarts", nothing, game, 2, Act::choose, nullptr, no_check, "restart_game", "", nullptr},
    {"version_asks_first", nothing, game, 3, Act::choose, "Quazar 3",
     [](FakeMenuHost&, game_menu& m) { EXPECT_EQ(m.selected, 1); }, "", "", "Switch to Quazar 3 Troupe Match?"},
    {"version_refused_while_online", [](FakeMenuHost& h, game_menu&) { h.online_mode = 1; }, game, 3, Act::right,
     nullptr, no_check, "", "", "Game"},
    {"version_refused_on_a_match_board", board_loaded, game, 3, Act::choose, nullptr, no_check, "", "", "Game"},
    {"add_troupe_match", [](FakeMenuHost& h, game_menu&) { h.set_games(false, false); }, game, 3, Act::choose,
     "qz3tm.zip", no_check, "add_troupe_match", "", "Game"},
    {"add_troupe_match_choosing",
     [](FakeMenuHost& h, game_menu&) {
         h.set_games(false, false);
         h.choosing = true;
     },
     game, 3, Act::none, "choosing...", no_check, "", "", "Game"},
    {"troupe_match_mode", [](FakeMenuHost& h, game_menu&) { h.set_games(true, true); }, game, 4, Act::right, "1 vs 1",
     no_check, "toggle_troupe_match_mode", "", "Game"},
    {"log_file_toggles", nothing, game, 4, Act::choose, "Off", changed(true), "", "", "Game"},
    {"update_check_rebuilds_both_pages", nothing, game, 5, Act::right, "Off",
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_EQ(h.settings.update_check, 0);
         ASSERT_EQ(m.pages.size(), 2u);
         EXPECT_EQ(m.selected, 5);
         EXPECT_EQ(m.saved_selection[0], 3);
     },
     "", "", "Game"},
    {"switch_and_restart", nothing,
     [](InGamePages& p, game_menu& m) {
         m.push(p.game_page());
         p.version_switch_page();
     },
     0, Act::choose, nullptr,
     [](FakeMenuHost& h, game_menu&) {
         EXPECT_EQ(h.settings.game, "qz3tm");
         EXPECT_TRUE(h.relaunch);
         EXPECT_FALSE(h.running);
     },
     "", "Game > Version: Quazar 3 Troupe Match, the game starts again\n", nullptr},
    {"switch_cancel", nothing,
     [](InGamePages& p, game_menu& m) {
         m.push(p.game_page());
         p.version_switch_page();
     },
     1, Act::choose, nullptr, [](FakeMenuHost& h, game_menu&) { EXPECT_TRUE(h.settings.game.empty()); }, "", "",
     "Game"},

    // Arcade settings: bytes clamp, do not wrap, and show "-" outside their range.
    {"hardest_stays_hardest", difficulty(3), arcade, 0, Act::right, "Hardest",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(block(h)[h.base.difficulty], 3); }, "", "", nullptr},
    {"hardest_clicked_wraps", difficulty(3), arcade, 0, Act::click, "Easy", changed(false), "", "", nullptr},
    {"byte_outside_its_range", difficulty(7), arcade, 0, Act::right, "-",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(block(h)[h.base.difficulty], 7); }, "", "", nullptr},
    {"energy_355_to_360", [](FakeMenuHost& h, game_menu&) { set_word(block(h) + h.base.energy_cpu, 355); }, arcade, 3,
     Act::right, "360",
     [](FakeMenuHost& h, game_menu&) {
         const uint8_t* p = block(h) + h.base.energy_cpu;
         EXPECT_EQ(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3], 360);
     },
     "", "", nullptr},
    {"energy_160_stays", [](FakeMenuHost& h, game_menu&) { set_word(block(h) + h.base.energy_cpu, 160); }, arcade, 3,
     Act::left, "160", no_check, "", "", nullptr},
    {"energy_vs_outside_its_range", [](FakeMenuHost& h, game_menu&) { set_word(block(h) + h.base.energy_vs, 170); },
     arcade, 4, Act::right, "-", no_check, "", "", nullptr},
    {"block_rows_refused_on_a_match_board", board_loaded, arcade, 8, Act::right, "Japan", no_check, "", "", nullptr},
    {"stage_select_base_game_two_values",
     [](FakeMenuHost& h, game_menu&) { block(h)[h.base.stage_select] = 1; }, arcade, 5, Act::right, "Off", no_check,
     "", "", nullptr},
    {"stage_select_base_game_2_is_outside",
     [](FakeMenuHost& h, game_menu&) { block(h)[h.base.stage_select] = 2; }, arcade, 5, Act::none, "-", no_check, "",
     "", nullptr},
    {"stage_select_troupe_match_four_values",
     [](FakeMenuHost& h, game_menu&) {
         h.set_games(true, true);
         block(h)[h.tm.stage_select] = 2;
     },
     arcade, 5, Act::right, "Full", no_check, "", "", nullptr},
    {"cpu_order_toggles", nothing, arcade, 6, Act::right, "Random", changed(true), "", "", nullptr},
    {"demo_sound_on_is_0", nothing, arcade, 7, Act::right, "Off", changed(false), "", "", nullptr},
    {"debug_mode_resets_and_restarts", nothing, arcade, 9, Act::right, "On", changed(true),
     "wait_idle; reset_board; restart_game", "", nullptr},
    {"debug_mode_refused_while_online", [](FakeMenuHost& h, game_menu&) { h.online_mode = 2; }, arcade, 9, Act::right,
     "Off", changed(false), "", "", nullptr},
    {"service_menu", [](FakeMenuHost& h, game_menu&) { h.paused = h.paused_alt = true; }, arcade, 10, Act::choose,
     nullptr,
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_FALSE(m.open);
         EXPECT_FALSE(h.paused || h.paused_alt);
         EXPECT_TRUE(h.service);
     },
     "", "", nullptr},

    // Cheats: the stage order 0, 7, 3, 4, 5, 6 both ways, the page replaced on its row.
    {"stage_right_from_off", stage(0), cheats, 1, Act::right, "Start + Guard / Punch",
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_EQ(h.settings.cheat_ostrel_stage, 7);
         EXPECT_EQ(m.selected, 1);
         EXPECT_EQ(m.pages.size(), 2u);
         EXPECT_EQ(m.top_page().rows[1].help.rfind(stage_gp_help, 0), 0u);
     },
     "", "", "Cheats"},
    {"stage_left_from_off", stage(0), cheats, 1, Act::left, "Escape",
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_EQ(h.settings.cheat_ostrel_stage, 6);
         EXPECT_NE(m.top_page().rows[1].help.find("confirm with Escape"), std::string::npos);
     },
     "", "", "Cheats"},
    {"stage_2_reads_as_7", stage(2), cheats, 1, Act::right, "Guard",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.cheat_ostrel_stage, 3); }, "", "", "Cheats"},
    {"stage_from_escape_wraps_to_off", stage(6), cheats, 1, Act::right, "Off", no_check, "", "", "Cheats"},
    {"stage_changes_on_a_match_board", [](FakeMenuHost& h, game_menu&) {
         h.board_loaded = true;
         h.settings.cheat_ostrel_stage = 3;
     },
     pushed([](InGamePages& p) { return p.cheats_page(); }), 1, Act::right, "Punch", changed(true), "", "", "Cheats"},
    {"ostrel_3_is_on_and_toggles_off", [](FakeMenuHost& h, game_menu&) { h.settings.cheat_ostrel = 3; }, cheats, 0,
     Act::right, "Off", [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.cheat_ostrel, 0); }, "restart_game", "",
     nullptr},
    {"ostrel_refused_while_online", [](FakeMenuHost& h, game_menu&) { h.online_mode = 1; }, cheats, 0, Act::right,
     "Off", changed(false), "", "", nullptr},

    // Sound: steps of 10 clamped at the ends; the gains reach the board.
    {"volume_100_stays", nothing, sound, 0, Act::right, "100%",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.board.master_gain, 4.0); }, "", "", nullptr},
    {"volume_25_is_gain_1", [](FakeMenuHost& h, game_menu&) { h.settings.volume = 35; }, sound, 0, Act::left, "25%",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.board.master_gain, 1.0); }, "", "", nullptr},
    {"volume_0_stays", [](FakeMenuHost& h, game_menu&) { h.settings.volume = 0; }, sound, 0, Act::left, "0%",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.board.master_gain, 0.0); }, "", "", nullptr},
    {"volume_clicked_at_100_wraps", nothing, sound, 0, Act::click, "0%", no_check, "", "", nullptr},
    {"music_95_right", [](FakeMenuHost& h, game_menu&) { h.settings.music_volume = 95; }, sound, 1, Act::right, "100%",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.board.gains[0], 1.0f); }, "", "", nullptr},
    {"music_95_left", [](FakeMenuHost& h, game_menu&) { h.settings.music_volume = 95; }, sound, 1, Act::left, "85%",
     [](FakeMenuHost& h, game_menu&) {
         EXPECT_EQ(h.board.gains[0], 0.85f);
         EXPECT_EQ(h.board.gains[1], 1.0f);
     },
     "", "", nullptr},
    {"effects_left", nothing, sound, 2, Act::left, "90%",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.board.gains[1], 0.9f); }, "", "", nullptr},

    // Controls.
    {"player_1_page", nothing, controls, 0, Act::choose, "pad of player 1", no_check, "", "", "Player 1"},
    {"swap_pads", nothing, controls, 2, Act::choose, nullptr, no_check, "swap_pads", "", "Controls"},
    {"pad_choice_left", nothing, pushed([](InGamePages& p) { return p.player_page(0); }), 0, Act::left,
     "pad of player 1", no_check, "choose_pad 0 -1", "", nullptr},
    {"button_setup_player_2", nothing, pushed([](InGamePages& p) { return p.player_page(1); }), 5, Act::choose,
     nullptr, no_check, "button_setup 1", "", nullptr},
    {"reset_player_1", nothing, pushed([](InGamePages& p) { return p.player_page(0); }), 6, Act::choose, nullptr,
     no_check, "reset_controls 0", "", nullptr},
    {"second_keys_opens", nothing, pushed([](InGamePages& p) { return p.player_page(1); }), 2, Act::choose, nullptr,
     no_check, "", "", "Player 2 second keys"},
    {"key_capture", nothing, pushed([](InGamePages& p) { return p.keyboard_page(0, 0, false); }), 4, Act::choose,
     nullptr, no_check, "capture_key 0 0 4", "", nullptr},
    {"start_key_capture_after_the_combinations_row", nothing,
     pushed([](InGamePages& p) { return p.keyboard_page(1, 1, false); }), 9, Act::choose, nullptr, no_check,
     "capture_key 1 1 12", "", nullptr},
    {"clear_second_key_only",
     [](FakeMenuHost& h, game_menu&) {
         h.settings.players[0].key[4] = 20;
         h.settings.players[0].key2[4] = 30;
     },
     pushed([](InGamePages& p) { return p.keyboard_page(0, 1, false); }), 4, Act::clear, "key 0",
     [](FakeMenuHost& h, game_menu&) {
         EXPECT_EQ(h.settings.players[0].key[4], 20);
         EXPECT_TRUE(h.settings.changed);
     },
     "", "", nullptr},
    {"combinations_page", nothing, pushed([](InGamePages& p) { return p.keyboard_page(1, 0, false); }), 8, Act::choose,
     nullptr, no_check, "", "", "Button combinations"},
    {"clear_pad_button_is_minus_1",
     [](FakeMenuHost& h, game_menu&) {
         h.settings.players[1].pad[4] = 0;
         h.settings.players[1].pad2[4] = 5;
     },
     pushed([](InGamePages& p) { return p.pad_page(1, 0); }), 0, Act::clear, "button -1",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.players[1].pad2[4], 5); }, "", "", nullptr},
    {"pad_capture_menu", nothing, pushed([](InGamePages& p) { return p.pad_page(0, 1); }), 10, Act::choose, nullptr,
     no_check, "capture_pad 0 1 14", "", nullptr},

    // The Display page's summaries and the free camera.
    {"picture_summary_window_2x", window(2, 3, false), display, 0, Act::none, "16:9, Window 2x", no_check, "", "",
     nullptr},
    {"picture_summary_fullscreen", window(2, 0, true), display, 0, Act::none, "Fit, Fullscreen", no_check, "", "",
     nullptr},
    {"picture_summary_free_window", window(0, 0, false), display, 0, Act::none, "Fit, Window", no_check, "", "",
     nullptr},
    {"quality_summary", [](FakeMenuHost& h, game_menu&) {
         h.settings.antialiasing = 2;
         h.on_gpu = true;
     },
     display, 1, Act::none, "2x, AA 2x, GPU", no_check, "", "", nullptr},
    {"quality_summary_aa_too_much", aa(3, 5, 0, ""), display, 1, Act::none, "5x, CPU", no_check, "", "", nullptr},
    {"screen_summary_crt", [](FakeMenuHost& h, game_menu&) {
         h.settings.screen_filter = 2;
         h.settings.crt_colours = 1;
     },
     display, 2, Act::none, "CRT, CRT colours", no_check, "", "", nullptr},
    {"screen_summary_off", nothing, display, 2, Act::choose, "Off", no_check, "", "", "Screen filter and colours"},
    {"free_camera_asked_on", nothing, display, 3, Act::right, "On",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.free_camera_request, 1); }, "", "", nullptr},
    {"free_camera_asked_twice", [](FakeMenuHost& h, game_menu&) { h.free_camera_request = 1; }, display, 3, Act::right,
     "Off", [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.free_camera_request, 0); }, "", "", nullptr},
    {"free_camera_not_in_a_match", [](FakeMenuHost& h, game_menu&) { h.online_mode = 3; },
     pushed([](InGamePages& p) { return p.display_page(); }), 3, Act::right, "Not while playing online",
     [](FakeMenuHost& h, game_menu& m) {
         EXPECT_EQ(h.free_camera_request, -1);
         EXPECT_EQ(m.toast_text, "Free camera: not while playing online");
     },
     "", "", nullptr},
    {"free_camera_while_watching", [](FakeMenuHost& h, game_menu&) { h.online_mode = 4; },
     pushed([](InGamePages& p) { return p.display_page(); }), 3, Act::right, "On", no_check, "", "", nullptr},

    // Picture.
    {"window_size_16_9", window(1, 3, false), picture, 1, Act::right, "1x (682 x 384)", no_check,
     "step_window_scale 1", "", nullptr},
    {"window_size_4_3", window(2, 1, false), picture, 1, Act::none, "2x (1024 x 768)", no_check, "", "", nullptr},
    {"window_size_16_10", window(1, 2, false), picture, 1, Act::none, "1x (614 x 384)", no_check, "", "", nullptr},
    {"window_size_21_9", window(2, 4, false), picture, 1, Act::none, "2x (1820 x 768)", no_check, "", "", nullptr},
    {"window_size_in_fullscreen", window(2, 0, true), picture, 1, Act::none, "2x (1024 x 768) in a window", no_check,
     "", "", nullptr},
    {"window_size_free", window(0, 3, false), picture, 1, Act::none, "Free", no_check, "", "", nullptr},
    {"shape_left", nothing, picture, 0, Act::left, "Fit the window", no_check, "step_picture_shape -1", "", nullptr},
    {"fullscreen_on", nothing, picture, 2, Act::choose, "On", no_check, "set_fullscreen 1", "", nullptr},
    {"fullscreen_mode_while_fullscreen", [](FakeMenuHost& h, game_menu&) { h.fullscreen = true; }, picture, 3,
     Act::right, "Standard", changed(true), "set_fullscreen 0; set_fullscreen 1", "", nullptr},
    {"fullscreen_mode_windowed", nothing, picture, 3, Act::right, "Standard", changed(true), "", "", nullptr},
    {"show_fps_off_empties_the_counter",
     [](FakeMenuHost& h, game_menu& m) {
         h.settings.show_fps = 1;
         m.set_fps("60 FPS");
     },
     picture, 5, Act::right, "Off", [](FakeMenuHost&, game_menu& m) { EXPECT_EQ(m.fps_text, ""); }, "", "", nullptr},

    // Quality.
    {"render_scale_automatic", nothing, quality, 0, Act::right, "2x", no_check, "step_render_scale 1", "", nullptr},
    {"render_scale_lowered",
     [](FakeMenuHost& h, game_menu&) {
         h.settings.scale = 3;
         h.scale_cuts = 2;
         h.scale.in_force = 1;
     },
     quality, 0, Act::none, "3x (lowered to 1x)", no_check, "", "", nullptr},
    {"aa_3_at_scale_3", aa(3, 3, 0, ""), quality, 1, Act::left, "3x (2x at this render scale)", no_check,
     "step_antialiasing -1", "", nullptr},
    {"aa_3_at_scale_5", aa(3, 5, 0, ""), quality, 1, Act::none, "3x (off at this render scale)", no_check, "", "",
     nullptr},
    {"aa_busy", aa(3, 2, 1, ""), quality, 1, Act::none, "3x (2x for now: the computer is busy)", no_check, "", "",
     nullptr},
    {"aa_after_the_cpu_took_over", aa(2, 1, 1, "x"), quality, 1, Act::none, "2x (off for now: the 3D's on the CPU)",
     no_check, "", "", nullptr},
    {"aa_off", aa(1, 2, 0, ""), quality, 1, Act::none, "Off", no_check, "", "", nullptr},
    {"renderer_auto_on_gpu", renderer(2, 2, true, false, false), quality, 2, Act::right, "Auto (GPU)", no_check,
     "step_renderer_3d 1", "", nullptr},
    {"renderer_next_start", renderer(1, 2, true, false, false), quality, 2, Act::none, "GPU (from the next start)",
     no_check, "", "", nullptr},
    {"renderer_gpu_failed", renderer(1, 1, false, true, false), quality, 2, Act::none, "GPU (failed: CPU)", no_check,
     "", "", nullptr},
    {"renderer_crashed", renderer(2, 2, false, false, true), quality, 2, Act::none,
     "CPU (GPU crashed: choose to retry)", no_check, "", "", nullptr},
    {"background_filter_off", nothing, quality, 3, Act::right, "Off", changed(true), "background nearest", "",
     nullptr},
    {"distant_textures_arcade", nothing, quality, 4, Act::right, "Arcade", changed(true), "texture detail arcade", "",
     nullptr},
    {"smooth_motion_held", [](FakeMenuHost& h, game_menu&) { h.smooth_cut = true; }, quality, 5, Act::right,
     "On (60 a second for now: the computer is busy)", no_check, "toggle_smooth_motion", "", nullptr},
    {"vsync", nothing, quality, 6, Act::choose, "On", no_check, "toggle_vsync", "", nullptr},
    {"frame_limit_screen_to_off", [](FakeMenuHost& h, game_menu&) { h.refresh_hz = 144; }, quality, 7, Act::right,
     "Off", [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.frame_limit, 0); }, "",
     "Display > Frame limit: 0 (0 none, -1 the screen's)\n", nullptr},
    {"frame_limit_off_to_screen",
     [](FakeMenuHost& h, game_menu&) {
         h.refresh_hz = 144;
         h.settings.frame_limit = 0;
     },
     quality, 7, Act::left, "Screen's (144 Hz)",
     [](FakeMenuHost& h, game_menu&) { EXPECT_EQ(h.settings.frame_limit, -1); }, "", "Display > Frame limit: -1", nullptr},
    {"frame_limit_120_to_144", [](FakeMenuHost& h, game_menu&) { h.settings.frame_limit = 120; }, quality, 7,
     Act::right, "144", no_check, "", "", nullptr},
    {"frame_limit_screen_unknown", [](FakeMenuHost& h, game_menu&) { h.refresh_hz = 0; }, quality, 7, Act::none,
     "Screen's (60 Hz)", no_check, "", "", nullptr},

    // Screen filter and colours.
    {"screen_filter_left_from_off", nothing, screen, 0, Act::left, "CRT", changed(true), "", "", nullptr},
    {"screen_filter_right_from_crt", [](FakeMenuHost& h, game_menu&) { h.settings.screen_filter = 2; }, screen, 0,
     Act::right, "Off", no_check, "", "", nullptr},
    {"crt_colours_left_from_off", nothing, screen, 1, Act::left, "BT.601 PAL (6500 K, Europe, Australia)", no_check,
     "", "", nullptr},
    {"brightness_150_stays", [](FakeMenuHost& h, game_menu&) { h.settings.brightness = 150; }, screen, 2, Act::right,
     "150%", no_check, "", "", nullptr},
    {"brightness_clicked_at_150_wraps", [](FakeMenuHost& h, game_menu&) { h.settings.brightness = 150; }, screen, 2,
     Act::click, "50%", no_check, "", "", nullptr},
    {"brightness_off_the_grid", [](FakeMenuHost& h, game_menu&) { h.settings.brightness = 147; }, screen, 2,
     Act::right, "150%", no_check, "", "", nullptr},
    {"gamma_clicked_at_200_wraps", [](FakeMenuHost& h, game_menu&) { h.settings.gamma = 200; }, screen, 3, Act::click,
     "50%", no_check, "", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rows, RowSteps, ::testing::ValuesIn(steps),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the colour rows' status line

struct Crt {
    int colours, brightness, gamma;
    bool failed;
    const char* status;
};

class CrtStatus : public InGamePagesTest, public ::testing::WithParamInterface<Crt> {};

TEST_P(CrtStatus, shows_only_when_the_pass_cannot_run_and_has_work) {
    const Crt& c = GetParam();
    fake->settings.crt_colours = c.colours;
    fake->settings.brightness = c.brightness;
    fake->settings.gamma = c.gamma;
    fake->crt_failed = c.failed;
    menu->open_root(fake->pages->pause_menu_page());
    fake->pages->screen_page();
    const menu_page& page = menu->top_page();
    EXPECT_FALSE(page.rows[0].status);  // the screen filter never shows one
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(page.rows[size_t(r)].status(), c.status) << r;
}

INSTANTIATE_TEST_SUITE_P(Colours, CrtStatus,
                         ::testing::Values(Crt{0, 100, 100, true, ""}, Crt{1, 100, 100, true, "Not with this renderer"},
                                           Crt{0, 105, 100, true, "Not with this renderer"},
                                           Crt{0, 100, 95, true, "Not with this renderer"},
                                           Crt{5, 80, 150, false, ""}));

// --- sequences over several pages

TEST_F(InGamePagesTest, update_note_is_preselected_once_per_tag) {
    fake->note_due = true;
    fake->settings.update_tag = "v2.0.1";
    EXPECT_EQ(fake->pages->pause_menu_page().initial, 8);
    EXPECT_TRUE(fake->settings.changed);
    EXPECT_EQ(fake->pages->pause_menu_page().initial, -1);
    fake->settings.update_tag = "v2.0.2";
    EXPECT_EQ(fake->pages->pause_menu_page().initial, 8);
}

TEST_F(InGamePagesTest, language_wraps_and_rebuilds_both_pages_in_it) {
    menu->open_root(fake->pages->pause_menu_page());
    menu->select(3);
    menu->activate();  // Game
    ASSERT_EQ(menu->top_page().title, "Game");
    menu->change(-1);
    EXPECT_EQ(fake->settings.language, "tr");
    EXPECT_EQ(tr::current(), 12);
    ASSERT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(menu->top_page().title, tr::str(tr::P_GAME));
    EXPECT_EQ(menu->selected, 0);
    EXPECT_EQ(menu->saved_selection[0], 3);
    EXPECT_EQ(menu->pages[0].rows[3].label, tr::str(tr::P_GAME));
    EXPECT_EQ(menu->top_page().rows[0].value(), "Türkçe");
    menu->change(+1);
    EXPECT_EQ(fake->settings.language, "auto");
    EXPECT_EQ(tr::current(), tr::choose(0));
    // A setting that does not parse reads, and steps, as auto.
    fake->settings.language = "klingon";
    menu->change(+1);
    EXPECT_EQ(fake->settings.language, "en");
}

TEST_F(InGamePagesTest, arcade_snapshot_is_taken_once_per_menu_visit) {
    menu->open_root(fake->pages->pause_menu_page());
    const std::vector<uint8_t> before(block(*fake), block(*fake) + 64);
    fake->pages->arcade_page();
    EXPECT_EQ(fake->take_calls(), "wait_idle");
    EXPECT_EQ(fake->snapshot, before);
    menu->change(+1);  // Difficulty Normal -> Hard
    menu->back();
    fake->pages->arcade_page();
    EXPECT_EQ(fake->take_calls(), "");
    EXPECT_EQ(fake->snapshot, before);
    EXPECT_EQ(block(*fake)[fake->base.difficulty], 2);
}

TEST_F(InGamePagesTest, open_pause_menu_titles_and_keeps_an_open_stack) {
    fake->online_mode = 3;
    fake->pages->open_pause_menu();
    EXPECT_TRUE(menu->open);
    EXPECT_EQ(fake->take_calls(), "wait_idle; match_rows; pause_sound");
    EXPECT_EQ(element(menu->ui->menu_doc, "title")->GetInnerRML(), "ONLINE MATCH");
    menu->push(fake->pages->sound_page());
    fake->online_mode = 4;
    fake->pages->open_pause_menu();
    EXPECT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(element(menu->ui->menu_doc, "title")->GetInnerRML(), "WATCHING");
}

TEST_F(InGamePagesTest, open_online_pages_selects_online_under_the_online_page) {
    fake->pages->open_online_pages();
    ASSERT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(menu->top_page().title, "Online");
    EXPECT_EQ(menu->saved_selection[0], 5);
    fake->base.settings_at = 0;
    fake->pages->open_online_pages();
    EXPECT_EQ(menu->saved_selection[0], 4);
}

TEST_F(InGamePagesTest, join_texts_pairs_from_the_left) {
    EXPECT_EQ(join_texts({}), "");
    EXPECT_EQ(join_texts({"", ""}), "");
    EXPECT_EQ(join_texts({"", "a", ""}), "a");
    EXPECT_EQ(join_texts({"a", "b", "c"}), "a, b, c");
    EXPECT_EQ(fake->pages->keyboard_page(0, 0, false).rows[8].help,
              "A key for two or three buttons at once: Guard + Punch, Punch + Kick, Guard + Kick, All three.");
    EXPECT_EQ(fake->pages->display_page().rows[1].help,
              "Render scale, Antialiasing, 3D renderer, Background filter, Distant textures, Smooth motion, V-Sync, "
              "Frame limit");
}

}  // namespace
}  // namespace menutest
