#include "tests/app/host_rig.h"

#include <cstring>

#include "tests/board/mini_game/mini_game.h"

namespace apptest {

namespace {

constexpr uint32_t byte_count_at = 0x1000;
constexpr uint32_t byte_log_at = 0x1100;

}  // namespace

HostRig::HostRig() {
    FakeVideo video = fake_video();
    tiles = video.tiles;
    game = std::make_unique<Game>(std::move(video.side));
}

HostRig::HostRig(std::unique_ptr<TileSide> side) : game(std::make_unique<Game>(std::move(side))) {}

bool HostRig::load_mini_game(const std::filesystem::path& folder, bool interpreting, std::string& error,
                             const tk::GameDesc& variant) {
    const std::filesystem::path zip = folder / (std::string(variant.id) + ".zip");
    if (!qz3test::write_game_zip(zip, variant, qz3test::ZipBuilder::Method::deflated, "", error)) return false;
    game->board.desc = &variant;
    return game->load(zip.string(), error, interpreting);
}

void HostRig::reset_board() {
    game->reset_sound_and_pictures();
    game->board.reset();
}

uint16_t driver_byte_count(const snd::SoundBoard& sound) { return sound.ram[0][byte_count_at / 2]; }

uint8_t driver_logged_byte(const snd::SoundBoard& sound, uint32_t index) {
    const uint32_t address = byte_log_at + (index & 0xFF);
    const uint16_t word = sound.ram[0][address / 2];
    return uint8_t((address & 1) ? word : word >> 8);
}

uint32_t ram_word(const tk::Tarsus& board, uint32_t address) {
    uint32_t word;
    std::memcpy(&word, board.ram.data() + address, sizeof word);
    return word;
}

}  // namespace apptest
