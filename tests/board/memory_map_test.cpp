// The guest address decode: every device window by width, reads and writes, the unaligned
// splits, the peeks, the dudodiiler's notification and the page stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "cpu/ppc_memory.h"
#include "tests/board/board_harness.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

constexpr uint64_t ones8 = 0xFF, ones16 = 0xFFFF, ones32 = 0xFFFFFFFF;

uint64_t bus_read(tk::Tarsus& board, int width, uint32_t address) {
    switch (width) {
    case 8: return board.read8(address);
    case 16: return board.read16(address);
    case 32: return board.read32(address);
    default: return board.read64(address);
    }
}

void bus_write(tk::Tarsus& board, int width, uint32_t address, uint64_t value) {
    switch (width) {
    case 8: board.write8(address, uint8_t(value)); break;
    case 16: board.write16(address, uint16_t(value)); break;
    case 32: board.write32(address, uint32_t(value)); break;
    default: board.write64(address, value); break;
    }
}

// Something known in every memory the reads below look at, on a board just reset.
void prepare(tk::Tarsus& board) {
    board.reset();
    std::fill(board.backup.begin(), board.backup.end(), 0);
    board.rtc_time = 0;
    board.write32(0x100, 0x12345678);
    board.write32(0xF1000000, 0x11223344);
    board.write32(0xF00C0010, 0xCAFEF00D);
    board.write32(0xF0180020, 0x0BADBEEF);
    board.write32(0xF1180008, 0x2C010000);
    board.inputs[0] = 1;  // player 1's coin
}

std::unique_ptr<tk::Tarsus> prepared_board() {
    auto board = make_board();
    prepare(*board);
    return board;
}

struct ReadRow {
    const char* what;
    int width;
    uint32_t address;
    uint64_t expected;
};

TEST(AddressDecode, reads_by_device_and_width) {
    const ReadRow rows[] = {
        {"RAM byte 0 is the word's top byte", 8, 0x100, 0x12},
        {"RAM byte 3", 8, 0x103, 0x78},
        {"RAM half at +2", 16, 0x102, 0x5678},
        {"RAM word", 32, 0x100, 0x12345678},
        {"RAM double: the word, then the next", 64, 0x100, 0x1234567800000000},
        {"RAM word at an odd address", 32, 0x101, 0x34567800},
        {"3D status before the first toggle", 32, 0x84000000, 0xFFFFFFFD},
        {"3D status offset 20", 32, 0x84000014, 0},
        {"3D status offset 32", 32, 0x84000020, 0},
        {"3D status offset 4", 32, 0x84000004, ones32},
        {"3D status offset 36", 32, 0x84000024, ones32},
        {"3D status takes no bytes", 8, 0x84000000, ones8},
        {"53C810 register 0 at 0xC1", 8, 0xC1000000, 0xC0},
        {"53C810 register 0 at 0xF9", 8, 0xF9000000, 0xC0},
        {"53C810 register 96 reads 0", 8, 0xC1000060, 0},
        {"53C810 four registers, first high", 32, 0xC1000018, 0xFFF00100},
        {"53C810 not at 0xC0 while unmapped", 32, 0xC0000000, ones32},
        {"53C810 no bytes at 0xC0 either", 8, 0xC0000000, ones8},
        {"DMA status byte", 8, 0xC200000C, 0},
        {"DMA other bytes", 8, 0xC2000001, 0},
        {"DMA id word", 32, 0xC2000014, 0},
        {"DMA other words", 32, 0xC2000000, 0},
        {"DMA takes no halves", 16, 0xC200000C, ones16},
        {"port 4: player 1's coin pressed", 8, 0xF0040004, 0xFE},
        {"ports take no halves", 16, 0xF0040004, ones16},
        {"port 24 without debug mode", 8, 0xF0040018, 0x7F},
        {"port 52", 8, 0xF0040034, 0},
        {"an unlisted port", 8, 0xF0040038, ones8},
        {"four ports from 20", 32, 0xF0040014, 0x00FFFFFF},
        {"ports at prefix 0xFE", 8, 0xFE040004, 0xFE},
        {"sound link status", 8, 0xF0080004, 0x83},
        {"sound link status by nibble", 8, 0xF0080014, 0x83},
        {"sound link other bytes", 8, 0xF0080000, 0},
        {"sound link takes no words", 32, 0xF0080004, ones32},
        {"backup word", 32, 0xF00C0010, 0xCAFEF00D},
        {"backup half", 16, 0xF00C0012, 0xF00D},
        {"backup takes no byte reads", 8, 0xF00C0010, ones8},
        {"backup's second unit", 32, 0xF00D0010, 0},
        {"backup at prefix 0xFE", 32, 0xFE0C0010, 0xCAFEF00D},
        {"unit 0x0E is nothing", 32, 0xF00E0010, ones32},
        {"ROM bank byte", 8, 0xF0100008, 0xFF},
        {"ROM bank word", 32, 0xF0100008, ones32},
        {"JTAG data out byte", 8, 0xF0100010, 0},
        {"JTAG data out word", 32, 0xF0100010, 0x00FFFFFF},
        {"interrupt enable word", 32, 0xF0100014, 0x00FFFFFF},
        {"interrupt pending byte", 8, 0xF0100018, 0},
        {"JTAG pins read all ones", 8, 0xF010000C, ones8},
        {"clock digit 6 (day 1)", 8, 0xF0140018, 1},
        {"clock address bits 1", 8, 0xF0140019, 3},
        {"clock address bits 2", 8, 0xF014001A, 0},
        {"clock word", 32, 0xF0140018, 0x01030000},
        {"clock takes no halves", 16, 0xF0140018, ones16},
        {"clock digit 12 (Thursday)", 8, 0xF0140030, 4},
        {"security word", 32, 0xF0180020, 0x0BADBEEF},
        {"security second unit", 32, 0xF0190020, 0},
        {"security takes no bytes", 8, 0xF0180020, ones8},
        {"security takes no halves", 16, 0xF0180020, ones16},
        {"constant at 0", 32, 0xF01A0000, 0},
        {"constant at 28", 32, 0xF01A001C, 0xFFFF0000},
        {"constant elsewhere", 32, 0xF01A0004, ones32},
        {"constants take no bytes", 8, 0xF01A0000, ones8},
        {"PCI data word, bridge register 0", 32, 0xF0C00CFC, 0x57100100},
        {"PCI data half at +0", 16, 0xF0C00CFC, 0x5710},
        {"PCI data half at +2", 16, 0xF0C00CFE, 0x0100},
        {"PCI data anywhere in unit 0xC0", 32, 0xF0C00000, 0x57100100},
        {"PCI data not in unit 0xC1", 32, 0xF0C10000, ones32},
        {"PCI data takes no bytes", 8, 0xF0C00CFC, ones8},
        {"an unlisted unit", 32, 0xF0200000, ones32},
        {"tile RAM byte", 8, 0xF1000001, 0x22},
        {"tile RAM half", 16, 0xF1000000, 0x1122},
        {"tile RAM word", 32, 0xF1000000, 0x11223344},
        {"tile RAM's last word", 32, 0xF111FFFC, 0},
        {"above tile RAM", 8, 0xF1120000, ones8},
        {"tile register word", 32, 0xF1180008, 0x2C010000},
        {"tile registers take no bytes", 8, 0xF1180008, ones8},
        {"above the tile registers", 32, 0xF1180100, ones32},
        {"MPC105 direct space reads nothing", 32, 0xF8000000, ones32},
        {"fixed ROM word", 32, 0xFF800004, fixed_rom_word(4)},
        {"fixed ROM byte 1 of a word", 8, 0xFF800005, (fixed_rom_word(4) >> 16) & 0xFF},
        {"fixed ROM half", 16, 0xFF800006, fixed_rom_word(4) & 0xFFFF},
        {"the reset address", 32, 0xFFF00100, branch_to_self},
        {"bank window: the first bank", 32, 0xFF000008, banked_rom_word(8)},
        {"after RAM", 32, 0x00800000, ones32},
        {"below the 3D chipset", 8, 0x83FFFFFF, ones8},
        {"prefix 0x85", 32, 0x85000000, ones32},
        {"prefix 0xBF", 32, 0xBF000000, ones32},
        {"prefix 0xC3", 32, 0xC3000000, ones32},
        {"prefix 0xEF", 32, 0xEF000000, ones32},
        {"prefix 0xFA", 32, 0xFA000000, ones32},
    };
    auto board = prepared_board();
    for (const ReadRow& row : rows) EXPECT_EQ(bus_read(*board, row.width, row.address), row.expected) << row.what;
}

struct WriteRow {
    const char* what;
    int width;
    uint32_t address;
    uint64_t value;
    std::function<uint64_t(tk::Tarsus&)> observe;
    uint64_t expected;
};

TEST(AddressDecode, writes_by_device_and_width) {
    auto read32 = [](uint32_t address) { return [=](tk::Tarsus& b) -> uint64_t { return b.read32(address); }; };
    const WriteRow rows[] = {
        {"RAM word as a host word", 32, 0x200, 0x12345678, [](tk::Tarsus& b) { return ram32(b, 0x200); }, 0x12345678},
        {"RAM byte at 0x1001 is host byte 0x1002", 8, 0x1001, 0x12, [](tk::Tarsus& b) { return b.ram[0x1002]; }, 0x12},
        {"RAM half at 0x1002 is the host half at 0x1000", 16, 0x1002, 0xBEEF,
         [](tk::Tarsus& b) { return ram32(b, 0x1000) & 0xFFFF; }, 0xBEEF},
        {"RAM double: high word first", 64, 0x300, 0x1122334455667788, read32(0x304), 0x55667788},
        {"fixed ROM ignores writes", 32, 0xFF800000, 0xDEADBEEF, read32(0xFF800000), fixed_rom_word(0)},
        {"bank window ignores writes", 8, 0xFF000000, 0x00, read32(0xFF000000), banked_rom_word(0)},
        {"backup byte", 8, 0xF00C0001, 0xAB, [](tk::Tarsus& b) { return b.backup[1 ^ 3]; }, 0xAB},
        {"backup half", 16, 0xF00D0002, 0xABCD, read32(0xF00D0000), 0xABCD},
        {"security takes no bytes", 8, 0xF0180003, 0x55, read32(0xF0180000), 0},
        {"security takes no halves", 16, 0xF0180000, 0x55AA, read32(0xF0180000), 0},
        {"security word", 32, 0xF0190008, 0x01020304, read32(0xF0190008), 0x01020304},
        {"sound command byte", 8, 0xF0080000, 0x5A, [](tk::Tarsus& b) { return b.sound_queue.back(); }, 0x5A},
        {"sound control byte", 8, 0xF0080004, 0x25, [](tk::Tarsus& b) { return b.sound_control; }, 0x25},
        {"sound link takes no words", 32, 0xF0080000, 0x5A5A5A5A, [](tk::Tarsus& b) { return b.sound_queue.size(); },
         0},
        {"ROM bank 0xFE shows the second bank", 8, 0xF0100008, 0xFE, read32(0xFF000000), banked_rom_word(0x800000)},
        {"ROM bank 0xF0 shows the last bank", 8, 0xF0100008, 0xF0, read32(0xFF000000), banked_rom_word(0x7800000)},
        {"interrupt enable", 8, 0xF0100014, 0x42, [](tk::Tarsus& b) { return b.irq.enable; }, 0x42},
        {"unit 0x10 word: its top byte to the register", 32, 0xF0100014, 0x02FFFFFF,
         [](tk::Tarsus& b) { return b.irq.enable; }, 0x02},
        {"tile RAM word in guest order", 32, 0xF1000100, 0x11223344,
         [](tk::Tarsus& b) {
             return uint64_t(b.tile_ram[0x100]) << 24 | b.tile_ram[0x101] << 16 | b.tile_ram[0x102] << 8 |
                    b.tile_ram[0x103];
         },
         0x11223344},
        {"tile RAM half", 16, 0xF1000102, 0xAABB, read32(0xF1000100), 0x0000AABB},
        {"tile RAM byte", 8, 0xF1000103, 0xCC, [](tk::Tarsus& b) { return b.tile_ram[0x103]; }, 0xCC},
        {"above tile RAM is dropped", 32, 0xF1120000, 0x11111111, read32(0xF1120000), ones32},
        {"tile register stored swapped", 32, 0xF1180008, 0x2C010000, [](tk::Tarsus& b) { return b.tile_regs[2]; },
         0x12C},
        {"3D-chipset register swapped", 32, 0x9C000008, 0x11223344, [](tk::Tarsus& b) { return b.chip3d.regs[2]; },
         0x44332211},
        {"culling RAM word swapped", 32, 0x8C000010, 0x11223344, [](tk::Tarsus& b) { return b.culling_ram[4]; },
         0x44332211},
        {"culling RAM offsets masked", 32, 0x8CFFFFF0, 0x01000000, [](tk::Tarsus& b) { return b.culling_ram[0xFFFFC]; },
         1},
        {"culling RAM (high)", 32, 0x8E000010, 0x01000000, [](tk::Tarsus& b) { return b.culling_ram_high[4]; }, 1},
        {"polygon RAM", 32, 0x98000010, 0x01000000, [](tk::Tarsus& b) { return b.polygon_ram[4]; }, 1},
        {"texture FIFO", 32, 0x94000000, 0x11223344, [](tk::Tarsus& b) { return b.texture_fifo.back(); }, 0x44332211},
        {"MPC105 direct byte", 8, 0xF8000040, 0x99, [](tk::Tarsus& b) { return b.pci.config[0x40]; }, 0x99},
        {"MPC105 direct word, high byte first", 32, 0xF80000FC, 0x01020304,
         [](tk::Tarsus& b) { return b.pci.config[0xFC] << 24 | b.pci.config[0xFF]; }, 0x01000004},
        {"PCI data word outside 0xCF8-0xCFF is dropped", 32, 0xF0C00000, 0x01020304,
         [](tk::Tarsus& b) { return b.pci.config[0]; }, 0x57},
        {"PCI data half anywhere in unit 0xC0", 16, 0xF0C00002, 0xBEEF,
         [](tk::Tarsus& b) { return b.pci.config[2] << 8 | b.pci.config[3]; }, 0xBEEF},
        {"53C810 register through 0xF9", 8, 0xF9000039, 0x04, [](tk::Tarsus& b) { return b.scsi.dien; }, 0x04},
        {"53C810 word: four registers, first high", 32, 0xC1000038, 0x01020304,
         [](tk::Tarsus& b) { return b.scsi.dmode << 8 | b.scsi.dien; }, 0x0102},
        {"DMA control byte", 8, 0xC200000E, 0x81, [](tk::Tarsus& b) { return b.dma.control; }, 0x81},
        {"DMA source swapped", 32, 0xC2000000, 0x00001000, [](tk::Tarsus& b) { return b.dma.src; }, 0x00100000},
        {"port 16 reads back", 8, 0xF0040010, 0x5A, [](tk::Tarsus& b) { return b.read8(0xF0040010); }, 0x5A},
        {"four port writes, the first high", 32, 0xF0040010, 0x11223344,
         [](tk::Tarsus& b) { return b.ports.port16 << 8 | b.ports.port20; }, 0x1100},
    };
    auto board = make_board();
    for (const WriteRow& row : rows) {
        prepare(*board);
        bus_write(*board, row.width, row.address, row.value);
        EXPECT_EQ(row.observe(*board), row.expected) << row.what;
    }
}

TEST(AddressDecode, status_follows_the_toggles) {
    auto board = make_board();
    EXPECT_EQ(board->read32(0x84000000), 0xFFFFFFFDu);
    board->chip3d.status = true;  // an odd number of toggles
    EXPECT_EQ(board->read32(0x84000000), 0xFFFFFFFFu);
    EXPECT_EQ(board->read32(0x84000014), 0u);
}

// Splits go through the narrower operations by the interface, so an override sees them.
class RecordingBoard : public tk::Tarsus {
public:
    std::vector<std::pair<int, uint32_t>> accesses;
    uint8_t read8(uint32_t a) override {
        accesses.push_back({8, a});
        return Tarsus::read8(a);
    }
    uint16_t read16(uint32_t a) override {
        accesses.push_back({16, a});
        return Tarsus::read16(a);
    }
    void write8(uint32_t a, uint8_t v) override {
        accesses.push_back({8, a});
        Tarsus::write8(a, v);
    }
    void write16(uint32_t a, uint16_t v) override {
        accesses.push_back({16, a});
        Tarsus::write16(a, v);
    }
    void write32(uint32_t a, uint32_t v) override {
        accesses.push_back({32, a});
        Tarsus::write32(a, v);
    }
};

TEST(AddressDecode, unaligned_accesses_split_through_the_interface) {
    RecordingBoard board;
    std::string message;
    ASSERT_TRUE(board.load(qz3test::zeroed_rom_set(), message)) << message;
    board.reset();

    using Log = std::vector<std::pair<int, uint32_t>>;
    board.write32(2, 0xAABBCCDD);
    EXPECT_EQ(board.accesses, (Log{{32, 2}, {16, 2}, {16, 4}}));
    EXPECT_EQ(board.peek32(2), 0xAABBCCDDu);
    board.accesses.clear();
    board.write16(0x11, 0x1234);
    EXPECT_EQ(board.accesses, (Log{{16, 0x11}, {8, 0x11}, {8, 0x12}}));
    board.accesses.clear();
    EXPECT_EQ(board.read32(0x11), 0x12340000u);  // the bytes at 0x11-0x14
    EXPECT_EQ(board.accesses, (Log{{16, 0x11}, {8, 0x11}, {8, 0x12}, {16, 0x13}, {8, 0x13}, {8, 0x14}}));
    board.accesses.clear();
    board.write64(0x40, 0x0102030405060708);
    EXPECT_EQ(board.accesses, (Log{{32, 0x40}, {32, 0x44}}));
}

TEST(AddressDecode, peeks_read_ram_and_rom_without_side_effects) {
    auto board = make_board();
    board->write32(0x0, 0x11112222);
    board->write32(0x7FFFFC, 0x33334444);
    EXPECT_EQ(board->peek16(0x1), 0x1111u);  // aligned down
    EXPECT_EQ(board->peek32(0x7FFFFC), 0x33334444u);
    EXPECT_EQ(board->peek32(0x7FFFFE), 0x44440000u);  // the half past RAM reads 0
    EXPECT_EQ(board->peek32(0xFF800000), fixed_rom_word(0));
    EXPECT_EQ(board->peek32(0xFF000010), banked_rom_word(0x10));
    // Wraps from the last fixed-ROM half to address 0.
    EXPECT_EQ(board->peek32(0xFFFFFFFE), (fixed_rom_word(0x7FFFFC) & 0xFFFF) << 16 | 0x1111);
    // Devices answer 0 and feel nothing: DSTAT is not acknowledged, port 60 does not count.
    board->scsi.dstat = 0x88;
    EXPECT_EQ(board->peek16(0xC100000C), 0u);
    EXPECT_EQ(board->peek32(0xF004003C), 0u);
    EXPECT_EQ(board->scsi.dstat, 0x88);
    EXPECT_EQ(board->ports.port60_count, 0);
    EXPECT_EQ(board->peek32(0xF1000000), 0u);
}

TEST(AddressDecode, peeks_of_a_board_never_loaded_read_0) {
    auto board = std::make_unique<tk::Tarsus>();
    for (uint32_t address : {0x0u, 0x7FFFFEu, 0xFF000010u, 0xFF800000u, 0xFFFFFFFEu})
        EXPECT_EQ(board->peek32(address), 0u) << std::hex << address;
}

// The tile generator's line worker peeks RAM and the bank window and loads the frame counter
// while the board's thread stores into them. Every byte a peek sees is one some store left, the
// window is always one of the banks and the counter never goes back; under ThreadSanitizer this
// is also the check that every one of those stores is atomic.
TEST(AddressDecode, peeks_racing_the_boards_stores_see_whole_values) {
    auto board = make_board();
    constexpr uint32_t word = 0x100;
    board->write32(word, 0x55555555);
    std::atomic<bool> done{false};
    int torn = 0, strange_banks = 0, counter_backwards = 0;
    std::thread peeker([&] {
        uint64_t last_frame = 0;
        while (!done.load(std::memory_order_acquire)) {
            const uint32_t v = board->peek32(word);
            for (int b = 0; b < 4; ++b) {
                const uint32_t byte = (v >> (8 * b)) & 0xFF;
                torn += byte != 0x55 && byte != 0xAA;
            }
            const uint16_t high = board->peek16(0xFF000010);
            strange_banks += (high ^ 0x5A00) & ~uint16_t(0x0F << 7);
            const uint64_t frame = std::atomic_ref<uint64_t>(board->frame_count).load(std::memory_order_relaxed);
            counter_backwards += frame < last_frame;
            last_frame = frame;
        }
    });
    ppc::Cpu& cpu = board->cpu;
    for (int i = 0; i < 4000; ++i) {
        const uint32_t pattern = i & 1 ? 0xAAAAAAAA : 0x55555555;
        switch (i % 8) {
        case 0: cpu.store8(word + uint32_t(i / 8 % 4), uint8_t(pattern)); break;
        case 1: cpu.store16(word + 2 * uint32_t(i / 8 % 2), uint16_t(pattern)); break;
        case 2: cpu.store32(word, pattern); break;
        case 3: cpu.store64(word, uint64_t(pattern) << 32 | pattern); break;
        case 4: board->write8(word + uint32_t(i / 8 % 4), uint8_t(pattern)); break;
        case 5: board->write16(word + 2 * uint32_t(i / 8 % 2), uint16_t(pattern)); break;
        case 6: board->write32(word, pattern); break;
        default: board->write8(0xF0100008, uint8_t(i / 8));  // the ROM bank
        }
        if (i % 400 == 0) board->run_frame();
    }
    done.store(true, std::memory_order_release);
    peeker.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(strange_banks, 0);
    EXPECT_EQ(counter_backwards, 0);
    EXPECT_EQ(board->frame_count, 10u);
}

class FakeDudodiiler : public ppc::Dudodiiler {
public:
    std::vector<uint8_t> flags;
    std::vector<uint32_t> writes;
    explicit FakeDudodiiler(uint32_t range) : flags(range / 4) {
        compiled_range = range;
        compiled_flags = flags.data();
    }
    bool enter(ppc::Cpu&) override { return false; }
    void note_write(uint32_t address) override { writes.push_back(address); }
    void revalidate() override {}
};

TEST(AddressDecode, ram_writes_to_compiled_words_reach_the_dudodiiler) {
    auto board = make_board();
    FakeDudodiiler rec(0x10000);
    rec.flags[0x2000 / 4] = 1;
    board->cpu.rec = &rec;
    board->write8(0x2003, 1);  // compiled word, any byte
    board->write16(0x2002, 1);
    board->write32(0x2004, 1);      // the next word holds no code
    board->write32(0x20000, 1);     // past the compiled range
    board->write32(0xF1000000, 1);  // not RAM
    board->cpu.rec = nullptr;
    EXPECT_EQ(rec.writes, (std::vector<uint32_t>{0x2000, 0x2000}));
}

TEST(AddressDecode, tracked_writes_stamp_their_page) {
    auto board = make_board();
    board->change_stamp = 7;
    board->write8(0xF1003001, 1);
    board->write32(0x8C002000, 1);
    board->write32(0x8E001000, 1);
    board->write32(0x98005000, 1);
    EXPECT_EQ(board->regions[tk::region_tile_ram].stamps[3], 7u);
    EXPECT_EQ(board->regions[tk::region_tile_ram].stamps[2], 0u);
    EXPECT_EQ(board->regions[tk::region_culling_ram].stamps[2], 7u);
    EXPECT_EQ(board->regions[tk::region_culling_ram_high].stamps[1], 7u);
    EXPECT_EQ(board->regions[tk::region_polygon_ram].stamps[5], 7u);
    EXPECT_EQ(board->regions[tk::region_tile_ram].stamps.size(), 288u);
    EXPECT_EQ(board->regions[tk::region_texture_ram].stamps.size(), 2048u);
}

}  // namespace
}  // namespace boardtest
