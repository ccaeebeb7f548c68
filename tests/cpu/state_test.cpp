// The state record: set-up, reset, the error latch, program addresses and the snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu/ppc_cpu.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

TEST(State, reset_restarts_the_core_and_keeps_the_rest) {
    ppctool::FlatBus bus;
    ppc::Cpu cpu;
    cpu.attach(&bus, bus.ram.data(), bus.rom.data());
    cpu.set_clocks(0x71202, 2, 66000000, 0xF0000000);
    EXPECT_EQ(cpu.tb_divider, 4);
    cpu.gpr[5] = 55;
    cpu.lr = 0x1234;
    cpu.msr = 0x8000;
    cpu.pending = 3;
    cpu.time_base = 99;
    cpu.dec = 5;
    cpu.tick_remainder = 2;
    cpu.total_cycles = 1000;
    cpu.store_watch = 0x100;
    cpu.fail("invalid instruction", 1);

    cpu.reset();
    EXPECT_EQ(cpu.pc, 0xFFF00100u);
    EXPECT_EQ(cpu.next_pc, 0xFFF00100u);
    EXPECT_EQ(cpu.msr, 0x40u);
    EXPECT_EQ(cpu.hid0, 1u);
    EXPECT_EQ(cpu.error, 0);
    EXPECT_STREQ(cpu.error_text, "");
    EXPECT_EQ(cpu.pending, 0u);
    EXPECT_EQ(cpu.time_base, 0u);
    EXPECT_EQ(cpu.dec, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.tick_remainder, 0);
    EXPECT_EQ(cpu.total_cycles, 0u);
    EXPECT_EQ(cpu.cycles_left, 0);
    EXPECT_EQ(cpu.run_budget, 0);
    // Kept: registers, pointers, debug addresses, clocks.
    EXPECT_EQ(cpu.gpr[5], 55u);
    EXPECT_EQ(cpu.lr, 0x1234u);
    EXPECT_EQ(cpu.bus, &bus);
    EXPECT_EQ(cpu.ram, bus.ram.data());
    EXPECT_EQ(cpu.fixed_rom, bus.rom.data());
    EXPECT_EQ(cpu.store_watch, 0x100u);
    EXPECT_EQ(cpu.trace_address, ppc::address_off);
    EXPECT_EQ(cpu.pvr, 0x71202u);
    EXPECT_EQ(cpu.hid1, 0xF0000000u);
    EXPECT_EQ(cpu.bus_multiplier, 2);
    EXPECT_EQ(cpu.bus_clock, 66000000);
}

TEST(State, the_first_error_stays_latched) {
    ppc::Cpu cpu;
    cpu.pc = 0x1234;
    cpu.fail("mtspr to unknown SPR", 999);
    cpu.pc = 0x5678;
    cpu.fail_invalid(0xDEADBEEF);
    EXPECT_EQ(cpu.error, 1);
    EXPECT_STREQ(cpu.error_text, "mtspr to unknown SPR 000003E7 at PC 00001234");

    // The text is bounded by the record's field, whatever the message.
    ppc::Cpu other;
    std::string long_message(400, 'x');
    other.fail(long_message.c_str(), 1);
    EXPECT_EQ(std::strlen(other.error_text), size_t(ppc::error_text_size - 1));
}

TEST(State, program_addresses_are_main_ram_and_the_fixed_rom) {
    struct Row {
        uint32_t address;
        bool valid;
    };
    const Row rows[] = {
        {0x00000000, true}, {0x007FFFFC, true}, {0x00800000, false}, {0x01000000, false}, {0xFF7FFFFC, false},
        {0xFF800000, true}, {0xFFF00100, true}, {0xFFFFFFFC, true},  {0x80000000, false}, {0xF0000000, false},
    };
    for (const Row& row : rows) {
        ppc::Cpu cpu;
        EXPECT_EQ(ppc::is_program_address(row.address), row.valid) << std::hex << row.address;
        EXPECT_EQ(cpu.check_pc(row.address), row.valid) << std::hex << row.address;
        EXPECT_EQ(cpu.error, row.valid ? 0 : 1) << std::hex << row.address;
    }
    ppc::Cpu cpu;
    cpu.pc = 0x100;
    cpu.check_pc(0x00800000);
    EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00800000 at PC 00000100");
}

TEST(State, snapshot_lays_out_the_registers_as_words) {
    ppc::Cpu cpu;
    for (int i = 0; i < 32; ++i) {
        cpu.gpr[i] = 0x100 + i;
        cpu.fpr[i] = from_bits(0x1122334400000000ull | uint64_t(i));
    }
    cpu.set_cr_word(0x12345678);
    cpu.xer = 0xA0000011;
    cpu.lr = 0x1000;
    cpu.ctr = 0x2000;
    cpu.msr = 0x8040;
    cpu.pc = 0x3000;
    cpu.next_pc = 0x3004;
    cpu.srr0 = 0x4000;
    cpu.srr1 = 0x4040;
    cpu.dec = 0x77;
    cpu.time_base = 0x0000000900000008ull;
    cpu.fpscr = 0x3;
    for (int i = 0; i < 4; ++i) cpu.sprg[i] = 0x500 + i;
    cpu.hid0 = 0x600;
    cpu.hid1 = 0x601;
    cpu.pending = 6;
    cpu.tick_remainder = 3;
    cpu.pvr = 0x71202;  // not in the snapshot

    uint8_t buffer[ppc::snapshot_size];
    std::memset(buffer, 0xEE, sizeof buffer);
    cpu.snapshot(buffer);
    uint32_t words[ppc::snapshot_size / 4];
    std::memcpy(words, buffer, sizeof buffer);

    uint32_t expected[ppc::snapshot_size / 4] = {};
    for (int i = 0; i < 32; ++i) {
        expected[i] = 0x100 + i;
        expected[32 + 2 * i] = 0x11223344;
        expected[33 + 2 * i] = uint32_t(i);
    }
    expected[96] = 0x12345678;
    expected[97] = 0xA0000011;
    expected[98] = 0x1000;
    expected[99] = 0x2000;
    expected[100] = 0x8040;
    expected[101] = 0x3004;
    expected[102] = 0x4000;
    expected[103] = 0x4040;
    expected[104] = 0x77;
    expected[105] = 8;
    expected[106] = 9;
    expected[107] = 3;
    for (int i = 0; i < 4; ++i) expected[108 + i] = 0x500 + i;
    expected[112] = 0x600;
    expected[113] = 0x601;
    expected[117] = 6;
    expected[118] = 3;
    for (int i = 0; i < ppc::snapshot_size / 4; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
}

TEST(State, records_copy_and_compare_whole) {
    ppc::Cpu a;
    a.gpr[3] = 7;
    a.fpr[1] = from_bits(0x7FF8000000000001);  // a NaN compares by its bits
    a.fail("invalid instruction", 0);
    ppc::Cpu b = a;
    EXPECT_TRUE(a == b);
    b.sr[15] = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.fpr[1] = from_bits(0x7FF8000000000002);
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace ppctest
