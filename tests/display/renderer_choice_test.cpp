// The renderer choice on a real X server with Mesa's software Vulkan: the start-up ladder with
// its marker file, the probe, the failed-driver list, the notice and the Display rows. Steps
// that need a driver this machine lacks (one that crashes, fails or is Direct3D 12) are walked
// with replaced SDL calls. The environment switches are given as parameters.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "display/renderer_choice.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace {

namespace fs = std::filesystem;

// Shaped as this build's identity: 33 bytes.
const std::string this_build = "v0.9.9-test Dec 15 2026 0a1b2c3d4";
const std::string other_build = "v0.9.8-test Nov 30 2026 9f8e7d6c5";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

std::string renderer_name(SDL_Renderer* renderer) {
    const char* name = renderer != nullptr ? SDL_GetRendererName(renderer) : nullptr;
    return name != nullptr ? name : "";
}

class RendererLadder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(this_build.size(), 33u);
        char pattern[] = "/tmp/qz3_renderer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        marker = folder + "/gpu-start.crashed";
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("renderer choice", 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        gpu.release();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_ResetHint(SDL_HINT_GPU_DRIVER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fs::remove_all(folder);
    }

    RendererHost host() {
        RendererHost h;
        h.data_folder = folder;
        h.build_id = this_build;
        h.save_settings = [this] { ++saves; };
        h.fail = [this](const tr::line& line) { failure = line.english(); };
        h.toast = [this](const std::string& text, double seconds) { toasts.push_back({text, seconds}); };
        h.texture_ram = &texture_ram;
        h.uploads = &uploads;
        return h;
    }

    // The choice as the start-up makes it; its log lines are kept in `log`.
    void choose(RendererChooser& chooser) {
        testing::internal::CaptureStderr();
        renderer = chooser.choose(window, state, gpu);
        log = testing::internal::GetCapturedStderr();
    }

    // The run ended well: its renderer gone and its marker removed.
    void end_run(RendererChooser& chooser) {
        chooser.at_quit();
        gpu.release();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        state = RendererState{};
        SDL_ResetHint(SDL_HINT_GPU_DRIVER);
    }

    void write_marker(const std::string& text) { std::ofstream(marker, std::ios::binary) << text; }

    std::string folder, marker;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    RendererState state;
    video::GpuRaster gpu;
    std::vector<uint16_t> texture_ram = std::vector<uint16_t>(size_t(2048) * 2048, 0);
    std::vector<tk::TextureUpload> uploads;
    DisplaySettingValues values;
    RendererSwitches switches;
    int saves = 0;
    std::string failure, log;
    std::vector<std::pair<std::string, double>> toasts;
};

TEST(RendererChoiceWords, failed_before_matches_whole_words_only) {
    struct Case {
        const char* list;
        const char* name;
        bool failed;
    };
    const Case cases[] = {
        {"vulkan direct3d12", "vulkan", true},
        {"vulkan direct3d12", "direct3d12", true},
        {"vulkan direct3d12", "vulk", false},
        {"vulkan direct3d12", "direct3d", false},
        {"vulkanx", "vulkan", false},
        {" vulkan", "vulkan", true},
        {"", "vulkan", false},
        {"direct3d12", "vulkan", false},
        {"metal  vulkan", "vulkan", true},
        {"vulkan direct3d12", "vulkan direct3d12", true},
    };
    for (const Case& c : cases) {
        DisplaySettingValues values;
        values.gpu_3d_failed = c.list;
        RendererChooser chooser(values.view(), RendererHost{}, RendererSwitches{});
        EXPECT_EQ(chooser.failed_before(c.name), c.failed) << "\"" << c.list << "\" / " << c.name;
    }
}

TEST(RendererChoiceWords, the_renderer_row_steps_through_auto_cpu_and_gpu) {
    EXPECT_EQ(next_renderer_3d(2, 1), 0);
    EXPECT_EQ(next_renderer_3d(0, 1), 1);
    EXPECT_EQ(next_renderer_3d(1, 1), 2);
    EXPECT_EQ(next_renderer_3d(2, -1), 1);
    EXPECT_EQ(next_renderer_3d(0, -1), 2);
    EXPECT_EQ(next_renderer_3d(1, 4), 2);
}

TEST(RendererChoiceWords, the_probe_judges_by_drawn_colour_pixels) {
    const size_t n = 496 * 384;
    const std::vector<uint32_t> white(n, 0xFFFFFFFFu);
    auto with_drawn = [&](size_t drawn, uint32_t colour) {
        std::vector<uint32_t> picture(n, 0);
        std::fill(picture.begin(), picture.begin() + drawn, colour);
        return picture;
    };
    struct Case {
        const char* what;
        std::vector<uint32_t> cpu, gpu;
        int answer;
    };
    const Case cases[] = {
        {"both drew the square", white, white, 1},
        {"the GPU drew nothing", white, with_drawn(0, 0), 0},
        {"the GPU drew only alpha", white, with_drawn(n, 0xFF000000u), 0},
        {"a corner of 1,904 pixels", white, with_drawn(1904, 0xFF0000FFu), 1},
        {"a corner of 1,903 pixels", white, with_drawn(1903, 0xFF0000FFu), 0},
        {"the CPU drew half: no judging", with_drawn(n / 2, 0xFFFFFFFFu), with_drawn(0, 0), 1},
        {"the CPU drew just over half", with_drawn(n / 2 + 1, 0xFFFFFFFFu), with_drawn(0, 0), 0},
    };
    for (const Case& c : cases) {
        ProbeCounts counts;
        EXPECT_EQ(probe_answer(c.cpu, c.gpu, &counts), c.answer) << c.what;
        EXPECT_EQ(counts.pixels, int64_t(n));
    }
}

TEST(RendererChoiceWords, the_marker_holds_the_build_id_without_a_line_end) {
    char pattern[] = "/tmp/qz3_marker_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/gpu-start.crashed";
    ASSERT_TRUE(write_gpu_start_marker(path, this_build));
    EXPECT_EQ(read_file(path), this_build);
    ASSERT_TRUE(write_gpu_start_marker(path, other_build));  // replaced whole, not appended
    EXPECT_EQ(read_file(path), other_build);
    EXPECT_FALSE(write_gpu_start_marker(std::string(pattern) + "/no such folder/gpu-start.crashed", this_build));
    fs::remove_all(pattern);
}

TEST(RendererChoiceWords, the_notice_keeps_the_first_cause_and_its_cut_sentence) {
    DisplaySettingValues values;
    RendererChooser chooser(values.view(), RendererHost{}, RendererSwitches{});
    EXPECT_FALSE(chooser.notice_pending());
    chooser.notice(tr::CPU_WHY_NO_DRIVER, tr::CPU_TODO_INSTALL);
    chooser.notice(tr::CPU_WHY_FAILED, tr::CPU_TODO_UPDATE);
    EXPECT_TRUE(chooser.notice_pending());
    EXPECT_EQ(chooser.notice_text(), tr::line(tr::CPU_WHY_NO_DRIVER).english());
    EXPECT_EQ(chooser.notice_line().english(),
              "The 3D is on the CPU: this computer has no graphics driver for its GPU, so the CPU's own 3D is faster "
              "here. Installing the graphics card's driver puts it on the GPU.");
    chooser.set_notice_cut();
    EXPECT_TRUE(has(chooser.notice_line().english(), "Drawn at 1x without antialiasing for this run"));
    chooser.notice_shown();
    EXPECT_FALSE(chooser.notice_pending());

    RendererSwitches users_renderer;
    users_renderer.render_driver = true;
    RendererChooser quiet(values.view(), RendererHost{}, users_renderer);
    quiet.notice(tr::CPU_WHY_FAILED, tr::CPU_TODO_UPDATE);
    EXPECT_FALSE(quiet.notice_pending());
    EXPECT_TRUE(quiet.notice_text().empty());
}

TEST(RendererChoiceWords, a_given_up_gpu_names_wrong_pictures_and_other_failures) {
    struct Case {
        std::string reason;
        bool record;
        tr::text why, todo;
    };
    const Case cases[] = {
        {"its pictures aren't the CPU's", true, tr::CPU_WHY_WRONG, tr::CPU_TODO_UPDATE},
        {"aren't the CPU's", true, tr::CPU_WHY_WRONG, tr::CPU_TODO_UPDATE},
        {"aren't the CPU", true, tr::CPU_WHY_FAILED, tr::CPU_TODO_UPDATE},  // 14 characters can't hold it
        {"its picture couldn't be read back", true, tr::CPU_WHY_FAILED, tr::CPU_TODO_UPDATE},
        {"no texture memory yet", false, tr::CPU_WHY_STOPPED, tr::CPU_TODO_NEXT_START},
    };
    for (const Case& c : cases) {
        DisplaySettingValues values;
        RendererState state;
        state.gpu_3d = true;
        video::GpuRaster gpu;
        RendererChooser chooser(values.view(), RendererHost{}, RendererSwitches{});
        testing::internal::CaptureStderr();
        chooser.gpu_3d_failed(c.reason, c.record);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chooser.why().id, c.why.id) << c.reason;
        EXPECT_EQ(chooser.todo().id, c.todo.id) << c.reason;
        EXPECT_TRUE(has(
            log, "the 3D on the GPU: " + c.reason + ": on the CPU from now on" + (c.record ? "\n" : " (this run)\n")))
            << log;
    }
}

TEST_F(RendererLadder, auto_on_lavapipe_keeps_the_gpu_renderer_and_draws_the_3d_on_the_cpu) {
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_EQ(renderer_name(renderer), "gpu");
    EXPECT_TRUE(has(log, "SDL's gpu renderer: Vulkan (Windows, first)\n")) << log;
    EXPECT_TRUE(has(log, "SDL_GPU: vulkan, llvmpipe")) << log;
    EXPECT_TRUE(has(log, "draws on the CPU, so Auto uses the CPU's 3D (faster here)\n")) << log;
    EXPECT_TRUE(has(log, "the 3D: Auto\n")) << log;
    EXPECT_FALSE(state.gpu_3d);
    EXPECT_FALSE(state.cpu_for_run);
    EXPECT_EQ(chooser.why().id, tr::CPU_WHY_NO_DRIVER.id);
    EXPECT_EQ(chooser.todo().id, tr::CPU_TODO_INSTALL.id);
    EXPECT_TRUE(values.gpu_3d_failed.empty());
    // The marker stays for the first 15 s of the run.
    EXPECT_EQ(read_file(marker), this_build);
    EXPECT_EQ(chooser.marker_path(), marker);
}

TEST_F(RendererLadder, the_gpu_setting_starts_the_gpu_renderer_even_on_a_software_device) {
    switches.has_3d_override = true;
    switches.override_3d = "gpu";
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_TRUE(state.gpu_3d) << log;
    EXPECT_NE(gpu.device, nullptr);
    EXPECT_TRUE(has(log, "the 3D on the GPU: started in ")) << log;
    EXPECT_TRUE(has(log, "the 3D: GPU (QZ3_3D)\n")) << log;
    EXPECT_FALSE(chooser.notice_pending());
    EXPECT_EQ(chooser.renderer_3d(), 1);
}

TEST_F(RendererLadder, cpu_uses_sdls_usual_renderer_and_no_gpu_logic) {
    values.renderer_3d = 0;
    write_marker(this_build);  // not even read
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_FALSE(has(log, "SDL's gpu renderer")) << log;
    EXPECT_TRUE(has(log, "renderer: " + renderer_name(renderer) + "\n")) << log;
    EXPECT_TRUE(has(log, "the 3D: CPU\n")) << log;
    EXPECT_FALSE(state.gpu_3d || state.cpu_for_run);
    EXPECT_FALSE(chooser.notice_pending());
    EXPECT_TRUE(chooser.marker_path().empty());
}

TEST_F(RendererLadder, markers_of_another_build_and_empty_ones_try_the_gpu_again) {
    for (const std::string& text : {other_build, std::string()}) {
        SCOPED_TRACE(text.empty() ? "empty" : text);
        write_marker(text);
        RendererChooser chooser(values.view(), host(), switches);
        choose(chooser);
        ASSERT_NE(renderer, nullptr) << log;
        const std::string who = text.empty() ? "an older build" : text;
        EXPECT_TRUE(has(log, "SDL's gpu renderer: " + who + " closed while starting it: this build tries it again\n"))
            << log;
        EXPECT_EQ(renderer_name(renderer), "gpu");
        EXPECT_TRUE(values.gpu_3d_failed.empty());
        EXPECT_FALSE(chooser.crashed());
        EXPECT_EQ(read_file(marker), this_build);  // this start's own marker
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

TEST_F(RendererLadder, a_marker_of_this_build_lists_vulkan_then_the_second_crash_gives_the_usual_renderer) {
    write_marker(this_build);
    {
        RendererChooser chooser(values.view(), host(), switches);
        choose(chooser);
        ASSERT_NE(renderer, nullptr) << log;
        EXPECT_TRUE(has(log,
                        "SDL's gpu renderer: the last start closed while starting it on vulkan: direct3d12 this "
                        "start\n"))
            << log;
        EXPECT_EQ(values.gpu_3d_failed, "vulkan");
        EXPECT_EQ(saves, 1);  // at once
        EXPECT_FALSE(chooser.crashed());
        EXPECT_EQ(read_file(marker), this_build);  // written again for this start
        EXPECT_TRUE(has(log, "the 3D on the GPU: failed on vulkan here before: checked again\n")) << log;
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    // The start after it crashed too.
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_TRUE(has(log, "SDL's gpu renderer: the last start closed while starting it (" + marker +
                             "): SDL's usual renderer, the CPU's 3D (a new build tries it again)\n"))
        << log;
    EXPECT_NE(renderer_name(renderer), "gpu");
    EXPECT_TRUE(chooser.crashed());
    EXPECT_EQ(chooser.why().id, tr::CPU_WHY_CLOSED.id);
    EXPECT_EQ(chooser.todo().id, tr::CPU_TODO_RETRY.id);
    EXPECT_TRUE(state.cpu_for_run);  // Auto without a GPU renderer
    EXPECT_EQ(read_file(marker), this_build);
    chooser.tick();
    EXPECT_TRUE(fs::exists(marker)) << "a crash's marker stays until the row is changed";

    // The first press of the row only clears the crash.
    const int before = values.renderer_3d;
    values.changed = 0;
    chooser.step_renderer_3d(1);
    EXPECT_EQ(values.renderer_3d, before);
    EXPECT_FALSE(chooser.crashed());
    EXPECT_TRUE(chooser.retry());
    EXPECT_TRUE(values.gpu_3d_failed.empty());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(values.changed, 1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "");
    EXPECT_EQ(toasts[0].second, 4.0);
    chooser.step_renderer_3d(1);
    EXPECT_EQ(values.renderer_3d, next_renderer_3d(before, 1));
    EXPECT_TRUE(chooser.retry());
}

TEST_F(RendererLadder, the_graphics_driver_row_flips_and_clears_the_failures) {
    values.gpu_3d_failed = "vulkan direct3d12";
    write_marker(this_build);
    RendererChooser chooser(values.view(), host(), switches);
    chooser.toggle_graphics_driver();
    EXPECT_EQ(values.graphics, 1);
    EXPECT_TRUE(values.gpu_3d_failed.empty());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(values.changed, 1);
    EXPECT_EQ(saves, 1);
    chooser.toggle_graphics_driver();
    EXPECT_EQ(values.graphics, 0);
}

TEST_F(RendererLadder, the_marker_is_removed_after_15_seconds_or_at_quit) {
    uint64_t now = 1000;
    RendererCalls calls;
    calls.now_ms = [&] { return now; };
    {
        RendererChooser chooser(values.view(), host(), switches, calls);
        choose(chooser);
        ASSERT_TRUE(fs::exists(marker));
        now = 1000 + 14999;
        chooser.tick();
        EXPECT_TRUE(fs::exists(marker));
        now = 1000 + 15000;
        chooser.tick();
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_TRUE(chooser.marker_path().empty());
        write_marker("someone else's");
        chooser.at_quit();  // forgotten once removed
        EXPECT_TRUE(fs::exists(marker));
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    fs::remove(marker);
    RendererChooser chooser(values.view(), host(), switches, calls);
    choose(chooser);
    ASSERT_TRUE(fs::exists(marker));
    chooser.at_quit();
    EXPECT_FALSE(fs::exists(marker));
}

// A run's end after its first picture is no crash inside the GPU's start, whatever ends it.
TEST_F(RendererLadder, the_marker_goes_once_the_first_picture_is_presented) {
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_EQ(read_file(marker), this_build);
    chooser.first_picture_presented();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(chooser.marker_path().empty());
}

// Two copies started together: the second finds the first's marker while the first still holds
// it, which tells of no crash; it neither reads nor removes it, and the first still removes it.
TEST_F(RendererLadder, a_marker_that_a_running_copy_holds_is_left_alone) {
    RendererChooser first(values.view(), host(), switches);
    choose(first);
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    ASSERT_EQ(read_file(marker), this_build);

    RendererChooser second(values.view(), host(), switches);
    choose(second);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_TRUE(has(log, "SDL's gpu renderer: another copy of the game is starting it (" + marker + " left alone)\n"))
        << log;
    EXPECT_FALSE(has(log, "closed while starting it")) << log;
    EXPECT_EQ(renderer_name(renderer), "gpu");
    EXPECT_TRUE(values.gpu_3d_failed.empty());
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(second.crashed());
    second.first_picture_presented();
    second.at_quit();
    EXPECT_EQ(read_file(marker), this_build) << "the first copy's marker";
    EXPECT_TRUE(gpu_start_marker_held(marker));
    first.first_picture_presented();
    EXPECT_FALSE(fs::exists(marker));
}

// After the second crash the run is on SDL's usual renderer; once such a run ends in order, the
// next start tries the GPU again (guarded by its own marker) rather than never again.
TEST_F(RendererLadder, a_run_that_ends_well_after_a_crash_lets_the_next_start_try_the_gpu) {
    values.gpu_3d_failed = "vulkan direct3d12";
    write_marker(this_build);
    {
        RendererChooser chooser(values.view(), host(), switches);
        choose(chooser);
        ASSERT_TRUE(chooser.crashed()) << log;
        EXPECT_NE(renderer_name(renderer), "gpu");
        testing::internal::CaptureStderr();
        end_run(chooser);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "SDL's gpu renderer: the run after its crash ended well: the next start tries it\n");
        EXPECT_FALSE(fs::exists(marker));
    }
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_FALSE(chooser.crashed());
    EXPECT_EQ(renderer_name(renderer), "gpu") << log;
    EXPECT_EQ(read_file(marker), this_build) << "the GPU's start guarded again";
}

TEST_F(RendererLadder, vulkan_that_wont_start_or_draws_nothing_is_listed) {
    // Vulkan refused: listed, and the renderer made without the hint.
    {
        int made = 0;
        RendererCalls calls;
        calls.create_renderer = [&](SDL_Window* w, const char* name) -> SDL_Renderer* {
            if (name != nullptr && ++made == 1) {
                SDL_SetError("no Vulkan here");
                return nullptr;
            }
            return SDL_CreateRenderer(w, name);
        };
        RendererChooser chooser(values.view(), host(), switches, calls);
        choose(chooser);
        ASSERT_NE(renderer, nullptr) << log;
        EXPECT_TRUE(has(log, "SDL's gpu renderer: Vulkan won't start (no Vulkan here): Direct3D 12\n")) << log;
        EXPECT_EQ(values.gpu_3d_failed, "vulkan");
        EXPECT_EQ(values.changed, 1);
        EXPECT_EQ(renderer_name(renderer), "gpu");
        end_run(chooser);
    }
    // Vulkan starts but its probe sees no 3D.
    values = DisplaySettingValues{};
    int probes = 0;
    RendererCalls calls;
    calls.probe = [&](SDL_Renderer*) { return ++probes == 1 ? 0 : 1; };
    RendererChooser chooser(values.view(), host(), switches, calls);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_TRUE(has(log, "SDL's gpu renderer: Vulkan draws no 3D here: Direct3D 12 instead\n")) << log;
    EXPECT_EQ(values.gpu_3d_failed, "vulkan");
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(renderer_name(renderer), "gpu");
}

TEST_F(RendererLadder, direct3d12_without_3d_tries_vulkan_and_then_gives_up_both) {
    struct Case {
        int answers[2];  // the probe on Direct3D 12, then on Vulkan
        const char* line;
        const char* listed;
    };
    const Case cases[] = {
        {{0, 1}, "SDL's gpu renderer: Vulkan draws the 3D here\n", "direct3d12"},
        {{0, 0},
         "SDL's gpu renderer: Vulkan draws no 3D either: Direct3D 12, the 3D on the CPU\n",
         "direct3d12 vulkan"},
        {{1, 1}, "the 3D: Auto\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        values = DisplaySettingValues{};
        values.graphics = 1;  // Direct3D 12 first
        int probes = 0;
        RendererCalls calls;
        calls.driver_name = [&](SDL_GPUDevice*) { return std::string(probes == 0 ? "direct3d12" : "vulkan"); };
        calls.probe = [&](SDL_Renderer*) { return c.answers[std::min(probes++, 1)]; };
        RendererChooser chooser(values.view(), host(), switches, calls);
        choose(chooser);
        ASSERT_NE(renderer, nullptr) << log;
        EXPECT_TRUE(has(log, c.line)) << log;
        EXPECT_EQ(values.gpu_3d_failed, c.listed);
        if (c.answers[0] == 0) {
            EXPECT_TRUE(has(log, "SDL's gpu renderer: Direct3D 12 draws no 3D here: Vulkan instead\n")) << log;
        }
        end_run(chooser);
    }
}

TEST_F(RendererLadder, crt_emudriver_is_never_tried) {
    write_marker(other_build);
    RendererCalls calls;
    calls.devices = [] { return std::vector<VulkanDevice>{{"AMD Radeon (CRT Emudriver)", false, 1u << 30}}; };
    RendererChooser chooser(values.view(), host(), switches, calls);
    choose(chooser);
    ASSERT_NE(renderer, nullptr) << log;
    EXPECT_TRUE(has(log,
                    "SDL's gpu renderer: not tried with CRT Emudriver (its start crashes there): SDL's usual "
                    "renderer, the CPU's 3D\n"))
        << log;
    EXPECT_FALSE(has(log, "closed while starting it")) << log;
    EXPECT_EQ(chooser.why().id, tr::CPU_WHY_EMUDRIVER.id);
    EXPECT_EQ(chooser.todo().id, tr::CPU_TODO_CHOOSE_CPU.id);
    EXPECT_EQ(read_file(marker), other_build);
}

TEST_F(RendererLadder, no_renderer_at_all_fails_the_start_with_sdls_reason) {
    RendererCalls calls;
    calls.create_renderer = [](SDL_Window*, const char*) -> SDL_Renderer* {
        SDL_SetError("no renderer for you");
        return nullptr;
    };
    RendererChooser chooser(values.view(), host(), switches, calls);
    choose(chooser);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_EQ(failure, "Couldn't start the graphics: no renderer for you");
    EXPECT_TRUE(has(log, "SDL's gpu renderer: no renderer for you (SDL's usual renderer, the CPU's 3D)\n")) << log;
}

TEST_F(RendererLadder, a_gpu_given_up_lists_the_renderers_driver) {
    switches.has_3d_override = true;
    switches.override_3d = "gpu";
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    ASSERT_TRUE(state.gpu_3d) << log;
    testing::internal::CaptureStderr();
    chooser.gpu_3d_failed("its pictures aren't the CPU's", true);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(state.gpu_3d);
    EXPECT_TRUE(state.cpu_for_run);
    EXPECT_EQ(values.gpu_3d_failed, "vulkan");
    EXPECT_EQ(values.changed, 1);
    EXPECT_EQ(chooser.why().id, tr::CPU_WHY_WRONG.id);
    EXPECT_EQ(chooser.todo().id, tr::CPU_TODO_OTHER_DRIVER.id);
}

TEST_F(RendererLadder, the_probe_answers_1_on_lavapipe_0_when_nothing_is_drawn_and_minus_1_without_a_device) {
    renderer = SDL_CreateRenderer(window, "gpu");
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        switches.probe_any = true;
        RendererChooser chooser(values.view(), host(), switches);
        testing::internal::CaptureStderr();
        EXPECT_EQ(chooser.probe(renderer), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(
            has(log, "SDL's gpu renderer: the probe: 190464 of 190464 pixels drawn on the CPU, 190464 on the GPU\n"))
            << log;
    }
    {
        RendererCalls calls;
        calls.probe_draw = [](video::GpuRaster& gpu, const video::Scene& scene, const video::Raster& raster,
                              const std::vector<uint16_t>& texram, std::vector<tk::TextureUpload>& changes,
                              std::vector<uint32_t>& picture) {
            if (gpu.target(raster.width, raster.height, 1) == nullptr || !gpu.render(scene, raster, texram, changes))
                return false;
            picture.assign(size_t(raster.width) * raster.height, 0xFF000000u);  // a device that draws nothing
            return true;
        };
        RendererChooser chooser(values.view(), host(), switches, calls);
        EXPECT_EQ(chooser.probe(renderer), 0);
    }
    {
        RendererHost no_memory = host();
        no_memory.texture_ram = nullptr;  // before the board has its texture RAM
        RendererChooser chooser(values.view(), no_memory, switches);
        testing::internal::CaptureStderr();
        EXPECT_EQ(chooser.probe(renderer), 0);
        testing::internal::GetCapturedStderr();
    }
    RendererChooser chooser(values.view(), host(), switches);
    EXPECT_EQ(chooser.probe(nullptr), -1);
    SDL_Window* second = SDL_CreateWindow("software", 64, 64, SDL_WINDOW_HIDDEN);
    SDL_Renderer* software = SDL_CreateRenderer(second, "software");
    ASSERT_NE(software, nullptr) << SDL_GetError();
    EXPECT_EQ(chooser.probe(software), -1);
    SDL_DestroyRenderer(software);
    SDL_DestroyWindow(second);
}

// A process that dies inside the driver's start leaves the marker of this build behind.
TEST_F(RendererLadder, a_child_killed_while_starting_the_gpu_leaves_its_33_bytes) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DisplaySettingValues child_values;
        RendererCalls calls;
        calls.devices = [] { return std::vector<VulkanDevice>{{"Some GPU", false, 1u << 30}}; };
        calls.create_renderer = [](SDL_Window*, const char*) -> SDL_Renderer* {
            for (;;) pause();  // a driver that never comes back
        };
        RendererChooser chooser(child_values.view(), host(), switches, calls);
        RendererState child_state;
        video::GpuRaster child_gpu;
        chooser.choose(nullptr, child_state, child_gpu);
        _exit(0);
    }
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = fs::exists(marker) && fs::file_size(marker) == 33;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_file(marker), this_build);

    // And the next start reads it as this build's crash.
    RendererChooser chooser(values.view(), host(), switches);
    choose(chooser);
    EXPECT_TRUE(has(log, "the last start closed while starting it on vulkan")) << log;
}

}  // namespace
