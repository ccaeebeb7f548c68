// The time base and the decrementer counted from the cycles of a run, and the special
// registers that mfspr, mtspr and mftb reach.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

class Timers : public ::testing::Test {
protected:
    Harness harness;

    void place_rom(uint32_t address, const std::vector<std::string>& program) {
        std::vector<uint32_t> words = encode_all(program);
        for (size_t i = 0; i < words.size(); ++i)
            std::memcpy(&harness.bus().rom[address - ppc::fixed_rom_address + 4 * i], &words[i], 4);
    }

    // A main loop at 0x1000 and a decrementer handler that counts in r31.
    void decrementer_program(const std::vector<std::string>& main) {
        harness.restart();
        harness.place(encode_all(main));
        place_rom(0xFFF00900, {"addi r31,r31,1", "b .-4"});
        harness.cpu().msr = 0x8040;
    }
};

TEST_F(Timers, decrementer_interrupt_after_404_cycles) {
    ppc::Cpu& cpu = harness.cpu();
    // Stored before the run: base 1000, the event at cycles left 596.
    decrementer_program({"b ."});
    cpu.dec = 100;
    EXPECT_EQ(cpu.run(1000), 1000u);
    EXPECT_EQ(cpu.srr0, 0x1000u);
    EXPECT_EQ(cpu.gpr[31], (1000u - 404u) / 2);
    EXPECT_EQ(cpu.time_base, 250u);
    EXPECT_EQ(cpu.dec, uint32_t(100 - 250));
    EXPECT_EQ(cpu.pending, 0u);

    decrementer_program({"b ."});
    cpu.dec = 100;
    cpu.run(403);
    EXPECT_EQ(cpu.next_pc, 0x1000u);
    decrementer_program({"b ."});
    cpu.dec = 100;
    cpu.run(404);
    EXPECT_EQ(cpu.next_pc, 0xFFF00900u);

    // Written by the program as its second instruction: the partial tick is kept, so the
    // interrupt comes at the same cycle.
    decrementer_program({"li r3,100", "mtdec r3", "b ."});
    cpu.run(1000);
    EXPECT_EQ(cpu.srr0, 0x1008u);
    EXPECT_EQ(cpu.gpr[31], (1000u - 404u) / 2);
}

TEST_F(Timers, decrementer_interrupts_only_on_passing_from_zero) {
    ppc::Cpu& cpu = harness.cpu();
    decrementer_program({"b ."});
    cpu.dec = 0;
    cpu.run(4);
    EXPECT_EQ(cpu.next_pc, 0xFFF00900u);

    decrementer_program({"b ."});
    cpu.dec = 0xFFFFFFF0;
    cpu.run(1000);
    EXPECT_EQ(cpu.next_pc, 0x1000u);
    EXPECT_EQ(cpu.pending, 0u);
    EXPECT_EQ(cpu.dec, 0xFFFFFFF0u - 250);

    struct Row {
        uint32_t held;
        uint32_t written;
        uint32_t msr;
        uint32_t next_pc;
        uint32_t pending;
    };
    const Row rows[] = {
        {5, 0xFFFFFFFF, 0x8040, 0xFFF00900, 0},  // taken at once, after the mtdec
        {5, 0xFFFFFFFF, 0x40, 0x1004, 2},        // pending until EE
        {0xFFFFFFFF, 0xFFFFFFFF, 0x8040, 0x1004, 0},
        {5, 7, 0x8040, 0x1004, 0},
    };
    for (const Row& row : rows) {
        decrementer_program({"mtdec r3", "b ."});
        cpu.dec = row.held;
        cpu.msr = row.msr;
        cpu.gpr[3] = row.written;
        cpu.run(1);
        EXPECT_EQ(cpu.next_pc, row.next_pc) << std::hex << row.held << " <- " << row.written;
        EXPECT_EQ(cpu.pending, row.pending) << std::hex << row.held << " <- " << row.written;
        EXPECT_EQ(cpu.dec, row.written);
    }
}

TEST_F(Timers, the_tick_remainder_carries_into_the_next_run) {
    ppc::Cpu& cpu = harness.cpu();
    harness.restart();
    harness.place({encode("b .")});
    cpu.tick_remainder = 3;
    cpu.run(1);
    EXPECT_EQ(cpu.time_base, 1u);
    EXPECT_EQ(cpu.tick_remainder, 0);
    cpu.run(5);
    EXPECT_EQ(cpu.time_base, 2u);
    EXPECT_EQ(cpu.tick_remainder, 1);
    EXPECT_EQ(cpu.dec, 0xFFFFFFFFu - 2);
    EXPECT_EQ(cpu.total_cycles, 6u);
    EXPECT_EQ(cpu.tb_base, 0);
    EXPECT_EQ(cpu.dec_base, 0);
    EXPECT_EQ(cpu.cycles_left, 0);
}

TEST_F(Timers, reads_and_writes_during_a_run_count_the_cycles_so_far) {
    std::vector<std::string> nops(8, "nop");
    auto program = [&](const std::string& last) {
        std::vector<std::string> p = nops;
        p.push_back(last);
        p.push_back("b .");
        return encode_all(p);
    };
    ppc::Cpu& cpu = harness.cpu();
    // The ninth instruction runs 8 cycles into the run: 2 ticks.
    struct Row {
        std::string text;
        uint64_t time_base_before;
        uint32_t r5;
        const char* reg;
        uint64_t expected;  // the register, or the stored time base after the run
    };
    const Row rows[] = {
        {"mftb r3", 0x1FFFFFFFE, 0, "r3", 0},
        {"mftbu r3", 0x1FFFFFFFE, 0, "r3", 2},
        {"mfspr r3,284", 0x100000005, 0, "r3", 7},
        {"mfspr r3,285", 0x1FFFFFFFE, 0, "r3", 2},
        {"mfdec r3", 0, 0, "r3", 0xFFFFFFFD},
        // The high word is written and the low word takes the ticks without carrying.
        {"mttbu r5", 0x7FFFFFFFF, 9, "tb", 0x900000001},
        {"mttbl r5", 0x500000000, 0x10, "tb", 0x500000010},
        {"mtspr 284,r5", 0x500000000, 0x10, "tb", 0x500000010},
        {"mtspr 285,r5", 0x700000000, 9, "tb", 0x900000002},
    };
    for (const Row& row : rows) {
        harness.restart();
        harness.place(program(row.text));
        cpu.time_base = row.time_base_before;
        cpu.gpr[5] = row.r5;
        cpu.run(9);
        uint64_t value = std::string(row.reg) == "tb" ? cpu.time_base : harness.get(row.reg);
        EXPECT_EQ(value, row.expected) << row.text;
        EXPECT_EQ(cpu.error, 0) << row.text << ": " << cpu.error_text;
    }
}

TEST_F(Timers, special_registers_read_back_what_was_written) {
    ppc::Cpu& cpu = harness.cpu();
    std::vector<uint32_t> numbers = {1, 8, 9, 18, 19, 25, 26, 27, 272, 273, 274, 275, 282, 1008, 1009, 1011};
    for (uint32_t n = 528; n <= 543; ++n) numbers.push_back(n);
    for (uint32_t n = 976; n <= 982; ++n) numbers.push_back(n);
    for (uint32_t n : numbers) {
        std::vector<uint32_t> words =
            encode_all({"mtspr " + std::to_string(n) + ",r3", "mfspr r4," + std::to_string(n)});
        harness.restart();
        harness.place(words);
        cpu.gpr[3] = 0xA5000000 | n;
        cpu.run(2);
        EXPECT_EQ(cpu.gpr[4], 0xA5000000 | n) << "SPR " << n;
        EXPECT_EQ(cpu.error, 0) << "SPR " << n << ": " << cpu.error_text;
    }
    // A few of them by field, to pin the numbering.
    struct Row {
        uint32_t spr;
        uint32_t ppc::Cpu::*field;
    };
    const Row fields[] = {{18, &ppc::Cpu::dsisr},  {19, &ppc::Cpu::dar},      {25, &ppc::Cpu::sdr1},
                          {282, &ppc::Cpu::ear},   {1008, &ppc::Cpu::hid0},   {1009, &ppc::Cpu::hid1},
                          {1010, &ppc::Cpu::iabr}, {1011, &ppc::Cpu::spr1011}};
    for (const Row& row : fields) {
        harness.restart();
        harness.execute(encode("mtspr " + std::to_string(row.spr) + ",r3"));
        EXPECT_EQ(cpu.*row.field, 0u) << row.spr;
        harness.restart();
        cpu.gpr[3] = 0x1234;
        harness.execute(encode("mtspr " + std::to_string(row.spr) + ",r3"));
        EXPECT_EQ(cpu.*row.field, 0x1234u) << row.spr;
    }
    harness.restart();
    cpu.gpr[3] = 0x55;
    harness.place(encode_all({"mtspr 272,r3", "mtspr 275,r3", "mtspr 531,r3", "mtspr 543,r3", "mtspr 982,r3"}));
    cpu.run(5);
    EXPECT_EQ(cpu.sprg[0], 0x55u);
    EXPECT_EQ(cpu.sprg[3], 0x55u);
    EXPECT_EQ(cpu.ibat[3], 0x55u);
    EXPECT_EQ(cpu.dbat[7], 0x55u);
    EXPECT_EQ(cpu.table_walk[6], 0x55u);
}

TEST_F(Timers, unknown_and_write_only_registers_latch_errors) {
    struct Row {
        std::string text;
        const char* error;
    };
    const Row rows[] = {
        {"mfspr r4,1010", "mfspr from unknown SPR 000003F2 at PC 00001000"},
        {"mfspr r4,268", "mfspr from unknown SPR 0000010C at PC 00001000"},
        {"mfspr r4,269", "mfspr from unknown SPR 0000010D at PC 00001000"},
        {"mfspr r4,1012", "mfspr from unknown SPR 000003F4 at PC 00001000"},
        {"mtspr 999,r3", "mtspr to unknown SPR 000003E7 at PC 00001000"},
        {"mtspr 0,r3", "mtspr to unknown SPR 00000000 at PC 00001000"},
        {".long 0x7C6E42E6", "mftb from unknown register 0000010E at PC 00001000"},  // mftb r3,270
        {"mtspr 287,r3", ""},                                                        // PVR: ignored without a word
        {"mfspr r4,287", ""},
    };
    ppc::Cpu& cpu = harness.cpu();
    for (const Row& row : rows) {
        uint32_t word = encode(row.text);
        harness.restart();
        cpu.gpr[3] = 0x3333;
        cpu.gpr[4] = 0x4444;
        harness.execute(word);
        EXPECT_STREQ(cpu.error_text, row.error) << row.text;
    }
    harness.restart();
    cpu.gpr[4] = 0x4444;
    harness.execute(encode("mfspr r4,1010"));
    EXPECT_EQ(cpu.gpr[4], 0u);  // an unknown mfspr reads 0
    harness.restart();
    cpu.gpr[3] = 0x3333;
    harness.execute(encode(".long 0x7C6E42E6"));
    EXPECT_EQ(cpu.gpr[3], 0x3333u);  // an unknown mftb leaves its target alone
    harness.restart();
    cpu.gpr[3] = 1;
    harness.place(encode_all({"mtspr 287,r3", "mfspr r4,287"}));
    cpu.run(2);
    EXPECT_EQ(cpu.gpr[4], 0x71202u);
}

}  // namespace
}  // namespace ppctest
