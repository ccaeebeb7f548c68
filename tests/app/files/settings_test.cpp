#include "app/files/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "display/pad_registry.h"
#include "net/build_identity.h"
#include "tests/platform/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

constexpr int action(ControlAction a) { return static_cast<int>(a); }

std::string contents_of(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!qz3test::read_file(path, bytes, error)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
}

void put_text(const fs::path& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error)) << error;
}

// The settings read from a file of this text, starting from the defaults.
Settings read_text(const std::string& text, std::string* log = nullptr) {
    TempDir dir;
    put_text(dir / "settings.ini", text);
    Settings s;
    testing::internal::CaptureStderr();
    ConfigReader::read(s, (dir / "settings.ini").string());
    const std::string logged = testing::internal::GetCapturedStderr();
    if (log) *log = logged;
    return s;
}

// A file as this build writes it, holding the given lines besides.
std::string current_file(const std::string& lines) {
    return "settings_version = 3\nonline_stage_select_on = 1\n" + lines;
}

// Settings far from the defaults in every part.
Settings unusual_settings() {
    Settings s;
    s.scale = 4;
    s.picture_shape = 3;
    s.volume = 55;
    s.renderer_3d = 1;
    s.music_volume = 40;
    s.effects_volume = 0;
    s.arcade_coins = 12;
    s.roms_folder = "/games/arcade sets ";
    s.cheat_ostrel = 2;
    s.cheat_ostrel_stage = 4;
    s.arcade_random_order = 1;
    s.cheat_debug_mode = 1;
    s.language = "pt-BR";
    s.log = 0;
    s.troupe_match_1v1 = 0;
    s.game = "qz3tm";
    s.gpu_3d_failed = "vulkan direct3d12";
    s.fullscreen = 1;
    s.arcade_mode = 1;
    s.show_fps = 1;
    s.smooth_motion = 0;
    s.hud = 0;
    s.vsync = 0;
    s.frame_limit = 144;
    s.fullscreen_window = 1;
    s.fullscreen_exclusive = 1;
    s.frame_timings = 1;
    s.background_filter = 0;
    s.sharp_textures = 0;
    s.screen_filter = 2;
    s.online = {"ADA LOVE",
                3,
                2,
                7777,
                "[2001:db8::5]:7000",
                "https://lobby.example/v1",
                1,
                150,
                0,
                0,
                "ADA'S ROOM",
                2,
                1,
                0,
                1,
                1,
                1,
                0,
                8,
                1};
    s.crt_colours = 5;
    s.brightness = 150;
    s.gamma = 50;
    s.graphics = 1;
    s.antialiasing = 3;
    s.window_scale = 16;
    s.window_w = 1280;
    s.window_h = 720;
    s.window_x = -200;
    s.window_y = 65535;
    s.window_maximised = 1;
    s.players[0].key2[action(ControlAction::guard)] = 225;  // Left Shift
    s.players[0].key[action(ControlAction::coin)] = 158;    // the second Return key
    s.players[0].pad[action(ControlAction::coin)] = 4;
    s.players[0].pad[action(ControlAction::menu)] = -1;
    s.players[1].pad2[action(ControlAction::kick)] = 100;
    s.players[1].pad_name = "03000000de280000ff11000001000000";
    s.pad_mappings = {"030000005e0400008e02000014010000,Pad A,a:b0,b:b1,platform:Linux",
                      "03000000c82d00000031000011010000,Pad B,a:b1,b:b0,platform:Linux", "third,Pad C,a:b2"};
    s.update_check = 0;
    s.update_checked = 1765800000;
    s.update_tag = "v0.2.0";
    s.update_url = "https://github.com/ru3-zudizo/ru3-zudizo/releases/tag/v0.2.0";
    s.update_seen = "v0.1.30";
    return s;
}

}  // namespace

// A few settings away from the defaults give exactly the lines of the golden file.
TEST(settings_ini, the_written_file_matches_the_golden_file) {
    Settings s;
    s.volume = 80;
    s.roms_folder = "/games/roms";
    s.game = "qz3tm";
    s.language = "de";
    s.online.name = "ADA";
    s.online.lobby = "https://lobby.example/";
    s.window_w = 1280;
    s.window_h = 720;
    s.window_x = 10;
    s.window_y = 20;
    s.players[0].key2[action(ControlAction::guard)] = 225;
    s.players[1].pad2[action(ControlAction::kick)] = 100;
    s.pad_mappings = {"first,Pad A,a:b0", "second,Pad B,a:b1"};
    TempDir dir;
    const fs::path path = dir / "qz3_data" / "settings.ini";  // its folder is made
    ConfigWriter writer;
    ASSERT_TRUE(writer.write(s, path.string()));
    EXPECT_EQ(contents_of(path), contents_of(QZ3_APP_TEST_DIR "/settings_golden.ini"));
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST(settings_ini, a_file_written_read_and_written_again_is_the_same_byte_for_byte) {
    for (const Settings& original : {Settings(), unusual_settings()}) {
        TempDir dir;
        const std::string path = (dir / "settings.ini").string();
        ConfigWriter writer;
        ASSERT_TRUE(writer.write(original, path));
        const std::string first = contents_of(path);
        Settings back;
        testing::internal::CaptureStderr();
        ConfigReader::read(back, path);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(back, original);
        EXPECT_EQ(logged, "");
        ASSERT_TRUE(writer.write(back, path));
        EXPECT_EQ(contents_of(path), first);
    }
}

TEST(settings_ini, values_are_clamped_checked_and_migrated_as_read) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const Settings&)> check;
        std::string log = "";
    };
    const std::string id = update_check::build_identity();
    const std::vector<Case> cases = {
        {"a frame limit of 75 is 120", current_file("frame_limit = 75\n"),
         [](const Settings& s) { EXPECT_EQ(s.frame_limit, 120); }},
        {"no frame limit is 120", current_file(""), [](const Settings& s) { EXPECT_EQ(s.frame_limit, 120); }},
        {"a frame limit of -1 stays", current_file("frame_limit = -1\n"),
         [](const Settings& s) { EXPECT_EQ(s.frame_limit, -1); }},
        {"Ostrel's stage 2 is 7", current_file("cheat_ostrel_stage = 2\n"),
         [](const Settings& s) { EXPECT_EQ(s.cheat_ostrel_stage, 7); }},
        {"Ostrel's stages 0 and 3 to 6 stay", current_file("cheat_ostrel_stage = 5\n"),
         [](const Settings& s) { EXPECT_EQ(s.cheat_ostrel_stage, 5); }},
        {"Ostrel's stage 9 is clamped to 7", current_file("cheat_ostrel_stage = 9\n"),
         [](const Settings& s) { EXPECT_EQ(s.cheat_ostrel_stage, 7); }},
        {"a lobby of another scheme is ignored", current_file("online_lobby = ftp://lobby.example\n"),
         [](const Settings& s) { EXPECT_EQ(s.online.lobby, ""); }},
        {"a lobby of 300 characters keeps 200", current_file("online_lobby = https://" + std::string(292, 'a') + "\n"),
         [](const Settings& s) { EXPECT_EQ(s.online.lobby, "https://" + std::string(192, 'a')); }},
        {"five room rules", current_file("online_room_rules = 1 0 1 40 0\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.online.rule_side, 1);
             EXPECT_EQ(s.online.rule_ostrel, 0);
             EXPECT_EQ(s.online.rule_extra, 1);
             EXPECT_EQ(s.online.rule_max, 32);
             EXPECT_EQ(s.online.rule_stage, 0);
             EXPECT_EQ(s.online.rule_change, 0);
         }},
        {"six room rules", current_file("online_room_rules = 0 1 0 -3 5 7\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.online.rule_ostrel, 1);
             EXPECT_EQ(s.online.rule_max, 0);
             EXPECT_EQ(s.online.rule_stage, 1);
             EXPECT_EQ(s.online.rule_change, 1);
         }},
        {"two room rules change nothing", current_file("online_room_rules = 1 1\n"),
         [](const Settings& s) { EXPECT_EQ(s.online, OnlineSettings()); }},
        {"a narrow window is forgotten", current_file("window_w = 60\nwindow_h = 500\nwindow_x = 3\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.window_w, 0);
             EXPECT_EQ(s.window_h, 0);
             EXPECT_EQ(ConfigWriter().text(s).find("window_w"), std::string::npos);
         }},
        {"a file without a version is written back", "volume = 50\n",
         [](const Settings& s) {
             EXPECT_EQ(s.changed, 1);
             EXPECT_EQ(s.settings_version, 3);
             EXPECT_EQ(s.volume, 50);
         }},
        {"a current file is not", current_file("volume = 50\n"), [](const Settings& s) { EXPECT_EQ(s.changed, 0); }},
        {"the later volume wins", current_file("volume = 10\nvolume = 20\n"),
         [](const Settings& s) { EXPECT_EQ(s.volume, 20); }},
        {"pad mappings are kept in order",
         current_file("pad_mapping = a,A,a:b0\npad_mapping = c,C,a:b0\npad_mapping = b,B,a:b0\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.pad_mappings, (std::vector<std::string>{"a,A,a:b0", "c,C,a:b0", "b,B,a:b0"}));
         }},
        {"smooth_backgrounds alone turns the filter off", current_file("smooth_backgrounds = 0\n"),
         [](const Settings& s) { EXPECT_EQ(s.background_filter, 0); }},
        {"background_filter after it wins", current_file("smooth_backgrounds = 0\nbackground_filter = 1\n"),
         [](const Settings& s) { EXPECT_EQ(s.background_filter, 1); }},
        {"background_filter before it wins", current_file("background_filter = 1\nsmooth_backgrounds = 0\n"),
         [](const Settings& s) { EXPECT_EQ(s.background_filter, 1); }},
        {"numbers are clamped and words read as 0",
         current_file("volume = 250\nscale = -4\nbrightness = lots\nonline_port = 80\nantialiasing = 0\n"
                      "arcade_coins = 99999999999999999999\nupdate_checked = -5\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.volume, 100);
             EXPECT_EQ(s.scale, 0);
             EXPECT_EQ(s.brightness, 50);
             EXPECT_EQ(s.online.port, 1024);
             EXPECT_EQ(s.antialiasing, 1);
             EXPECT_EQ(s.arcade_coins, 26);
             EXPECT_EQ(s.update_checked, 0);
         }},
        {"flags are set by numbers above 0", current_file("hud = 0\nvsync = -1\nshow_fps = 7\nlog = 1x\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.hud, 0);
             EXPECT_EQ(s.vsync, 0);
             EXPECT_EQ(s.show_fps, 1);
             EXPECT_EQ(s.log, 1);
         }},
        {"texts are cleaned",
         current_file("online_name =  ada lovelace!  \nonline_address = Host.Example:80/x\n"
                      "online_room_name = my room / 2\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.online.name, "ADA LOVELA");
             EXPECT_EQ(s.online.address, "host.example:80x");
             EXPECT_EQ(s.online.room_name, "MY ROOM  2");
         }},
        {"an unknown game and language are refused", current_file("game = qz4\nlanguage = xx\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.game, "");
             EXPECT_EQ(s.language, "auto");
         }},
        {"a known language is kept as written", current_file("language = DE\n"),
         [](const Settings& s) { EXPECT_EQ(s.language, "DE"); }},
        {"an update tag needs its release page",
         current_file(
             "update_tag = v9.0.0\nupdate_url = https://elsewhere.example/releases/v9\nupdate_seen = latest\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.update_tag, "");
             EXPECT_EQ(s.update_url, "");
             EXPECT_EQ(s.update_seen, "");
         }},
        {"an update tag without its page is refused", current_file("update_tag = v9.0.0\n"),
         [](const Settings& s) { EXPECT_EQ(s.update_tag, ""); }},
        {"the stage select is turned on once", "settings_version = 3\nonline_stage_select = 0\n",
         [](const Settings& s) {
             EXPECT_EQ(s.online.stage_select, 1);
             EXPECT_EQ(s.changed, 1);
         },
         "settings: stage select online turned on (once: Online > Settings turns it off)\n"},
        {"the arcade way's coin stays on View", current_file("arcade_mode = 1\np2_pad_menu = back\n"),
         [](const Settings& s) {
             for (const PlayerControls& p : s.players) {
                 EXPECT_EQ(p.pad[action(ControlAction::coin)], 4);
                 EXPECT_EQ(p.pad[action(ControlAction::menu)], -1);
             }
             EXPECT_EQ(s.changed, 1);
         },
         "settings: View tapped stays the arcade way's coin (the menu: L3 + R3, the touchpad, View + Start or Esc)\n"
         "settings: View tapped stays the arcade way's coin (the menu: L3 + R3, the touchpad, View + Start or Esc)\n"},
        {"a file with p1_pad_menu keeps its menu", current_file("arcade_mode = 1\np1_pad_menu = back\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.players[0].pad[action(ControlAction::menu)], 4);
             EXPECT_EQ(s.changed, 0);
         }},
        {"GPU failures of an older version are forgotten",
         "settings_version = 2\nonline_stage_select_on = 1\ngpu_3d_failed = vulkan\n",
         [](const Settings& s) {
             EXPECT_EQ(s.gpu_3d_failed, "");
             EXPECT_EQ(s.changed, 1);
         },
         "settings: the GPU's failures remembered by an older build forgotten (vulkan): the GPU tried again\n"},
        {"GPU failures of another build are forgotten",
         current_file("gpu_3d_failed = vulkan direct3d12\ngpu_3d_failed_build = v0.1.0 Jan 01 2025 0000000\n"),
         [](const Settings& s) { EXPECT_EQ(s.gpu_3d_failed, ""); },
         "settings: the GPU's failures remembered by v0.1.0 Jan 01 2025 0000000 forgotten (vulkan direct3d12): this "
         "build tries the GPU again\n"},
        {"GPU failures without a build are forgotten", current_file("gpu_3d_failed = vulkan\n"),
         [](const Settings& s) { EXPECT_EQ(s.gpu_3d_failed, ""); },
         "settings: the GPU's failures remembered by an older build forgotten (vulkan): this build tries the GPU "
         "again\n"},
        {"GPU failures of this build are kept",
         current_file("gpu_3d_failed = vulkan\ngpu_3d_failed_build = " + id + "\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.gpu_3d_failed, "vulkan");
             EXPECT_EQ(s.changed, 0);
         }},
        {"a later version is read as it is", "settings_version = 9999\nonline_stage_select_on = 1\n",
         [](const Settings& s) { EXPECT_EQ(s.settings_version, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        const Settings s = read_text(c.file, &log);
        c.check(s);
        EXPECT_EQ(log, c.log);
    }
    EXPECT_EQ(std::string(id).size(), 33u) << id;
}

// Whatever is in the file, reading it ends without harm and takes what matches.
TEST(settings_ini, damaged_files_are_read_without_harm) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const Settings&)> check;
    };
    std::string garbage;
    for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>((i * 7919) >> 3));
    const std::vector<Case> cases = {
        {"garbage", garbage, [](const Settings&) {}},
        {"garbage around a good line", garbage + "\nvolume = 33\n" + garbage,
         [](const Settings& s) { EXPECT_EQ(s.volume, 33); }},
        {"NUL bytes", current_file(std::string("volume = 44\0volume = 99\nhud\0 = 0\nvsync = 0\n", 44)),
         [](const Settings& s) {
             EXPECT_EQ(s.volume, 44);
             EXPECT_EQ(s.hud, 1);
             EXPECT_EQ(s.vsync, 0);
         }},
        {"a 5,000-character line", current_file("roms_folder = /" + std::string(5000, 'r') + "\nvolume = 12\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.roms_folder, "/" + std::string(1022, 'r'));
             EXPECT_EQ(s.volume, 12);
         }},
        {"a long line that goes on as a line of its own",
         current_file("roms_folder = /" + std::string(1100 - 15, 'r') + "volume = 21\n"),
         [](const Settings& s) { EXPECT_EQ(s.volume, 21); }},
        {"CRLF line ends", "settings_version = 3\r\nonline_stage_select_on = 1\r\nroms_folder = /r \r\nvolume = 9\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.roms_folder, "/r ");
             EXPECT_EQ(s.volume, 9);
             EXPECT_EQ(s.changed, 0);
         }},
        {"no final line end", current_file("volume = 8"), [](const Settings& s) { EXPECT_EQ(s.volume, 8); }},
        {"comments, blank lines and keys out of form",
         current_file("# volume = 1\n\n   \nVolume = 2\nvol-ume = 3\nvolume 4\nvolume =\n" + std::string(64, 'k') +
                      " = 5\n  volume\t=\t6  \n"),
         [](const Settings& s) { EXPECT_EQ(s.volume, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(read_text(c.file));
    }
}

TEST(settings_ini, a_file_that_cannot_be_read_leaves_every_default) {
    TempDir dir;
    fs::create_directory(dir / "settings.ini");
    Settings s;
    ConfigReader::read(s, (dir / "settings.ini").string());
    ConfigReader::read(s, (dir / "missing.ini").string());
    EXPECT_EQ(s, Settings());
    EXPECT_EQ(s.frame_limit, -1);
    EXPECT_EQ(ConfigReader::read_log((dir / "settings.ini").string()), 1);
}

// A file that is there and cannot be read whole may hold every setting the user has: it is
// said so, nothing of it is taken, and the writer never writes over it.
TEST(settings_ini, a_file_there_but_unreadable_is_logged_and_never_written_over) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // puts it at the path
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a plain file"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a plain file"},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a plain file"},
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         "Too many levels of symbolic links"},
        // A file whose read fails part way: an I/O error, which root meets like anyone.
        {"a read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir / "settings.ini";
        c.make(path);
        const fs::file_type kind = fs::symlink_status(path).type();
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConfigReader::read(s, path.string()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "settings: can't read " + path.string() + " (" + c.why +
                      "): this run has the defaults, and the file is left as it is\n");
        EXPECT_EQ(s, Settings());
        ConfigWriter writer;
        writer.keep_unread(path.string());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writer.write(s, path.string()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(fs::symlink_status(path).type(), kind) << "left as it was";
        EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
        EXPECT_TRUE(writer.write(s, (dir / "other.ini").string())) << "another file is written as ever";
    }
    // Unreadable by its mode: root reads it all the same, so only others see this case.
    if (geteuid() != 0) {
        TempDir dir;
        const fs::path path = dir / "settings.ini";
        put_text(path, "volume = 5\n");
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        Settings s;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ConfigReader::read(s, path.string()));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("(Permission denied)"), std::string::npos);
    }
    // A file that is not there is no loss: the defaults, nothing said, and written as usual.
    TempDir dir;
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ConfigReader::read(s, (dir / "settings.ini").string()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(settings_ini, a_mark_of_utf8_before_the_first_line_loses_no_key) {
    const std::string mark = "\xEF\xBB\xBF";
    EXPECT_EQ(read_text(mark + "volume = 55\nhud = 0\n").volume, 55);
    EXPECT_EQ(read_text(mark + "# a comment\nvolume = 54\n").volume, 54);
    // Only a mark at the very start is one.
    EXPECT_EQ(read_text("hud = 1\n" + mark + "volume = 53\n").volume, 100);
    TempDir dir;
    put_text(dir / "settings.ini", mark + "log = 0\n");
    EXPECT_EQ(ConfigReader::read_log((dir / "settings.ini").string()), 0);
}

// The button set-up keeps one mapping a pad; a file with many (an old bug, or a hand edit)
// keeps the last one read for each pad, and at most a few hundred pads, so that the start
// does not grow with the file.
TEST(settings_ini, pad_mappings_keep_the_last_line_of_each_pad_and_are_bounded) {
    std::string file = current_file("");
    file += "pad_mapping = aaaa,Pad A,a:b0\n";
    file += "pad_mapping = bbbb,Pad B,a:b0\n";
    file += "pad_mapping = aaaa,Pad A,a:b1\n";
    file += "pad_mapping = nocomma\n";
    std::string log;
    Settings s = read_text(file, &log);
    EXPECT_EQ(s.pad_mappings, (std::vector<std::string>{"bbbb,Pad B,a:b0", "aaaa,Pad A,a:b1", "nocomma"}));
    EXPECT_EQ(log, "settings: 1 of the 4 pad_mapping lines left out: one a pad (the last), 256 pads at most\n");

    file = current_file("");
    for (int i = 0; i < 60000; ++i)
        file += "pad_mapping = pad" + std::to_string(i % 1000) + ",Pad,a:b" + std::to_string(i) + "\n";
    s = read_text(file, &log);
    ASSERT_EQ(s.pad_mappings.size(), most_pad_mappings);
    EXPECT_EQ(s.pad_mappings.front(), "pad744,Pad,a:b59744") << "the last pads read, each with its last line";
    EXPECT_EQ(s.pad_mappings.back(), "pad999,Pad,a:b59999");
    EXPECT_EQ(log, "settings: 59744 of the 60000 pad_mapping lines left out: one a pad (the last), 256 pads at most\n");
}

TEST(settings_ini, the_log_switch_is_read_alone_before_the_settings) {
    TempDir dir;
    put_text(dir / "settings.ini", current_file("log = 0\nvolume = 3\n"));
    EXPECT_EQ(ConfigReader::read_log((dir / "settings.ini").string()), 0);
    put_text(dir / "settings.ini", current_file("volume = 3\n"));
    EXPECT_EQ(ConfigReader::read_log((dir / "settings.ini").string()), 1);
}

TEST(settings_ini, the_steam_deck_defaults_come_first_and_the_file_wins) {
    Settings s;
    apply_steam_deck_defaults(s);
    EXPECT_EQ(s.fullscreen, 1);
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.picture_shape, 2);
    TempDir dir;
    put_text(dir / "settings.ini", current_file("scale = 5\n"));
    ConfigReader::read(s, (dir / "settings.ini").string());
    EXPECT_EQ(s.scale, 5);
    EXPECT_EQ(s.picture_shape, 2);
}

TEST(settings_ini, unknown_keys_are_not_written_back) {
    const Settings s = read_text(current_file("volume = 70\nfuture_option = 1\np1_key_jump = Space\n"));
    const std::string text = ConfigWriter().text(s);
    EXPECT_NE(text.find("volume = 70\n"), std::string::npos);
    EXPECT_EQ(text.find("future_option"), std::string::npos);
    EXPECT_EQ(text.find("jump"), std::string::npos);
}

TEST(settings_ini, a_setting_of_this_run_only_writes_the_earlier_value_until_changed) {
    Settings s;
    s.scale = 5;
    s.scale_override = {1, 2, 5};
    s.fullscreen = 1;
    s.fullscreen_override = {1, 0, 1};
    ConfigWriter writer;
    std::string text = writer.text(s);
    EXPECT_NE(text.find("\nscale = 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nfullscreen = 0\n"), std::string::npos);
    s.scale = 3;  // changed in the menus
    text = writer.text(s);
    EXPECT_NE(text.find("\nscale = 3\n"), std::string::npos);
}

// A text with a line break would become a second line, read back as another key.
TEST(settings_ini, a_text_with_a_line_break_is_left_out_and_logged_once) {
    Settings s;
    s.roms_folder = "/games\nvolume = 0";
    s.online.lobby = "https://lobby.example/\rlog = 0";
    s.players[1].pad_name = "auto\nvolume = 1";
    s.pad_mappings = {"good,Pad,a:b0", "bad,Pad\nvolume = 2"};
    ConfigWriter writer;
    testing::internal::CaptureStderr();
    const std::string text = writer.text(s);
    writer.text(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings: roms_folder holds a line break: left out of settings.ini\n");
    EXPECT_EQ(text.find("roms_folder"), std::string::npos);
    EXPECT_EQ(text.find("online_lobby"), std::string::npos);
    EXPECT_EQ(text.find("p2_pad ="), std::string::npos);
    EXPECT_NE(text.find("pad_mapping = good,Pad,a:b0\n"), std::string::npos);
    EXPECT_EQ(text.find("bad,Pad"), std::string::npos);
    const Settings back = read_text(text);
    EXPECT_EQ(back.volume, 100);
    EXPECT_EQ(back.log, 1);
    EXPECT_EQ(back.players[1].pad_name, "auto");
}

TEST(settings_ini, a_failed_write_keeps_the_old_file_and_is_logged_once_a_run) {
    TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    put_text(path, "volume = 5\n");
    ConfigWriter writer;
    Settings s;
    s.pad_mappings.assign(50, std::string(900, 'm'));  // a file larger than the disk has room for
    // A full disk, in a child: its log line goes to the test's output.
    EXPECT_EQ(qz3test::run_with_file_limit(8192, [&] { return writer.write(s, path); }), 1);
    EXPECT_EQ(contents_of(path), "volume = 5\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "blocker", {1}, error));
    const std::string blocked = (dir / "blocker" / "settings.ini").string();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writer.write(s, blocked));
    EXPECT_FALSE(writer.write(s, blocked));
    fs::create_directory(dir / "folder.ini");
    EXPECT_FALSE(writer.write(s, (dir / "folder.ini").string()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't save the settings in " + blocked + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    EXPECT_FALSE(fs::exists(dir / "folder.ini.tmp"));
}
