// The host's set-up, loading a game and the teardown.
#include <cstdio>
#include <cstdlib>

#include "app/game/game.h"
#include "board/games.h"

Game::Game(std::unique_ptr<TileSide> tile_side) : tiles(std::move(tile_side)) {
    board.desc = &tk::qz3_game;
    tiles->attach(board);
    layers.back.assign(size_t(layer_width) * layer_height, 0);
    layers.front.assign(size_t(layer_width) * layer_height, 0);
    layers.wide.assign(size_t(wide_width) * wide_height, 0);
    sky_shift.data_before.assign(tile_frame_data_size, 0);
    frame_pictures.back.assign(layers.back.size(), 0);
    frame_pictures.front.assign(layers.front.size(), 0);
    frame_pictures.wide.assign(layers.wide.size(), 0);
    test_frame_time = parse_test_frame_time(std::getenv("QZ3_TEST_FRAME_MS"));
}

Game::~Game() {
    if (game_thread.joinable()) {
        wait_idle();
        {
            std::lock_guard<std::mutex> lock(game_mutex);
            quit = true;
        }
        game_cv.notify_all();
        game_thread.join();
    }
    if (sound_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(sound_mutex);
            sound_quit = true;
        }
        sound_cv.notify_all();
        sound_thread.join();
    }
}

bool Game::load(const std::string& rom_set, std::string& error, bool interpreting) {
    // An earlier chime task reads the sound ROMs that a new load replaces.
    if (chime.task.valid()) chime.task.wait();
    if (!board.load(rom_set, error)) return false;

    if (!interpreting) {
        code_image = board.code_image();
        ppcrec::Stats stats;
        dudodiiled = rec.compile(board.cpu, code_image, board.desc->entries, board.desc->entry_count, &stats);
        if (dudodiiled) {
            board.cpu.rec = &rec;
            std::fputs(ppcrec::stats_line(stats).c_str(), stderr);
        } else {
            std::fputs(
                "couldn't dudodiile the game (no executable memory?): running it on the slower interpreter instead\n",
                stderr);
        }
    }

    sound.set_roms(&board.sound_program, &board.samples);

    // The ROM vectors stay as they are until the next load, which waits for the task first.
    const std::vector<uint8_t>* program = &board.sound_program;
    const std::vector<uint8_t>* samples = &board.samples;
    chime.task = std::async(std::launch::async, [program, samples] { return make_chime(*program, *samples); }).share();

    board.on_line = [this](int line) {
        if (lines_on) tiles->line(unsigned(line));
    };
    return true;
}
