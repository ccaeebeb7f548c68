#include "app/run/command_line.h"

#include <gtest/gtest.h>

#include "app/files/settings.h"
#include "app/run/plain_numbers.h"
#include "tests/support/files.h"

using qz3test::TempDir;

namespace {

struct Read {
    CommandLineVerdict verdict;
    CommandLine options;
    std::string message;
};

Read read(const std::vector<std::string>& arguments) {
    Read r;
    r.verdict = read_command_line(arguments, r.options, r.message);
    return r;
}

}  // namespace

TEST(command_line, verdicts_and_messages) {
    const TempDir dir;
    const std::string zip = (dir / "qz3.zip").string();
    std::string error;
    ASSERT_TRUE(qz3test::write_file(zip, {'P', 'K'}, error)) << error;
    const std::string folder = dir.path().string();

    using V = CommandLineVerdict;
    const struct {
        std::vector<std::string> arguments;
        V verdict;
        std::string message;
    } cases[] = {
        {{}, V::run, ""},
        {{"--help"}, V::usage, ""},
        {{"-h"}, V::usage, ""},
        {{"--arcade", "--help", "--bogus"}, V::usage, ""},
        {{"--HELP"}, V::bad, "unknown option --HELP\n"},
        {{"--bogus", "--help"}, V::bad, "unknown option --bogus\n"},
        {{"-v"}, V::bad, "-v: no such file (options start with --)\n"},
        {{""}, V::bad, ": no such file (options start with --)\n"},
        {{folder}, V::bad, folder + ": no such file (options start with --)\n"},
        {{"--volume"}, V::bad, "--volume: missing value\n"},
        {{"--music"}, V::bad, "--music: missing value\n"},
        {{"--effects"}, V::bad, "--effects: missing value\n"},
        {{"--scale"}, V::bad, "--scale: missing value\n"},
        {{"--aspect"}, V::bad, "--aspect: missing value\n"},
        {{"--join"}, V::bad, "--join: missing value\n"},
        {{"--port"}, V::bad, "--port: missing value\n"},
        {{"--roms"}, V::bad, "--roms: missing value\n"},
        // The volumes are kept for good: a value that is no number is no 0.
        {{"--volume", "abc"}, V::bad, "--volume abc: a number from 0 to 100\n"},
        {{"--music", "loud"}, V::bad, "--music loud: a number from 0 to 100\n"},
        {{"--effects", ""}, V::bad, "--effects : a number from 0 to 100\n"},
        {{"--volume", " -"}, V::bad, "--volume  -: a number from 0 to 100\n"},
        {{"--aspect", "5:4"}, V::bad, "--aspect: fit, 4:3, 16:10, 16:9 or 21:9\n"},
        {{"--aspect", "FIT"}, V::bad, "--aspect: fit, 4:3, 16:10, 16:9 or 21:9\n"},
        {{"--game"}, V::bad, "--game: qz3 (Revision D) or tm (Troupe Match)\n"},
        {{"--game", "x"}, V::bad, "--game x: qz3 (Revision D) or tm (Troupe Match)\n"},
        {{"--game=QZ3"}, V::bad, "--game QZ3: qz3 (Revision D) or tm (Troupe Match)\n"},
        {{"--game="}, V::bad, "--game : qz3 (Revision D) or tm (Troupe Match)\n"},
        // The reading stops at a link: nothing after it counts.
        {{"ru3zudizo://qz3/join/ABCDEF", "--help"}, V::run, ""},
        {{"ru3zudizo:nothing", "--bogus"}, V::run, ""},
        {{"-psn_0_4711", zip}, V::run, ""},
        {{"--volume=50"}, V::bad, "unknown option --volume=50\n"},
    };
    for (const auto& c : cases) {
        const Read r = read(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        EXPECT_EQ(int(r.verdict), int(c.verdict)) << shown;
        EXPECT_EQ(r.message, c.message) << shown;
    }
}

TEST(command_line, option_values) {
    const struct {
        std::vector<std::string> arguments;
        int CommandLine::*field;
        int expected;
    } cases[] = {
        {{"--volume", "150"}, &CommandLine::volume, 100},
        {{"--volume", "-5"}, &CommandLine::volume, 0},
        {{"--volume", "99999999999"}, &CommandLine::volume, 100},
        {{"--volume", "-99999999999"}, &CommandLine::volume, 0},
        {{"--volume", "  42abc"}, &CommandLine::volume, 42},
        {{"--music", "+7"}, &CommandLine::music, 7},
        {{"--effects", "55"}, &CommandLine::effects, 55},
        {{"--scale", "0"}, &CommandLine::scale, 1},
        {{"--scale", "9"}, &CommandLine::scale, 6},
        {{"--scale", "3"}, &CommandLine::scale, 3},
        {{"--port", "80"}, &CommandLine::port, 1024},
        {{"--port=99999"}, &CommandLine::port, 65535},
        {{"--port=abc"}, &CommandLine::port, 1024},
        {{"--port", "7000"}, &CommandLine::port, 7000},
        {{"--aspect", "auto"}, &CommandLine::picture_shape, 0},
        {{"--aspect", "fit"}, &CommandLine::picture_shape, 0},
        {{"--aspect", "4:3"}, &CommandLine::picture_shape, 1},
        {{"--aspect", "16:10"}, &CommandLine::picture_shape, 2},
        {{"--aspect", "16:9"}, &CommandLine::picture_shape, 3},
        {{"--aspect", "21:9"}, &CommandLine::picture_shape, 4},
        {{"--fullscreen"}, &CommandLine::fullscreen, 1},
        {{"--fullscreen", "--window"}, &CommandLine::fullscreen, 0},
        {{"--window", "--fullscreen"}, &CommandLine::fullscreen, 1},
        {{}, &CommandLine::volume, -1},
        {{}, &CommandLine::scale, 0},
        {{}, &CommandLine::picture_shape, -1},
        {{}, &CommandLine::fullscreen, -1},
        {{}, &CommandLine::port, 0},
    };
    for (const auto& c : cases) {
        const Read r = read(c.arguments);
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        ASSERT_EQ(int(r.verdict), int(CommandLineVerdict::run)) << shown << r.message;
        EXPECT_EQ(r.options.*c.field, c.expected) << shown;
    }
}

TEST(command_line, texts_flags_and_the_rom_zip) {
    const TempDir dir;
    std::string error;
    const std::string a = (dir / "a.zip").string(), b = (dir / "b.zip").string();
    ASSERT_TRUE(qz3test::write_file(a, {'a'}, error));
    ASSERT_TRUE(qz3test::write_file(b, {'b'}, error));

    Read r = read({a, "--roms", "/x/roms", "--join", "10.0.0.1:7000", b, "--game", "tm", "--arcade", "--no-sound",
                   "--show-boot", "--host", "--interp"});
    ASSERT_EQ(int(r.verdict), int(CommandLineVerdict::run)) << r.message;
    EXPECT_EQ(r.options.rom_zip, b);  // the later file wins
    EXPECT_EQ(r.options.rom_folder, "/x/roms");
    EXPECT_EQ(r.options.join_address, "10.0.0.1:7000");
    EXPECT_EQ(r.options.game_id, "qz3tm");
    EXPECT_TRUE(r.options.arcade && !r.options.sound && r.options.show_boot && r.options.host &&
                r.options.interpreting);

    r = read({"--roms=/y", "--join=host", "--game=qz3"});
    EXPECT_EQ(r.options.rom_folder, "/y");
    EXPECT_EQ(r.options.join_address, "host");
    EXPECT_EQ(r.options.game_id, "qz3");
    r = read({"--game", "qz3tm"});
    EXPECT_EQ(r.options.game_id, "qz3tm");

    // A link is cut to 64 characters and ends the reading.
    const std::string link = "ru3zudizo://qz3/join/ABCDEF/" + std::string(60, 'x');
    r = read({link, a});
    EXPECT_EQ(r.options.pending_link, link.substr(0, 64));
    EXPECT_TRUE(r.options.rom_zip.empty());
    r = read({"RU3ZUDIZO:x"});
    EXPECT_EQ(r.options.pending_link, "RU3ZUDIZO:x");
}

TEST(command_line, the_usage_text_is_four_lines) {
    const std::string text = usage_text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.rfind("usage: qz3 [qz3.zip] [--arcade] [--fullscreen | --window] [--no-sound] [--volume N]", 0), 0u);
    EXPECT_NE(text.find("\n  --game qz3|tm   play Revision D (qz3) or Troupe Match (tm) this time, whatever Game > "
                        "Version remembers\n"),
              std::string::npos);
}

TEST(command_line, overrides_for_the_run_and_for_good) {
    Settings s;
    s.scale = 2;
    s.picture_shape = 1;
    s.fullscreen = 0;
    CommandLine o;
    o.scale = 4;
    o.picture_shape = 3;
    o.fullscreen = 1;
    o.arcade = true;
    o.volume = 10;
    o.effects = 0;
    apply_command_line(o, s);
    EXPECT_EQ(s.scale, 4);
    EXPECT_EQ(s.scale_override, (RunOverride{1, 2, 4}));
    EXPECT_EQ(s.picture_shape_override, (RunOverride{1, 1, 3}));
    EXPECT_EQ(s.fullscreen, 1);
    EXPECT_EQ(s.fullscreen_override, (RunOverride{1, 0, 1}));
    EXPECT_EQ(s.arcade_mode, 1);
    EXPECT_EQ(s.volume, 10);
    EXPECT_EQ(s.music_volume, 100);
    EXPECT_EQ(s.effects_volume, 0);
    // The run-only values are not what settings.ini keeps.
    const std::string text = ConfigWriter().text(s);
    EXPECT_NE(text.find("\nscale = 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nfullscreen = 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nvolume = 10\n"), std::string::npos);

    Settings untouched;
    apply_command_line(CommandLine{}, untouched);
    EXPECT_EQ(untouched, Settings{});
}

// The values kept for good are saved like any change from the menu; the run-only ones leave
// settings.ini as it is.
TEST(command_line, the_kept_values_mark_the_settings_changed) {
    struct Case {
        const char* name;
        void (*set)(CommandLine&);
        bool changed;
    };
    const Case cases[] = {
        {"--arcade", [](CommandLine& o) { o.arcade = true; }, true},
        {"--volume", [](CommandLine& o) { o.volume = 40; }, true},
        {"--music 0", [](CommandLine& o) { o.music = 0; }, true},
        {"--effects", [](CommandLine& o) { o.effects = 75; }, true},
        {"--scale", [](CommandLine& o) { o.scale = 3; }, false},
        {"--aspect", [](CommandLine& o) { o.picture_shape = 2; }, false},
        {"--window", [](CommandLine& o) { o.fullscreen = 0; }, false},
    };
    for (const Case& c : cases) {
        CommandLine o;
        c.set(o);
        Settings s;
        apply_command_line(o, s);
        EXPECT_EQ(s.changed != 0, c.changed) << c.name;
    }
}

TEST(command_line, the_edition_chosen_and_its_line) {
    const std::vector<EditionOffer> both = {{"qz3", "Quazar 3 (Revision D)"}, {"qz3tm", "Quazar 3 Troupe Match"}};
    const std::vector<EditionOffer> base = {{"qz3", "Quazar 3 (Revision D)"}};
    const std::vector<EditionOffer> troupe = {{"qz3tm", "Quazar 3 Troupe Match"}};
    const struct {
        const std::vector<EditionOffer>* offers;
        std::string option, setting;
        size_t chosen;
        std::string line;
    } cases[] = {
        {&both, "", "", 0, ""},
        {&both, "", "qz3tm", 1, ""},
        {&both, "", "other", 0, ""},
        {&both, "qz3tm", "qz3", 1, "--game: Quazar 3 Troupe Match for this run (Game > Version kept as it was)\n"},
        {&both, "qz3", "qz3tm", 0, "--game: Quazar 3 (Revision D) for this run (Game > Version kept as it was)\n"},
        {&base, "qz3tm", "", 0, "--game: Troupe Match isn't in the ROM folder's zips: playing Quazar 3 (Revision D)\n"},
        {&troupe, "qz3", "qz3tm", 0,
         "--game: Revision D isn't in the ROM folder's zips: playing Quazar 3 Troupe Match\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        EXPECT_EQ(choose_edition(*c.offers, c.option, c.setting, line), c.chosen) << c.option << "/" << c.setting;
        EXPECT_EQ(line, c.line);
    }
}

TEST(plain_numbers, read_as_the_c_library_reads_them_but_saturating) {
    const struct {
        const char* text;
        int i;
        int64_t ll;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"  \t12x", 12, 12},
        {"-0", 0, 0},
        {"+5", 5, 5},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, 2147483648LL},
        {"-2147483648", -2147483647 - 1, -2147483648LL},
        {"-99999999999", -2147483647 - 1, -99999999999LL},
        {"99999999999999999999", 2147483647, INT64_MAX},
        {"-99999999999999999999", -2147483647 - 1, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atoi_saturated(c.text), c.i) << c.text;
        EXPECT_EQ(atoll_saturated(c.text), c.ll) << c.text;
    }
    EXPECT_EQ(atoi_saturated(nullptr), 0);
    EXPECT_DOUBLE_EQ(atof_plain(" 1.5e2x"), 150.0);
    EXPECT_DOUBLE_EQ(atof_plain("x"), 0.0);
    EXPECT_EQ(strtoul_plain("0x10"), 16ul);
    EXPECT_EQ(strtoul_plain("010"), 8ul);
    EXPECT_EQ(strtoul_plain("12"), 12ul);
}
