// The back half of start-up on the mini game's sound variant, each start in a process of its
// own (SDL, the renderer switches and the hidden switch are read once a process): the exit
// codes of a game that does not load, a video driver that does not exist and a render driver
// that does not exist, and whole starts on SDL's off-screen video driver whose log lines come
// in the order of the steps.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/game/game.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/run_parts.h"
#include "app/start/host_start.h"
#include "display/png_surface.h"
#include "extras/fill_result.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "platform/png_writer.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

struct StartOutcome {
    int code = -1;     // start_host's exit code; -1 when the child did not end normally
    bool ran = false;  // start_host returned true
    std::string log;   // everything the start wrote to stderr
};

// What a start in the child saw, written after start_host returned as "(fact) name=value" lines.
std::string fact(const std::string& log, const std::string& name) {
    const std::string key = "(fact) " + name + "=";
    const size_t at = log.find(key);
    if (at == std::string::npos) return "";
    const size_t end = log.find('\n', at);
    return log.substr(at + key.size(), end - at - key.size());
}

// Runs start_host in a child process with the environment given, on `zip` in `folder` (the data
// folder), and brings back its exit code and log.
StartOutcome start_in_child(const fs::path& folder, const fs::path& zip, const std::map<std::string, std::string>& env,
                            const std::function<void(FrontEnd&)>& adjust = {}) {
    const fs::path log_path = folder / "start.log";
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        setenv("QZ3_HIDDEN", "1", 1);
        if (!std::freopen(log_path.c_str(), "w", stderr)) _exit(100);
        std::setvbuf(stderr, nullptr, _IONBF, 0);

        FrontEnd run;
        run.switches.hidden = true;
        run.folders.data_folder = folder.string();
        run.folders.program_folder = folder.string();
        run.folders.rom_zip = zip.string();
        if (adjust) adjust(run);
        MainLoop loop;
        RunParts parts;
        apptest::HostRig rig;
        Online online(rig.game->board);
        const tk::GameDesc* games[] = {&qz3test::mini_game_sound, nullptr};
        int code = -1;
        const bool ran = start_host(run, loop, parts, *rig.game, online, GameTable{games}, code);

        std::fprintf(stderr, "(fact) ran=%d\n", ran ? 1 : 0);
        std::fprintf(stderr, "(fact) video=%d\n", SDL_WasInit(SDL_INIT_VIDEO) != 0 ? 1 : 0);
        std::fprintf(stderr, "(fact) audio_subsystem=%d\n", SDL_WasInit(SDL_INIT_AUDIO) != 0 ? 1 : 0);
        if (ran) {
            const SDL_WindowFlags flags = SDL_GetWindowFlags(parts.window.window);
            std::fprintf(stderr, "(fact) window_hidden=%d\n", (flags & SDL_WINDOW_HIDDEN) ? 1 : 0);
            std::fprintf(stderr, "(fact) title=%s\n", SDL_GetWindowTitle(parts.window.window));
            std::fprintf(stderr, "(fact) stream=%d\n", parts.audio != nullptr ? 1 : 0);
            if (parts.audio != nullptr)
                std::fprintf(stderr, "(fact) gain=%.2f\n", double(SDL_GetAudioStreamGain(parts.audio)));
            std::fprintf(stderr, "(fact) master_gain=%.2f\n", rig.game->sound.master_gain);
            std::fprintf(stderr, "(fact) music_gain=%.2f\n", double(rig.game->sound.gains[0]));
            std::fprintf(stderr, "(fact) menu_ready=%d\n", parts.menu && parts.menu->ready() ? 1 : 0);
            std::fprintf(stderr, "(fact) picture=%d\n",
                         parts.drawer && parts.composer && parts.textures.picture && parts.textures.wide ? 1 : 0);
            std::fprintf(stderr, "(fact) frames_shown=%llu\n", static_cast<unsigned long long>(loop.frames_shown));
            std::fprintf(stderr, "(fact) seed_frame=%lld\n", static_cast<long long>(loop.seed_frame));
            std::fprintf(stderr, "(fact) hooks=%d\n",
                         online.adapter.run_frame && online.adapter.reset_av && online.adapter.collect_sound ? 1 : 0);
            std::fprintf(stderr, "(fact) governor_held=%d\n", parts.governor.hold_until > SDL_GetTicksNS() ? 1 : 0);
            std::fprintf(stderr, "(fact) backup=%02x\n", rig.game->board.backup[0x10000]);
            std::fprintf(stderr, "(fact) kept_fills=%s\n", wide_select::kept_path.c_str());
            // The hooks reach the loop's own records.
            online.adapter.collect_sound({7, 8, 9});
            online.adapter.collect_sound({10});
            std::fprintf(stderr, "(fact) skipped_bytes=%zu\n", loop.skipped_sound_bytes.size());
            online.adapter.reset_av();
            std::fprintf(stderr, "(fact) match_start=%d %zu %d\n", loop.online_board ? 1 : 0, loop.user_nvram.size(),
                         loop.restarted ? 1 : 0);
        }
        _exit(code < 0 ? 101 : code);
    }
    StartOutcome outcome;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
    if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    outcome.log = text.str();
    outcome.ran = fact(outcome.log, "ran") == "1";
    return outcome;
}

fs::path write_sound_zip(const fs::path& folder) {
    const fs::path zip = folder / "minisnd.zip";
    std::string error;
    EXPECT_TRUE(
        qz3test::write_game_zip(zip, qz3test::mini_game_sound, qz3test::ZipBuilder::Method::deflated, "", error))
        << error;
    return zip;
}

// The positions of the lines in the log, each found after the one before; npos for one not found.
void expect_in_order(const std::string& log, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = log.find(line, from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" missing, or before the lines above it, in:\n" << log;
        from = at + line.size();
    }
}

TEST(HostStart, a_start_that_cannot_go_on_ends_with_1_and_says_why) {
    enum class Zip { good, damaged, none };
    struct Case {
        const char* name;
        Zip zip;
        const char* roms_option;  // --roms, or null
        std::map<std::string, std::string> env;
        std::string said;  // the line shown; {data} is the data folder, {cwd} the working folder
        bool video_started;
    };
    const Case cases[] = {
        {"the game does not load", Zip::damaged, nullptr, {{"SDL_VIDEO_DRIVER", "offscreen"}}, "minisnd.zip", false},
        {"no ROM set anywhere, hidden", Zip::none, nullptr, {}, "ROM folder: {data}/roms\n", false},
        {"no ROM set in --roms, hidden", Zip::none, "roms-here", {}, "ROM folder (--roms): {cwd}/roms-here\n", false},
        {"no such video driver",
         Zip::good,
         nullptr,
         {{"SDL_VIDEO_DRIVER", "no-such-driver"}},
         "Couldn't start the video: ",
         false},
        {"no such render driver",
         Zip::good,
         nullptr,
         {{"SDL_VIDEO_DRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "no-such-renderer"}},
         "Couldn't start the graphics: ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz3test::TempDir dir;
        fs::path zip;
        if (c.zip != Zip::none) zip = write_sound_zip(dir.path());
        if (c.zip == Zip::damaged) {
            std::string error;
            ASSERT_TRUE(qz3test::write_file(zip, {'P', 'K', 3, 4, 0, 0, 0}, error)) << error;
        }
        std::map<std::string, std::string> env = c.env;
        env["SDL_AUDIO_DRIVER"] = "dummy";
        const StartOutcome out = start_in_child(dir.path(), zip, env, [&](FrontEnd& run) {
            if (c.roms_option) run.options.rom_folder = c.roms_option;
        });
        EXPECT_EQ(out.code, 1) << out.log;
        EXPECT_FALSE(out.ran);
        std::string said = c.said;
        for (const auto& [place, value] : {std::pair<std::string, std::string>{"{data}", dir.path().string()},
                                           {"{cwd}", fs::current_path().string()}})
            if (const size_t at = said.find(place); at != std::string::npos) said.replace(at, place.size(), value);
        EXPECT_NE(out.log.find(said), std::string::npos) << said << " not in:\n" << out.log;
        EXPECT_EQ(fact(out.log, "video"), c.video_started ? "1" : "0") << "SDL's video starts after the load";
        if (c.zip != Zip::good) {
            EXPECT_EQ(out.log.find("boot: "), std::string::npos) << "no boot without a loaded game";
            EXPECT_FALSE(fs::exists(dir / "mini")) << "no NVRAM folder without a loaded game";
        }
    }
}

TEST(HostStart, the_mini_game_starts_on_the_offscreen_driver_with_its_lines_in_order) {
    struct Case {
        const char* name;
        bool sound;
    };
    for (const Case c : {Case{"with sound on the disk driver", true}, Case{"with --no-sound", false}}) {
        SCOPED_TRACE(c.name);
        qz3test::TempDir dir;
        const fs::path zip = write_sound_zip(dir.path());
        // The NVRAM the last run left in the game's own folder.
        std::string error;
        fs::create_directories(dir / "mini");
        ASSERT_TRUE(qz3test::write_file(dir / "mini" / "backup", std::vector<uint8_t>(131072, 0xA5), error)) << error;
        const std::map<std::string, std::string> env = {
            {"SDL_VIDEO_DRIVER", "offscreen"},
            {"SDL_AUDIO_DRIVER", "disk"},
            {"SDL_AUDIO_DISK_OUTPUT_FILE", (dir / "audio.raw").string()},
            {"QZ3_TEST_CHIME_WAV", (dir / "chime.wav").string()},
            {"QZ3_3D", "cpu"},
        };
        const StartOutcome out = start_in_child(dir.path(), zip, env, [&](FrontEnd& run) {
            run.options.sound = c.sound;
            run.settings.volume = 50;
            run.settings.music_volume = 25;
            run.settings.window_w = 800;
            run.settings.window_h = 600;
            run.settings.window_x = 10;
            run.settings.window_y = 20;
        });
        ASSERT_EQ(out.code, 0) << out.log;
        ASSERT_TRUE(out.ran) << out.log;

        expect_in_order(out.log, {
                                     "(test) the match found chime: the game's coin sound, ",
                                     "boot: 60 frames in ",
                                     "the window as last left: 800 x 600 at 10, 20\n",
                                     "renderer: ",
                                     "the 3D: CPU (QZ3_3D)\n",
                                 });
        for (const char* never : {"no menu", "no gamepads", "no audio", "no sound", "Couldn't"})
            EXPECT_EQ(out.log.find(never), std::string::npos) << never << " in:\n" << out.log;

        EXPECT_EQ(fact(out.log, "window_hidden"), "1") << "shown only after the first picture";
        EXPECT_EQ(fact(out.log, "title"), "Mini Game with sound");
        EXPECT_EQ(fact(out.log, "picture"), "1");
        EXPECT_EQ(fact(out.log, "menu_ready"), "1");
        EXPECT_EQ(fact(out.log, "frames_shown"), "60") << "the unseen boot's frames count as published";
        EXPECT_EQ(fact(out.log, "seed_frame"), "60") << "the seed is set at the game's own boot length";
        EXPECT_EQ(fact(out.log, "hooks"), "1");
        EXPECT_EQ(fact(out.log, "governor_held"), "1");
        EXPECT_EQ(fact(out.log, "master_gain"), "2.00") << "volume 50 gives 50 x 4 / 100";
        EXPECT_EQ(fact(out.log, "music_gain"), "0.25");
        // The bell of 0.75 s (the mini game has no coin sound): 33,075 stereo frames after the header.
        ASSERT_TRUE(fs::is_regular_file(dir / "chime.wav"));
        EXPECT_EQ(fs::file_size(dir / "chime.wav"), 44u + 33075u * 4u);
        EXPECT_NE(out.log.find("the game's coin sound, 0.75 s\n"), std::string::npos);
        EXPECT_EQ(fact(out.log, "backup"), "a5") << "the NVRAM is read from the game's folder before the boot";
        EXPECT_EQ(fact(out.log, "kept_fills"), (dir / "mini" / "wide_select.cache").string())
            << "the select screens' kept fills are the edition's own, beside its NVRAM";
        EXPECT_EQ(fact(out.log, "skipped_bytes"), "4") << "a not-shown frame's sound bytes pile up for the loop";
        EXPECT_EQ(fact(out.log, "match_start"), "1 131200 1") << "a match's start keeps the player's NVRAM";
        if (c.sound) {
            EXPECT_EQ(fact(out.log, "stream"), "1");
            EXPECT_EQ(fact(out.log, "gain"), "0.00") << "a hidden run is silent";
            EXPECT_TRUE(fs::exists(dir / "audio.raw")) << "the stream opened the disk driver's device";
        } else {
            EXPECT_EQ(fact(out.log, "stream"), "0");
            EXPECT_EQ(fact(out.log, "audio_subsystem"), "0") << "--no-sound starts no audio subsystem";
        }
    }
}

// The window icon's loader: the PNG's pixels in their rows, red first; nothing for a file that
// is not a PNG or is not there.
TEST(HostStart, the_window_icon_comes_from_a_png_file) {
    qz3test::TempDir dir;
    const uint32_t pixels[2 * 3] = {0x0000FF, 0x00FF00, 0xFF0000, 0x102030, 0x405060, 0x708090};
    const fs::path png = dir / "icon.png";
    ASSERT_TRUE(write_png(png.string(), pixels, 3, 2));
    SDL_Surface* icon = load_png_surface(png.string());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 3);
    EXPECT_EQ(icon->h, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(icon->pixels) + y * icon->pitch + x * 4;
            const uint32_t want = pixels[y * 3 + x];
            EXPECT_EQ(p[0], want & 0xFF) << x << "," << y;
            EXPECT_EQ(p[1], (want >> 8) & 0xFF) << x << "," << y;
            EXPECT_EQ(p[2], (want >> 16) & 0xFF) << x << "," << y;
            EXPECT_EQ(p[3], 0xFF) << "opaque";
        }
    SDL_DestroySurface(icon);

    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "not.png", {'B', 'M', 0, 0}, error)) << error;
    EXPECT_EQ(load_png_surface((dir / "not.png").string()), nullptr);
    EXPECT_EQ(load_png_surface((dir / "missing.png").string()), nullptr);
}

}  // namespace
