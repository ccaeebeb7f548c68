#include "app/run/switches.h"

#include <clocale>
#include <map>

#include <gtest/gtest.h>

#include "app/start/start_up.h"

namespace {

UserSwitches with(const std::map<std::string, std::string>& env) {
    return read_switches([&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

}  // namespace

TEST(switches, none_set_gives_the_defaults) {
    const UserSwitches s = with({});
    EXPECT_FALSE(s.hidden);
    EXPECT_EQ(s.quit_after, -1);
    EXPECT_FALSE(s.quit_after_set);
    EXPECT_FALSE(s.script || s.roms || s.update_url || s.seed || s.versus_count || s.sky_lag);
    EXPECT_FALSE(s.window_given);
    EXPECT_EQ(s.renderer_3d, -1);
    EXPECT_EQ(s.wide_sky, 1);
    EXPECT_EQ(s.wide_select, 2);
    EXPECT_EQ(s.wide_select_vignette, 55);
    EXPECT_FALSE(s.wide_select_diagnostic);
    EXPECT_FALSE(s.wide_select_usek || s.wide_select_noise || s.wide_select_streak || s.wide_select_noise_own);
}

TEST(switches, values_read_with_their_conversions) {
    const struct {
        std::map<std::string, std::string> env;
        std::function<bool(const UserSwitches&)> holds;
        const char* what;
    } cases[] = {
        {{{"QZ3_HIDDEN", ""}}, [](auto& s) { return s.hidden; }, "an empty QZ3_HIDDEN is set"},
        {{{"QZ3_INTERP", ""}}, [](auto& s) { return s.interpreting; }, "QZ3_INTERP"},
        {{{"QZ3_QUIT_AFTER", "0"}}, [](auto& s) { return s.quit_after == 0 && s.quit_after_set; }, "quit after 0"},
        {{{"QZ3_QUIT_AFTER", "600"}}, [](auto& s) { return s.quit_after == 600; }, "quit after 600"},
        {{{"QZ3_QUIT_AFTER", "x"}}, [](auto& s) { return s.quit_after == 0 && s.quit_after_set; }, "no digits: 0"},
        {{{"QZ3_QUIT_AFTER", "99999999999999999999"}},
         [](auto& s) { return s.quit_after == INT64_MAX; },
         "too large saturates"},
        {{{"QZ3_ROMS", ""}}, [](auto& s) { return !s.roms; }, "an empty QZ3_ROMS is absent"},
        {{{"QZ3_ROMS", "/r"}}, [](auto& s) { return s.roms == "/r"; }, "QZ3_ROMS"},
        {{{"QZ3_SCRIPT", ""}}, [](auto& s) { return s.script == ""; }, "an empty QZ3_SCRIPT is set"},
        {{{"QZ3_UPDATE_URL", "file:///u"}}, [](auto& s) { return s.update_url == "file:///u"; }, "update url"},
        {{{"SteamDeck", "0"}}, [](auto& s) { return s.steam_deck; }, "SteamDeck set to anything"},
        {{{"QZ3_WINDOW", "1280x720"}},
         [](auto& s) { return s.window_given && s.window_w == 1280 && s.window_h == 720; },
         "two numbers"},
        {{{"QZ3_WINDOW", " 640x 480junk"}},
         [](auto& s) { return s.window_given && s.window_w == 640 && s.window_h == 480; },
         "blanks before numbers"},
        {{{"QZ3_WINDOW", "1280"}}, [](auto& s) { return !s.window_given; }, "one number is ignored"},
        {{{"QZ3_WINDOW", "1280X720"}}, [](auto& s) { return !s.window_given; }, "a capital X is no separator"},
        {{{"QZ3_WINDOW", "x720"}}, [](auto& s) { return !s.window_given; }, "no first number"},
        {{{"QZ3_3D", "gpu"}}, [](auto& s) { return s.renderer_3d == 1; }, "gpu"},
        {{{"QZ3_3D", "auto"}}, [](auto& s) { return s.renderer_3d == 2; }, "auto"},
        {{{"QZ3_3D", "GPU"}}, [](auto& s) { return s.renderer_3d == 0; }, "GPU in capitals is the CPU"},
        {{{"QZ3_3D", ""}}, [](auto& s) { return s.renderer_3d == 0; }, "empty is the CPU"},
        {{{"SDL_RENDER_DRIVER", "software"}, {"SDL_GPU_DRIVER", ""}},
         [](auto& s) { return s.sdl_render_driver && s.sdl_gpu_driver; },
         "SDL's own"},
        {{{"QZ3_PACE_LOG", ""}, {"QZ3_NO_EMU_THREAD", ""}, {"QZ3_GOVERN", ""}},
         [](auto& s) { return s.pace_log && s.no_emu_thread && s.govern && !s.no_halves && !s.no_even_pace; },
         "flags"},
        {{{"QZ3_SEED", "0x1F"}}, [](auto& s) { return s.seed == 31ul; }, "seed in hexadecimal"},
        {{{"QZ3_SEED", "017"}}, [](auto& s) { return s.seed == 15ul; }, "seed in octal"},
        {{{"QZ3_SEED", "abc"}}, [](auto& s) { return s.seed == 0ul; }, "seed without digits"},
        {{{"QZ3_VERSUS_COUNT", "12"}}, [](auto& s) { return s.versus_count == 12; }, "versus count"},
        {{{"QZ3_WIDE_SKY", "0"}}, [](auto& s) { return s.wide_sky == 0; }, "wide sky off"},
        {{{"QZ3_WIDE_SELECT", "9"}}, [](auto& s) { return s.wide_select == 6; }, "select mode clamped up"},
        {{{"QZ3_WIDE_SELECT", "-1"}}, [](auto& s) { return s.wide_select == 0; }, "select mode clamped down"},
        {{{"QZ3_WIDE_SELECT", "4"}}, [](auto& s) { return s.wide_select_diagnostic; }, "mode 4 is diagnostic"},
        {{{"QZ3_WIDE_SELECT", "0"}, {"QZ3_WIDE_SELECT_SHOTS", "s"}},
         [](auto& s) { return s.wide_select == 2 && s.wide_select_diagnostic && s.wide_select_shots_value == "s"; },
         "shots turn mode 0 into 2"},
        {{{"QZ3_WIDE_SELECT", "3"}, {"QZ3_WIDE_SELECT_SHOTS", ""}},
         [](auto& s) { return s.wide_select == 3 && s.wide_select_diagnostic; },
         "shots keep another mode"},
        {{{"QZ3_WIDE_SELECT_VIGNETTE", "150"}}, [](auto& s) { return s.wide_select_vignette == 100; }, "vignette"},
        {{{"QZ3_WIDE_SELECT_USEK", "0.25"}, {"QZ3_WIDE_SELECT_NOISE", "x"}},
         [](auto& s) { return s.wide_select_usek == 0.25 && s.wide_select_noise == 0.0; },
         "atof values"},
        {{{"QZ3_WIDE_SELECT_STREAK", "3"}, {"QZ3_WIDE_SELECT_NOISE_OWN", "-2"}},
         [](auto& s) { return s.wide_select_streak == 3 && s.wide_select_noise_own == -2; },
         "atoi values"},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(with(c.env))) << c.what;
}

TEST(switches, decimal_values_ignore_the_locale) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // A locale whose decimal separator is a comma, where the machine has one.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const UserSwitches s = with({{"QZ3_WIDE_SELECT_USEK", "1.5"}});
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(s.wide_select_usek, 1.5);
}

TEST(switches, a_steam_deck_by_its_switch_or_its_apu) {
    const struct {
        bool steam_deck_switch;
        const char* system;
        bool deck;
        const char* line;
    } cases[] = {
        {true, "AMD Ryzen 7 5800X, 8 cores (16 threads)", true, ""},
        {false, "AMD Custom APU 0405, 4 cores (8 threads), 8 logical processors; SteamOS", true,
         "a Steam Deck (its APU), started without Steam\n"},
        {false, "AMD Custom APU 0932, 4 cores (8 threads)", true, "a Steam Deck (its APU), started without Steam\n"},
        {true, "AMD Custom APU 0932", true, ""},
        {false, "AMD Custom APU 0406", false, ""},
        {false, "an unknown CPU", false, ""},
    };
    for (const auto& c : cases) {
        std::string line = "left over";
        EXPECT_EQ(is_steam_deck(c.steam_deck_switch, c.system, line), c.deck) << c.system;
        EXPECT_EQ(line, c.line) << c.system;
    }
}
