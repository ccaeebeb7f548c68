#include "tests/sound/sound_board_rig.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace boardtest {

void put_rom_word(std::vector<uint8_t>& rom, uint32_t offset, uint16_t word) {
    if (rom.size() < offset + 2) rom.resize(offset + 2);
    rom[offset] = uint8_t(word);
    rom[offset + 1] = uint8_t(word >> 8);
}

void BoardRig::boot(const char* fixture) {
    std::string error;
    ASSERT_TRUE(qz3test::read_file(qz3test::fixture_path(fixture), program, error)) << error;
    boot();
}

void BoardRig::boot() {
    board.set_roms(&program, &samples);
    board.reset();
}

uint32_t BoardRig::vector(int number) const {
    auto rom_word = [this](uint32_t offset) -> uint32_t {
        return offset + 1 < program.size() ? uint32_t(program[offset + 1] << 8 | program[offset]) : 0;
    };
    const uint32_t offset = 4 * uint32_t(number);
    return rom_word(offset) << 16 | rom_word(offset + 2);
}

void BoardRig::copy_vectors() {
    for (int n = 2; n < 64; ++n) {
        const uint32_t v = vector(n);
        board.ram[0][2 * n] = uint16_t(v >> 16);
        board.ram[0][2 * n + 1] = uint16_t(v);
    }
}

void BoardRig::play(uint32_t base, int slot, const klangtest::Voice& voice) {
    klangtest::write_voice([this, base](uint32_t address, uint16_t value) { write(base + address, value); }, slot,
                           voice);
    write(base + klangtest::slot_reg(slot, 0x00), uint16_t(voice.word0() | 0x1800));
}

std::vector<int16_t> BoardRig::run_frames(int count) {
    std::vector<int16_t> samples_out;
    for (int i = 0; i < count; ++i) board.run(frame_seconds, samples_out);
    return samples_out;
}

std::vector<double> left_of(const std::vector<int16_t>& stereo) {
    std::vector<double> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i] / 32768.0;
    return left;
}

}  // namespace boardtest
