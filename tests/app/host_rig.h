// A headless host for tests, benchmarks and host-run: a `Game` with the fake tile side, and
// the mini game's sound variant (the mini game sending one sound command a frame, the tests'
// sound driver as its sound program) loaded from a zip written for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game/game.h"
#include "tests/app/fake_video.h"
#include "tests/board/mini_game/mini_game.h"

namespace apptest {

struct HostRig {
    HostRig();
    // A host with another tile side (the real one); `tiles` is then null.
    explicit HostRig(std::unique_ptr<TileSide> side);

    // Writes the sound variant's zip (or another variant's) into `folder` and loads it.
    bool load_mini_game(const std::filesystem::path& folder, bool interpreting, std::string& error,
                        const tk::GameDesc& variant = qz3test::mini_game_sound);
    // The board reset as a boot leaves it, without the boot's frames.
    void reset_board();

    FakeTiles* tiles = nullptr;
    std::unique_ptr<Game> game;
};

// What the sound driver keeps in chip 0's RAM: the bytes it was sent and its byte log.
uint16_t driver_byte_count(const snd::SoundBoard& sound);
uint8_t driver_logged_byte(const snd::SoundBoard& sound, uint32_t index);  // a ring of 256

// A 32-bit word of the board's main RAM at a guest address.
uint32_t ram_word(const tk::Tarsus& board, uint32_t address);

}  // namespace apptest
