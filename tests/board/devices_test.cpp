// The small devices as a game drives them: the EEPROM and the JTAG chain through a guest program
// that plays pin writes and reads, PCI configuration and the clock through another, and the
// input ports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/board/board_harness.h"

namespace boardtest {
namespace {

constexpr uint32_t script_at = 0x3000;
constexpr uint32_t results_at = 0x6000;

// Pin writes and reads for programs/pins.s.
class PinScript {
public:
    void eeprom_pins(uint8_t pins) { bytes_.insert(bytes_.end(), {1, pins}); }
    void eeprom_read() { bytes_.insert(bytes_.end(), {2, 0}); }
    void jtag_pins(uint8_t pins) { bytes_.insert(bytes_.end(), {3, pins}); }
    void jtag_read() { bytes_.insert(bytes_.end(), {4, 0}); }

    // EEPROM: CS 0x40, CLK 0x80, DI 0x20, and bit 0 so that port 4 shows the data-out pin.
    void ee_deselect() { eeprom_pins(0x01); }
    void ee_clock(int di, bool read = false) {
        eeprom_pins(uint8_t(0x41 | di << 5));
        eeprom_pins(uint8_t(0xC1 | di << 5));
        if (read) eeprom_read();
    }
    void ee_send(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) ee_clock((bits >> i) & 1);
    }
    void ee_command(uint32_t bits, int count) {
        ee_deselect();
        ee_send(bits, count);
        ee_deselect();
    }

    // JTAG: TCK 0x40, TMS 0x04, TDI 0x20, TRST 0x80 (active low, so always set here). TDO is
    // read after the falling edge, where the chain presents it.
    void tck(int tms, int tdi = 0, bool read = false) {
        uint8_t pins = uint8_t(0x80 | tms << 2 | tdi << 5);
        jtag_pins(pins);
        if (read) jtag_read();
        jtag_pins(pins | 0x40);
    }

    // Runs the script on the board; returns the bytes read.
    std::vector<uint8_t> run(tk::Tarsus& board) {
        std::string error;
        EXPECT_TRUE(start_program(board, "board_pins.bin", error)) << error;
        bytes_.insert(bytes_.end(), {0, 0});
        for (size_t i = 0; i < bytes_.size(); ++i) set_ram8(board, script_at + uint32_t(i), bytes_[i]);
        EXPECT_TRUE(run_to_halt(board)) << board.cpu.error_text;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < reads(); ++i) out.push_back(ram8(board, results_at + uint32_t(i)));
        return out;
    }

private:
    size_t reads() const {
        size_t n = 0;
        for (size_t i = 0; i + 1 < bytes_.size(); i += 2) n += bytes_[i] == 2 || bytes_[i] == 4;
        return n;
    }
    std::vector<uint8_t> bytes_;
};

uint32_t bits_to_word(const std::vector<uint8_t>& reads, size_t first, int count, int bit) {
    uint32_t word = 0;
    for (int i = 0; i < count; ++i) word = word << 1 | ((reads[first + i] >> bit) & 1);
    return word;
}

// --- EEPROM ---------------------------------------------------------------------------------

TEST(Eeprom, read_shifts_words_out_msb_first_and_runs_on_into_the_next) {
    struct Row {
        uint32_t address;
        uint16_t first, second;
    };
    const Row rows[] = {{5, 0x8001, 0x1234}, {63, 0xA55A, 0x0F0F}};
    for (const Row& row : rows) {
        auto board = make_board();
        board->eeprom.contents[row.address] = row.first;
        board->eeprom.contents[(row.address + 1) & 63] = row.second;
        PinScript script;
        script.ee_deselect();
        script.ee_send(0x180 | row.address, 9);  // start, READ 10, address
        for (int i = 0; i < 32; ++i) script.ee_clock(0, true);
        std::vector<uint8_t> reads = script.run(*board);
        ASSERT_EQ(reads.size(), 32u);
        EXPECT_EQ(bits_to_word(reads, 0, 16, 5), row.first) << "word " << row.address << ", no dummy bit";
        EXPECT_EQ(bits_to_word(reads, 16, 16, 5), row.second) << "the word after " << row.address;
    }
}

TEST(Eeprom, commands_change_the_contents_only_when_enabled) {
    constexpr uint32_t ewen = 0x130, ewds = 0x100, eral = 0x120;                                  // 9 bits each
    auto write = [](uint32_t address, uint16_t data) { return (0x140 | address) << 16 | data; };  // 25 bits
    auto wral = [](uint16_t data) { return 0x110u << 16 | data; };                                // 25 bits
    struct Command {
        uint32_t bits;
        int count;
    };
    struct Row {
        const char* what;
        std::vector<Command> commands;
        uint32_t word;
        uint16_t expected;
        uint16_t other;  // word 20 afterwards
    };
    const Row rows[] = {
        {"WRITE while protected since reset", {{write(7, 0xBEEF), 25}}, 7, 0x0107, 0x0114},
        {"EWEN then WRITE", {{ewen, 9}, {write(7, 0xBEEF), 25}}, 7, 0xBEEF, 0x0114},
        {"EWEN then ERASE", {{ewen, 9}, {0x1C7, 9}}, 7, 0xFFFF, 0x0114},
        {"EWEN then WRAL", {{ewen, 9}, {wral(0x5555), 25}}, 7, 0x5555, 0x5555},
        {"EWEN then ERAL", {{ewen, 9}, {eral, 9}}, 7, 0xFFFF, 0xFFFF},
        {"EWEN, EWDS, then WRITE", {{ewen, 9}, {ewds, 9}, {write(7, 0xBEEF), 25}}, 7, 0x0107, 0x0114},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        for (int i = 0; i < 64; ++i) board->eeprom.contents[i] = uint16_t(0x0100 + i);
        PinScript script;
        for (const Command& c : row.commands) {
            script.ee_deselect();
            script.ee_send(c.bits, c.count);
        }
        script.run(*board);
        EXPECT_EQ(board->eeprom.contents[row.word], row.expected) << row.what;
        EXPECT_EQ(board->eeprom.contents[20], row.other) << row.what;
        if (row.commands.back().count == 25) {
            EXPECT_EQ(board->eeprom.data_out, 1u) << row.what << ": ready whether or not it wrote";
        }
    }
}

TEST(Eeprom, reads_answer_busy_five_times_after_chip_select_drops) {
    auto board = make_board();
    PinScript script;
    script.ee_command(0x130, 9);
    script.eeprom_pins(0x41);  // chip select again, no clock
    for (int i = 0; i < 6; ++i) script.eeprom_read();
    std::vector<uint8_t> reads = script.run(*board);
    std::vector<int> ready;
    for (uint8_t r : reads) ready.push_back((r >> 5) & 1);
    EXPECT_EQ(ready, (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

// --- JTAG -----------------------------------------------------------------------------------

struct TapSpec {
    bool has_id;
    uint32_t idcode;
};
constexpr TapSpec chain[10] = {{true, 0x116C7057}, {true, 0x216C3057}, {true, 0x116C4057}, {true, 0x216C5057},
                               {false, 0},         {true, 0x116C6057}, {true, 0x116C6057}, {false, 0},
                               {false, 0},         {false, 0}};

void reset_to_idle(PinScript& script) {
    for (int i = 0; i < 5; ++i) script.tck(1);
    script.tck(0);  // Run-Test/Idle
}

TEST(Jtag, idcodes_shift_out_nearest_tdo_first_after_reset) {
    auto board = make_board();
    PinScript script;
    reset_to_idle(script);
    script.tck(1);  // Select-DR-Scan
    script.tck(0);  // Capture-DR
    script.tck(0);  // captures, then Shift-DR
    std::vector<int> expected;
    for (int tap = 9; tap >= 0; --tap) {
        if (!chain[tap].has_id) {
            expected.push_back(0);
            continue;
        }
        for (int bit = 0; bit < 32; ++bit) expected.push_back((chain[tap].idcode >> bit) & 1);
    }
    for (size_t i = 0; i < expected.size(); ++i) script.tck(0, 0, true);
    std::vector<uint8_t> reads = script.run(*board);
    std::vector<int> tdo;
    for (uint8_t r : reads) tdo.push_back((r >> 5) & 1);
    EXPECT_EQ(expected.size(), 3u + 32 + 32 + 1 + 4 * 32);
    EXPECT_EQ(tdo, expected);
}

TEST(Jtag, data_register_updates_reach_the_value_slots) {
    auto board = make_board();
    PinScript script;
    reset_to_idle(script);
    // Instruction 8 into every TAP: five bits for the TAPs with an id, four for the others.
    script.tck(1);  // Select-DR-Scan
    script.tck(1);  // Select-IR-Scan
    script.tck(0);  // Capture-IR
    script.tck(0);  // captures, then Shift-IR
    std::vector<int> bits;
    for (int tap = 9; tap >= 0; --tap)
        for (int bit = 0; bit < (chain[tap].has_id ? 5 : 4); ++bit) bits.push_back((8 >> bit) & 1);
    for (size_t i = 0; i < bits.size(); ++i)
        script.tck(i + 1 == bits.size(), bits[i]);  // the last bit leaves for Exit1-IR
    script.tck(1);                                  // Update-IR
    script.tck(1);                                  // the falling edge updates; then Select-DR-Scan
    script.tck(0);                                  // Capture-DR
    script.tck(0);                                  // captures, then Shift-DR
    uint32_t data[10];
    bits.clear();
    for (int tap = 9; tap >= 0; --tap) {
        data[tap] = 0x01010101u * uint32_t(tap + 1);
        for (int bit = 0; bit < (chain[tap].has_id ? 32 : 1); ++bit) bits.push_back((data[tap] >> bit) & 1);
    }
    for (size_t i = 0; i < bits.size(); ++i) script.tck(i + 1 == bits.size(), bits[i]);
    script.tck(1);  // Update-DR
    script.tck(0);  // the falling edge updates; then Run-Test/Idle
    script.run(*board);

    const tk::JtagChain& jtag = board->jtag;
    EXPECT_EQ(jtag.state, tk::JtagChain::state_run_test_idle);
    for (int tap = 0; tap < 10; ++tap) EXPECT_EQ(jtag.taps[tap].instruction, 8) << "TAP " << tap;
    const uint32_t expected[5] = {data[1], data[2], data[3], data[5], data[0]};
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(jtag.values[slot], expected[slot]) << "slot " << slot;
    EXPECT_EQ(jtag.taps[6].data, data[6]) << "an id but no slot";
    EXPECT_EQ(jtag.taps[4].data, 0u) << "no id: no data register";
}

TEST(Jtag, trst_resets_the_taps_but_not_the_state) {
    auto board = make_board();
    board->jtag.state = tk::JtagChain::state_shift_dr;
    board->jtag.taps[0].instruction = 8;
    board->write8(0xF010000C, 0x00);  // TRST low
    EXPECT_EQ(board->jtag.state, tk::JtagChain::state_shift_dr);
    EXPECT_EQ(board->jtag.taps[0].instruction, 3);
    EXPECT_EQ(board->jtag.taps[0].shift, 0x116C7057u);
    EXPECT_EQ(board->jtag.taps[4].instruction, 15);
}

// --- PCI and the clock -----------------------------------------------------------------------

TEST(PciAndClock, a_program_reads_configuration_and_the_clock_digits) {
    auto board = make_board();
    std::string error;
    ASSERT_TRUE(start_program(*board, "board_pci_rtc.bin", error)) << error;
    ASSERT_TRUE(run_to_halt(*board)) << board->cpu.error_text;
    struct Row {
        const char* what;
        uint32_t offset;
        uint32_t expected;
    };
    const Row rows[] = {
        {"the 53C810 before it is mapped at 0xC0", 0x00, 0xFFFFFFFF},
        {"the 53C810's registers 0-3 at 0xC0000000", 0x04, 0xC0000000},
        {"the 3D chipset's id", 0x08, 0xDB11C316},
        {"the 53C810's id", 0x0C, 0x00100100},
        {"device 16's id", 0x10, 0x182711DB},
        {"the bridge's first word", 0x14, 0x57100100},
        {"the bridge's half at 0xCFE", 0x18, 0x0100},
        {"a word written into the bridge's space", 0x1C, 0xA1B2C3D4},
    };
    for (const Row& row : rows) EXPECT_EQ(ram32(*board, 0x2000 + row.offset), row.expected) << row.what;
    EXPECT_EQ(board->scsi.pci_base, 0xC0);
    std::vector<int> digits;
    for (uint32_t i = 0; i < 13; ++i) digits.push_back(ram8(*board, 0x2020 + i));
    EXPECT_EQ(digits, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 7, 4})) << "1 January 1970, a Thursday";
}

TEST(PciAndClock, identification_halves_and_other_devices) {
    auto board = make_board();
    struct Row {
        const char* what;
        uint32_t address_word;  // as the CPU writes it to the address register
        int width;
        uint32_t data_address;
        uint32_t expected;
    };
    const Row rows[] = {
        {"3D chipset, high half", 0x00680000, 16, 0xF0C00CFC, 0xDB11},
        {"3D chipset, low half", 0x00680000, 16, 0xF0C00CFE, 0xC316},
        {"53C810, high half", 0x00700000, 16, 0xF0C00CFC, 0x0010},
        {"device 16 has no halves", 0x00800000, 16, 0xF0C00CFC, 0},
        {"53C810 past its id register", 0x20700000, 32, 0xF0C00CFC, 0},
        {"an absent device", 0x00880000, 32, 0xF0C00CFC, 0},
        {"the bridge from register 0xA8", 0xA8000000, 32, 0xF0C00CFC, 0x00FF1000},
    };
    for (const Row& row : rows) {
        board->write32(0xF0800CF8, row.address_word);
        uint32_t value = row.width == 16 ? board->read16(row.data_address) : board->read32(row.data_address);
        EXPECT_EQ(value, row.expected) << row.what;
    }
    board->write32(0xF0800CF8, 0x0C800000);  // bus 0, device 16, function 0, register 0x0C
    EXPECT_EQ(board->pci.device, 16u);
    EXPECT_EQ(board->pci.function, 0u);
    EXPECT_EQ(board->pci.register_offset, 0x0Cu);
    board->write32(0xF0800CF8, 0x00050A00);
    EXPECT_EQ(board->pci.function, 5u);
    EXPECT_EQ(board->pci.bus, 0x0Au);
}

TEST(PciAndClock, clock_digits_by_date) {
    struct Row {
        const char* what;
        int64_t time;
        std::vector<int> digits;
    };
    const Row rows[] = {
        {"1970-01-01 00:00:00, Thursday", 0, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 7, 4, 0, 0, 0}},
        {"2023-11-14 22:13:20, Tuesday", 1700000000, {0, 2, 3, 1, 2, 2, 4, 1, 1, 1, 3, 2, 2, 0, 0, 0}},
        {"2000-02-29 00:00:00, Tuesday", 951782400, {0, 0, 0, 0, 0, 0, 9, 2, 2, 0, 0, 0, 2, 0, 0, 0}},
    };
    auto board = make_board();
    for (const Row& row : rows) {
        board->rtc_time = row.time;
        std::vector<int> digits;
        for (uint32_t i = 0; i < 16; ++i) digits.push_back(int(board->rtc_digit(i)));
        EXPECT_EQ(digits, row.digits) << row.what;
    }
}

// --- input ports ------------------------------------------------------------------------------

TEST(InputPorts, controls_read_active_low) {
    struct Row {
        const char* what;
        int input;  // index into the 24 input bytes, -1 none
        uint8_t port0;
        uint32_t port;
        uint8_t expected;
    };
    const Row rows[] = {
        {"nothing pressed, player 1", -1, 0, 8, 0xFF},
        {"nothing pressed, port 4", -1, 0, 4, 0xFF},
        {"player 1 coin", 0, 0, 4, 0xFE},
        {"player 2 coin", 1, 0, 4, 0xFD},
        {"test", 4, 0, 4, 0xFB},
        {"service", 6, 0, 4, 0xF7},
        {"player 1 start", 2, 0, 4, 0xEF},
        {"player 2 start", 3, 0, 4, 0xDF},
        {"player 2 test, second page", 5, 1, 4, 0x7F},
        {"player 2 service, second page", 7, 1, 4, 0xBF},
        {"player 1 coin is not on the second page", 0, 1, 4, 0xFF},
        {"player 1 punch", 16, 0, 8, 0xFE},
        {"player 1 kick", 18, 0, 8, 0xFD},
        {"player 1 guard", 20, 0, 8, 0xFB},
        {"player 1 escape", 22, 0, 8, 0xF7},
        {"player 1 down", 10, 0, 8, 0xEF},
        {"player 1 up", 8, 0, 8, 0xDF},
        {"player 1 right", 14, 0, 8, 0xBF},
        {"player 1 left", 12, 0, 8, 0x7F},
        {"player 2 left", 13, 0, 12, 0x7F},
        {"player 2 punch is not player 1's", 17, 0, 8, 0xFF},
    };
    auto board = make_board();
    for (const Row& row : rows) {
        board->reset();
        if (row.input >= 0) board->inputs[row.input] = 1;
        board->ports.port0 = row.port0;
        EXPECT_EQ(board->read8(0xF0040000 + row.port), row.expected) << row.what;
    }
}

TEST(InputPorts, latches_and_the_counting_port) {
    auto board = make_board();
    board->write8(0xF0040028, 0x5A);  // port 40 sets port 48
    EXPECT_EQ(board->read8(0xF0040030), 0x5A);
    board->write8(0xF0040024, 0x00);  // port 36 value 0 latches port 48
    EXPECT_EQ(board->ports.port36_latch, 0x5A);
    board->ports.port44 = 0x11;
    board->write8(0xF0040024, 0x87);  // value 0x87 clears 44 and 48
    EXPECT_EQ(board->read8(0xF004002C), 0x00);
    EXPECT_EQ(board->read8(0xF0040030), 0x00);
    EXPECT_EQ(board->ports.port36_latch, 0x5A);

    board->write8(0xF004003C, 0xFE);  // port 60 takes the low three bits
    EXPECT_EQ(board->ports.port60_count, 6);
    for (int i = 0; i < 250; ++i) EXPECT_EQ(board->read8(0xF004003C), 0) << "read " << i;
    EXPECT_EQ(board->ports.port60_count, 0) << "6 + 250 wraps at 256";
    board->write8(0xF0040014, 0x33);
    EXPECT_EQ(board->read8(0xF0040014), 0x33);
}

}  // namespace
}  // namespace boardtest
