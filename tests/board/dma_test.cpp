// The 3D chipset's DMA engine and identification register.
#include <gtest/gtest.h>

#include "tests/board/board_harness.h"

namespace boardtest {
namespace {

constexpr uint32_t dma = 0xC2000000;

// The DMA registers take little-endian words.
void dma_register(tk::Tarsus& board, uint32_t offset, uint32_t value) {
    board.write32(dma + offset, __builtin_bswap32(value));
}

TEST(Dma, copies_words_through_the_bus) {
    struct Row {
        const char* what;
        uint8_t control;
        uint32_t destination;
        uint32_t expected_first;  // what the destination's first word reads
    };
    const Row rows[] = {
        {"RAM to RAM", 0x00, 0x3000, 0x11223344},
        {"RAM to RAM swapped", 0x80, 0x3000, 0x44332211},
        {"RAM to tile RAM", 0x00, 0xF1000000, 0x11223344},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        for (uint32_t i = 0; i < 4; ++i) set_ram32(*board, 0x2000 + 4 * i, 0x11223344 + i);
        board->write8(dma + 0x0E, row.control);
        dma_register(*board, 0x00, 0x2000);
        dma_register(*board, 0x04, row.destination);
        dma_register(*board, 0x08, 4);
        EXPECT_EQ(board->read32(row.destination), row.expected_first) << row.what;
        EXPECT_EQ(board->read32(row.destination + 12) & 0xFF, row.control & 0x80 ? 0x11u : 0x47u) << row.what;
        EXPECT_EQ(board->dma.len, 0u) << row.what;
        EXPECT_EQ(board->dma.src, 0x2010u) << row.what;
        EXPECT_EQ(board->dma.dst, row.destination + 16) << row.what;
        EXPECT_EQ(board->irq.pending, 0u) << row.what << ": control bit 0 clear";
    }
}

TEST(Dma, the_end_interrupt_and_its_acknowledge) {
    auto board = make_board();
    set_ram32(*board, 0x3000, 0x55555555);
    board->write8(dma + 0x0E, 0x01);
    dma_register(*board, 0x00, 0x2000);
    dma_register(*board, 0x04, 0x3000);
    dma_register(*board, 0x08, 0);
    EXPECT_EQ(ram32(*board, 0x3000), 0x55555555u) << "length 0 copies nothing";
    EXPECT_EQ(board->read8(dma + 0x0C), 1) << "but ends with the interrupt";
    EXPECT_EQ(board->irq.pending, tk::irq_device);
    board->write8(dma + 0x0D, 0x00);
    EXPECT_EQ(board->irq.pending, tk::irq_device) << "bit 0 clear: no acknowledge";
    board->write8(dma + 0x0D, 0x01);
    EXPECT_EQ(board->dma.status, 0);
    EXPECT_EQ(board->irq.pending, 0u);
    EXPECT_EQ(board->read8(dma + 0x0E), 0x01);
}

TEST(Dma, a_copy_onto_its_own_start_register_is_dropped) {
    auto board = make_board();
    set_ram32(*board, 0x2000, __builtin_bswap32(100));
    dma_register(*board, 0x00, 0x2000);
    dma_register(*board, 0x04, dma + 0x08);
    dma_register(*board, 0x08, 1);
    EXPECT_FALSE(board->dma.busy);
    EXPECT_EQ(board->dma.len, 0u) << "the inner start of 100 words never ran";
    EXPECT_EQ(board->dma.src, 0x2004u);
}

TEST(Dma, a_copy_stops_after_0x400000_words) {
    auto board = make_board();
    dma_register(*board, 0x00, 0);
    dma_register(*board, 0x04, 0x400000);
    dma_register(*board, 0x08, 0x500000);
    EXPECT_EQ(board->dma.len, 0x100000u);
    EXPECT_EQ(board->dma.src, 0x1000000u);
}

TEST(Dma, identification_register) {
    struct Row {
        const char* what;
        bool status;
        uint32_t command;  // little-endian as the chipset reads it
        uint32_t id;       // as the CPU reads it back
    };
    const Row rows[] = {
        {"bit 29: the chipset's id", false, 0x20000000, 0xDB11C316},
        {"bit 31, n = 0, status clear", false, 0x80000000, 0xFFFFFFFD},
        {"bit 31, n = 0, status set", true, 0x80000000, 0xFFFFFFFF},
        {"bit 31, n = 25", false, 0x80000019, 0},
        {"bit 31, n = 32", false, 0x80000020, 0},
        {"bit 31, n = 5", false, 0x80000005, 0xFFFFFFFF},
        {"neither bit leaves it", false, 0x00000005, 0},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        board->chip3d.status = row.status;
        dma_register(*board, 0x10, row.command);
        EXPECT_EQ(board->read32(dma + 0x14), row.id) << row.what;
    }
    auto board = make_board();
    dma_register(*board, 0x14, 0);
    EXPECT_EQ(board->dma.id, 0xFFFFFFFFu) << "writing the register resets it";
}

}  // namespace
}  // namespace boardtest
