#include "tests/net/netplay_game/netplay_game.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "tests/board/mini_game/mini_game.h"
#include "tests/support/crc_forge.h"
#include "tests/support/files.h"

namespace qz3test {
namespace {

constexpr tk::RomFile netplay_game_roms[] = {
    {netplay_game_program_file, netplay_game_program_crc, 0, 0x100000, 4, 4, false},
    {mini_game_textures_file, mini_game_textures_crc, 2, 0, 4, 4, false},
};

// The mini game's descriptor with its own files and the two words a match is seeded with.
tk::GameDesc make_desc() {
    tk::GameDesc desc = mini_game;
    desc.id = "mini-net";
    desc.title = "Netplay Game (test program)";
    desc.short_title = "Netplay Game";
    desc.roms = netplay_game_roms;
    desc.rom_count = std::size(netplay_game_roms);
    desc.versus_count_at = netplay_ram::versus_count;
    desc.seed_at = netplay_ram::seed;
    desc.nvram_folder = "mini-net";
    return desc;
}

}  // namespace

const tk::GameDesc netplay_game = make_desc();

const tk::GameDesc* const* netplay_game_list() {
    static const tk::GameDesc* const games[] = {&netplay_game, nullptr};
    return games;
}

bool make_netplay_game_set(tk::RomSet& set, std::string& error) {
    std::vector<uint8_t> program;
    if (!make_mini_game_set(set, error) || !read_file(fixture_path(netplay_game_program_file), program, error))
        return false;
    // Region 0 is the last 2 MB of the fixed ROM; host-order words, guest byte A at A XOR 3.
    const uint32_t program_at = 0x600000 + netplay_game_roms[0].offset;
    if (program.size() > tk::fixed_rom_size - program_at) {
        error = "the netplay game's program is larger than its region";
        return false;
    }
    for (size_t i = 0; i < program.size(); ++i) set.fixed_rom[(program_at + i) ^ 3] = program[i];
    return true;
}

bool load_netplay_game(tk::Tarsus& board, std::string& error) {
    tk::RomSet set;
    if (!make_netplay_game_set(set, error)) return false;
    board.desc = &netplay_game;
    if (!board.load(std::move(set), error)) return false;
    board.reset();
    return true;
}

bool write_netplay_game_zip(const std::filesystem::path& path, std::string& error) {
    ZipBuilder zip;
    for (const tk::RomFile& rom : netplay_game_roms) {
        std::vector<uint8_t> data;
        if (!read_file(fixture_path(rom.name), data, error)) return false;
        force_crc32(data, rom.crc);
        zip.add(std::string("mini-net/") + rom.name, std::move(data), ZipBuilder::Method::deflated);
    }
    return zip.write(path, error);
}

uint32_t ram_word(const tk::Tarsus& board, uint32_t address) {
    uint32_t word = 0;
    if (uint64_t(address) + 4 <= board.ram.size()) std::memcpy(&word, board.ram.data() + address, 4);
    return word;
}

}  // namespace qz3test
