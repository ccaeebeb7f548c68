// Extra stages for the stage report's tests, and line 0's backdrop check.
#pragma once

#include <cstdint>

#include "tests/video/scrolling_world.h"

namespace worldtest {

// Stage `stage`'s table entry points at `desc`; a descriptor in ROM gets the size words.
inline void add_stage(ScrollingWorld& world, int stage, uint32_t desc, int width, int height) {
    tk::Tarsus& board = world.board();
    auto poke16 = [&](uint32_t a, uint16_t v) {
        std::vector<uint8_t>& memory = a >= 0xFF800000u ? board.fixed_rom : board.ram;
        memory[(a & 0x7FFFFF) ^ 3] = uint8_t(v >> 8);
        memory[((a & 0x7FFFFF) + 1) ^ 3] = uint8_t(v);
    };
    const uint32_t entry = board.desc->stage_table_at + 4 * uint32_t(stage);
    poke16(entry, uint16_t(desc >> 16));
    poke16(entry + 2, uint16_t(desc));
    if (desc >= 0xFF800000u) {
        poke16(desc + 4, uint16_t(width));
        poke16(desc + 6, uint16_t(height));
    }
}

inline void check_line_0(video::TileGen& gen, const tk::Tarsus& board) {
    const video::LineRegs regs = video::LineRegs::of(board);
    gen.begin_frame();
    gen.render_line(board, 0, &regs);
}

}  // namespace worldtest
