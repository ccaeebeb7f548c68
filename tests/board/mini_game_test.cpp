// The mini game on the board: it boots from ROM, counts every vertical blank, and its frames
// reach the devices, the display lists and texture RAM as the program means them to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/board/board_harness.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

namespace ram = qz3test::mini_ram;

std::unique_ptr<tk::Tarsus> mini_board() {
    auto board = std::make_unique<tk::Tarsus>();
    std::string error;
    EXPECT_TRUE(qz3test::load_mini_game(*board, error)) << error;
    board->rtc_time = 0;
    return board;
}

uint16_t texel(const tk::Tarsus& board, uint32_t row, uint32_t column) {
    return board.texture_ram[row * 2048 + column];
}

uint32_t tile_word(const tk::Tarsus& board, uint32_t index) {
    const uint8_t* p = board.tile_ram.data() + 4 * index;
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST(MiniGame, boots_and_counts_every_vertical_blank) {
    auto board = mini_board();
    ASSERT_TRUE(board->loaded());
    for (int frame = 1; frame <= 130; ++frame) {
        board->run_frame();
        ASSERT_EQ(board->cpu.error, 0) << board->cpu.error_text;
        ASSERT_EQ(ram32(*board, ram::vblank_count), board->frame_count) << "frame " << frame;
        ASSERT_EQ(ram32(*board, ram::frames_worked), board->frame_count) << "frame " << frame;
        ASSERT_EQ(ram32(*board, ram::scsi_interrupts), board->frame_count) << "frame " << frame;
    }
    std::vector<uint32_t> image = board->code_image();
    ASSERT_EQ(image.size(), 0x1000u);
    EXPECT_EQ(std::memcmp(board->ram.data(), image.data(), 0x4000), 0) << "the boot copied the code image to RAM 0";
    EXPECT_EQ(board->cpu.msr & 0x8040, 0x8000u) << "vectors in RAM, interrupts on";
}

TEST(MiniGame, frames_reach_the_devices_and_memories) {
    auto board = mini_board();
    for (int frame = 0; frame < 130; ++frame) board->run_frame();
    ASSERT_EQ(board->cpu.error, 0) << board->cpu.error_text;

    EXPECT_EQ(ram32(*board, ram::dma_interrupts), 16u) << "every eighth frame";
    EXPECT_EQ(ram32(*board, ram::dma_copy), 128u) << "the counters as the last DMA copied them";
    EXPECT_EQ(ram32(*board, ram::scsi_copy), ram32(*board, ram::vblank_count)) << "the SCRIPTS copy of this frame";
    EXPECT_EQ(ram32(*board, ram::scsi_copy + 4), ram32(*board, ram::scsi_interrupts) - 1);
    EXPECT_EQ(ram32(*board, ram::eeprom_word0), 0xFFFFu) << "an erased part";
    EXPECT_EQ(ram32(*board, ram::eeprom_updates), 2u);
    EXPECT_EQ(ram32(*board, ram::eeprom_word2), 128u);
    EXPECT_EQ(board->eeprom.contents[2], 128);
    EXPECT_EQ(ram32(*board, ram::packets_sent), 8u);

    // Frame 129's words: tile RAM in guest order, the display lists swapped; the polygon and
    // culling (high) writes came after the toggle line and were applied at frame 130's start.
    EXPECT_EQ(tile_word(*board, 129), 129u);
    EXPECT_EQ(board->culling_ram[129], __builtin_bswap32(129));
    EXPECT_EQ(board->culling_ram_high[129], __builtin_bswap32(129));
    EXPECT_EQ(board->polygon_ram[129], __builtin_bswap32(129));
    EXPECT_EQ(board->toggle_line, qz3test::mini_game_toggle_line);

    // Textures: the FIFO packet of frame 8 at (0, 32), of frame 24 at (32, 32); the video ROM's
    // mip-mapped packet at (0, 512) and its 8-bit packet in the low lane at (1280, 128).
    EXPECT_EQ(texel(*board, 32, 0), 0x0800);
    EXPECT_EQ(texel(*board, 32, 1), 0x0000);
    EXPECT_EQ(texel(*board, 32, 32), 0x1800);
    EXPECT_EQ(texel(*board, 512, 0), 0x1025);
    EXPECT_EQ(texel(*board, 512, 1), 0x1000);
    EXPECT_EQ(texel(*board, 128, 1280), 21);
    EXPECT_EQ(texel(*board, 128, 1281), 14);
    EXPECT_GT(board->uploads.size(), 8u);
}

TEST(MiniGame, two_boards_run_the_same_frames) {
    auto first = mini_board();
    auto second = mini_board();
    for (int frame = 0; frame < 40; ++frame) {
        first->run_frame();
        second->run_frame();
        ASSERT_EQ(first->ram, second->ram) << "frame " << frame;
    }
    EXPECT_EQ(first->texture_ram, second->texture_ram);
    EXPECT_EQ(first->tile_ram, second->tile_ram);
    EXPECT_TRUE(first->cpu.total_cycles == second->cpu.total_cycles);
}

TEST(MiniGame, debug_mode_reaches_the_games_debug_word) {
    auto board = mini_board();
    board->run_frame();
    board->debug_mode = true;
    board->run_frame();
    EXPECT_EQ(ram32(*board, ram::debug_word), 0x200000u);
}

}  // namespace
}  // namespace boardtest
