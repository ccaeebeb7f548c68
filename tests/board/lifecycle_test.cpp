// Construction, load, the two resets and the code image.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/board/board_harness.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

TEST(Lifecycle, a_new_board_is_empty_and_does_not_run) {
    tk::Tarsus board;
    EXPECT_FALSE(board.loaded());
    EXPECT_EQ(board.change_stamp, 1u);
    EXPECT_EQ(board.rtc_time, -1);
    EXPECT_EQ(board.rom_bank, 0xFF);
    EXPECT_EQ(board.irq.cpu, nullptr);
    EXPECT_EQ(board.eeprom.contents[0], 0xFFFF);
    EXPECT_EQ(board.eeprom.contents[63], 0xFFFF);
    EXPECT_EQ(board.jtag.taps[6].shift, 0x116C6057u);
    EXPECT_EQ(board.cpu.store_watch, ppc::address_off);
    board.run_frame();
    EXPECT_EQ(board.frame_count, 0u);
}

TEST(Lifecycle, load_refuses_a_set_that_is_not_whole) {
    struct Row {
        const char* what;
        void (*damage)(tk::RomSet&);
        const char* message;
    };
    const Row rows[] = {
        {"not ok",
         [](tk::RomSet& s) {
             s.ok = false;
             s.message = "This isn't a complete set.";
         },
         "This isn't a complete set."},
        {"a short video ROM", [](tk::RomSet& s) { s.video_rom.resize(16); },
         "The ROM set's memories do not have the board's sizes."},
        {"no samples", [](tk::RomSet& s) { s.samples.clear(); },
         "The ROM set's memories do not have the board's sizes."},
    };
    for (const Row& row : rows) {
        tk::Tarsus board;
        tk::RomSet set = qz3test::zeroed_rom_set();
        row.damage(set);
        std::string message;
        EXPECT_FALSE(board.load(std::move(set), message)) << row.what;
        EXPECT_EQ(message, row.message) << row.what;
        EXPECT_FALSE(board.loaded()) << row.what;
        EXPECT_TRUE(board.fixed_rom.empty()) << row.what;
    }
}

TEST(Lifecycle, load_sizes_the_memories_and_wires_the_processor) {
    tk::Tarsus board;
    tk::RomSet set = qz3test::zeroed_rom_set();
    const uint8_t vrom_bytes[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(set.video_rom.data() + 8, vrom_bytes, 4);
    std::string message;
    ASSERT_TRUE(board.load(std::move(set), message)) << message;
    EXPECT_EQ(board.ram.size(), 0x800000u);
    EXPECT_EQ(board.backup.size(), 0x20000u);
    EXPECT_EQ(board.security.size(), 0x20000u);
    EXPECT_EQ(board.tile_ram.size(), 0x120000u);
    EXPECT_EQ(board.culling_ram.size() * 4, 0x440000u);
    EXPECT_EQ(board.culling_ram_high.size() * 4, 0x140000u);
    EXPECT_EQ(board.polygon_ram.size() * 4, 0x400000u);
    EXPECT_EQ(board.texture_ram.size(), 2048u * 2048);
    EXPECT_EQ(board.vrom.size(), 0x1000000u);
    EXPECT_EQ(board.vrom[2], 0x12345678u) << "video ROM bytes read as little-endian words";
    EXPECT_GE(board.texture_fifo.capacity(), 0x40000u);
    EXPECT_EQ(board.cpu.bus, &board);
    EXPECT_EQ(board.cpu.ram, board.ram.data());
    EXPECT_EQ(board.cpu.fixed_rom, board.fixed_rom.data());
    EXPECT_EQ(board.cpu.pvr, 0x71202u);
    EXPECT_EQ(board.cpu.hid1, 0xF0000000u);
    EXPECT_EQ(board.cpu.tb_divider, 4);
    EXPECT_EQ(board.irq.cpu, &board.cpu);
    EXPECT_EQ(board.bank_window, board.banked_rom.data());
    EXPECT_EQ(board.load_count, 1u);
    EXPECT_EQ(board.regions[tk::region_polygon_ram].data, reinterpret_cast<uint8_t*>(board.polygon_ram.data()));
    EXPECT_EQ(board.regions[tk::region_polygon_ram].length, 0x400000u);
    EXPECT_EQ(board.regions[tk::region_culling_ram].stamps.size(), 0x440u);
}

TEST(Lifecycle, after_reset_the_first_frame_starts_in_rom_without_a_prologue) {
    auto board = make_board();
    board->cpu.gpr[3] = 0x1234;
    board->cpu.error = 1;
    board->reset();
    EXPECT_EQ(board->cpu.gpr[3], 0u);
    EXPECT_EQ(board->cpu.error, 0);
    EXPECT_EQ(board->cpu.msr, 0x40u);
    EXPECT_EQ(board->cpu.pvr, 0x71202u) << "kept";
    EXPECT_EQ(board->cpu.bus, board.get());
    board->run_frame();
    EXPECT_EQ(board->cpu.error, 0) << board->cpu.error_text;
    EXPECT_EQ(board->cpu.next_pc, ppc::reset_address) << "spinning on the reset address";
    EXPECT_EQ(board->cpu.total_cycles, 384u * 2706);
    EXPECT_EQ(board->irq.pending, tk::irq_vblank);
}

TEST(Lifecycle, reset_keeps_the_nvram_and_clears_the_rest) {
    auto board = make_board();
    board->write32(0xF00C0000, 0x12345678);  // backup RAM
    board->eeprom.contents[3] = 0xBEEF;
    board->write32(0xF0180000, 0x0BADF00D);  // security RAM
    board->write32(0x1000, 1);
    board->write32(0xF1000000, 1);
    board->inputs[5] = 1;
    board->write8(0xF0080000, 0x42);
    board->debug_mode = true;
    board->rtc_time = 1234;
    board->scsi.pci_base = 0xC0;
    board->run_frame();
    board->reset();
    EXPECT_EQ(board->read32(0xF00C0000), 0x12345678u);
    EXPECT_EQ(board->eeprom.contents[3], 0xBEEF);
    EXPECT_EQ(board->read32(0xF0180000), 0u);
    EXPECT_EQ(board->read32(0x1000), 0u);
    EXPECT_EQ(board->read32(0xF1000000), 0u);
    EXPECT_EQ(board->inputs[5], 0);
    EXPECT_TRUE(board->sound_queue.empty());
    EXPECT_TRUE(board->debug_mode) << "the host's";
    EXPECT_EQ(board->rtc_time, 1234) << "the host's";
    EXPECT_EQ(board->scsi.pci_base, 0) << "the full reset clears it";
    EXPECT_EQ(board->scsi.regs[0x46], 0x60) << "then the register reset values";
    EXPECT_EQ(board->frame_count, 0u);
    EXPECT_FALSE(board->frame_done);
    EXPECT_EQ(board->uploads, (std::vector<tk::TextureUpload>{{0, 0, 2048, 2048}})) << "everything counts as changed";
}

TEST(Lifecycle, memory_reset_twice_differs_only_in_the_counts) {
    auto board = make_board();
    board->write32(0xF1000000, 7);
    board->scsi.pci_base = 0xC0;
    board->reset_memories();
    uint32_t loads = board->load_count;
    int uploads = board->upload_count;
    tk::Eeprom93C46 eeprom = board->eeprom;
    tk::JtagChain jtag = board->jtag;
    tk::Scsi53C810 scsi = board->scsi;
    tk::IrqController irq = board->irq;
    ppc::Cpu cpu = board->cpu;
    board->reset_memories();
    EXPECT_EQ(board->load_count, loads + 1);
    EXPECT_EQ(board->upload_count, uploads + 1);
    EXPECT_EQ(board->eeprom, eeprom);
    EXPECT_EQ(board->jtag, jtag);
    EXPECT_EQ(board->scsi, scsi);
    EXPECT_EQ(board->irq, irq);
    EXPECT_TRUE(board->cpu == cpu);
    EXPECT_EQ(board->scsi.pci_base, 0xC0) << "the memory reset leaves the base";
    EXPECT_EQ(board->read32(0xF1000000), 0u);
}

TEST(Lifecycle, code_image_copies_whole_words_inside_the_rom) {
    auto board = make_board();
    std::vector<uint32_t> image = board->code_image();
    ASSERT_EQ(image.size(), 0x28000u);
    EXPECT_EQ(image[0], fixed_rom_word(0x710000));
    EXPECT_EQ(image[0x27FFF], fixed_rom_word(0x710000 + 4 * 0x27FFF));

    struct Row {
        const char* what;
        uint32_t offset, length;
        size_t words;
    };
    // An empty image copies nothing: its vector has no storage to copy into.
    const Row rows[] = {
        {"cut at the ROM's end", 0x7FFFF0, 0x103, 4}, {"no length", 0x710000, 0, 0},
        {"shorter than a word", 0x710000, 3, 0},      {"less than a word left in the ROM", 0x7FFFFE, 0x100, 0},
        {"starts past the ROM", 0x800000, 0x100, 0},
    };
    for (const Row& row : rows) {
        tk::GameDesc desc = blank_game;
        desc.code_offset = row.offset;
        desc.code_length = row.length;
        board->desc = &desc;
        EXPECT_EQ(board->code_image().size(), row.words) << row.what;
    }
    board->desc = nullptr;
    EXPECT_TRUE(board->code_image().empty());
}

}  // namespace
}  // namespace boardtest
