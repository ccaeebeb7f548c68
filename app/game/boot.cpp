// Booting the loaded game: the program patches the settings ask for, the program dudodiiled
// again when they changed it, the board reset, the game's coin setting made to agree with the
// way of playing (FREE PLAY in the PC way, the game's own in the arcade way), and in the PC way
// the start-up frames run unseen so that the window opens on a game that already runs.
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_timer.h>

#include <cstdio>
#include <random>

#include "app/files/nvram.h"
#include "app/game/cores.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "menu/game_menu.h"
#include "net/host_settings.h"

namespace {

constexpr int settings_wait_frames = 300;
constexpr uint8_t free_play = 27;  // the coin setting byte for FREE PLAY; 1 to 26 are coin settings
constexpr uint8_t boot_state_seen = 16;
constexpr uint64_t frames_after_boot_state = 13;

bool is_coin_setting(int value) { return value >= 1 && value <= free_play; }

// The game's three settings bytes in backup RAM, where the descriptor says they are.
struct CoinBytes {
    std::vector<uint8_t>& backup;
    const tk::GameDesc& desc;

    bool fit() const {
        return desc.coin_setting_at != 0 && desc.coin_setting_at < backup.size() &&
               desc.coin_setting_copy_at < backup.size() && desc.free_play_flag_at < backup.size();
    }
    int coin() const { return fit() ? backup[desc.coin_setting_at] : -1; }
    // The coin setting byte when it holds one, else -1.
    int setting() const { return is_coin_setting(coin()) ? coin() : -1; }
};

double seconds_since(uint64_t start_ns) { return double(SDL_GetTicksNS() - start_ns) / 1e9; }

}  // namespace

// Also when the program is the same but code that only computed branches reach has run on the
// interpreter since the last compilation: compiling takes it in.
void Game::dudodiile_if_changed() {
    std::vector<uint32_t> image = board.code_image();
    size_t found = rec.targets_to_compile();
    if (image == code_image && found == 0) return;
    bool changed = image != code_image;
    ppcrec::Stats stats;
    // Only a compilation that succeeded replaces the image: after a failure the next boot
    // finds the program changed still and tries again.
    if (!rec.compile(board.cpu, image, board.desc->entries, board.desc->entry_count, &stats)) {
        std::fputs(changed ? "couldn't dudodiile the changed program: the interpreter runs it\n"
                           : "couldn't dudodiile again: the interpreter runs the program\n",
                   stderr);
        return;
    }
    code_image = std::move(image);
    if (changed)
        std::fprintf(stderr, "dudodiiled again (the program changed): %zu instructions in %.0f ms\n",
                     size_t(stats.instructions), stats.milliseconds);
    else
        std::fprintf(stderr, "dudodiiled again with %zu entries found at run time: %zu instructions in %.0f ms\n",
                     found, size_t(stats.instructions), stats.milliseconds);
}

void Game::boot(BootState& state) {
    if (game_thread.joinable()) wait_idle();
    board.debug_mode = false;
    const tk::GameDesc& desc = *board.desc;

    if (state.pc_way) {
        if (board.patch_free_play() != 2) std::fputs("not the data known: the FREE PLAY notices stay\n", stderr);
    } else {
        board.unpatch_free_play();
    }

    if (state.settings.cheat_ostrel != 0 && desc.patch_table != nullptr && !state.online_board) {
        if (board.apply_patches(true, true, false) == 0)
            std::fputs("not the program known: no Ostrel on the select\n", stderr);
        rom_picture_mode.exchange(board.patches.empty() ? 0 : 3);
    } else {
        board.apply_patches(false, false, false);
        rom_picture_mode.exchange(0);
    }

    if (dudodiiled) dudodiile_if_changed();

    reset_sound_and_pictures();
    board.reset_memories();

    // The game writes its settings into backup RAM during its first frames.
    CoinBytes bytes{board.backup, desc};
    for (int frame = 0; frame < settings_wait_frames && bytes.setting() < 0; ++frame) board.run_frame();

    const int c = bytes.setting();
    if (c >= 0) {
        int32_t& a = state.settings.arcade_coins;
        auto remember = [&](int32_t value) {
            if (value == a) return;
            a = value;
            state.settings_changed = true;
        };
        if (state.pc_way) {
            remember(c != free_play ? c : (a == -2 ? -1 : a));
            board.backup[desc.coin_setting_at] = free_play;
            board.backup[desc.free_play_flag_at] = 1;
            if (bytes.coin() != free_play || board.backup[desc.free_play_flag_at] != 1)
                std::fprintf(stderr, "the PC way: couldn't set FREE PLAY in the game's settings (coin setting %d)\n",
                             bytes.setting());
        } else if (c == free_play && a >= 0) {
            if (is_coin_setting(a)) {
                board.backup[desc.coin_setting_at] = uint8_t(a);
                if (a == free_play) {
                    board.backup[desc.free_play_flag_at] = 1;
                } else {
                    board.backup[desc.coin_setting_copy_at] = uint8_t(a);
                    board.backup[desc.free_play_flag_at] = 0;
                }
                remember(-1);
            } else {
                a = -1;
                state.settings_changed = true;
            }
        } else if (a != -1) {
            a = -1;
            state.settings_changed = true;
        }
        // The game starts over with its changed settings.
        reset_sound_and_pictures();
        board.reset_memories();
    }

    state.boot_frames = 0;
    if (!state.pc_way || state.show_boot || state.script_loaded) return;

    const uint64_t started = SDL_GetTicksNS();
    lines_on = false;
    uint64_t target = uint64_t(desc.boot_frames > 0 ? desc.boot_frames : 0);
    if (desc.boot_watch_at != 0) target *= 2;
    bool seen = false;
    while (state.boot_frames < target) {
        run_frame_timed();
        finish_frame(false, false);
        count_frame_core();
        frame_samples.clear();
        ++state.boot_frames;
        uint8_t boot_state = 0;
        if (desc.boot_watch_at != 0 && !seen && desc.boot_watch_at < board.ram.size()) {
            boot_state = board.ram[desc.boot_watch_at ^ 3];
            if (boot_state == boot_state_seen) {
                seen = true;
                target = state.boot_frames - 1 + frames_after_boot_state;
            }
        }
    }
    lines_on = true;

    std::random_device random;
    qz3net::set_versus_count(board, qz3net::random_versus_count());
    qz3net::set_game_seed(board, int(uint32_t(random())));
    std::fprintf(stderr, "boot: %llu frames in %.2f s, unseen\n", static_cast<unsigned long long>(state.boot_frames),
                 seconds_since(started));
}

void Game::dudodiile_changed() {
    main_label.exchange("a match's start: dudodiiling");
    if (dudodiiled) dudodiile_if_changed();
    main_label.exchange("a match's start: its boot");
}

void restart_game(Game& game, BootState& state, const RestartSteps& steps) {
    if (state.online_board) {
        std::fputs("(no restart: an online match's board)\n", stderr);
        return;
    }
    if (steps.clear_pending) steps.clear_pending();
    if (steps.menus) steps.menus->close();
    if (steps.renderer) {
        SDL_SetRenderDrawColor(steps.renderer, 0, 0, 0, 255);
        SDL_RenderClear(steps.renderer);
        SDL_RenderPresent(steps.renderer);
    }
    if (game.game_thread_started()) game.wait_idle();
    if (steps.nvram) steps.nvram->save_nvram(false);
    game.boot(state);
    if (steps.reset_loop) steps.reset_loop();
    std::fputs("the game restarted\n", stderr);
}
