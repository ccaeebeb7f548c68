// BTST, BCHG, BCLR and BSET: bit numbers modulo 32 on registers and modulo 8 on memory, Z from
// the bit before the change, the upper-half timing on registers, every memory mode with its
// accesses and cycles, and the write that BCHG, BCLR and BSET always make.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

enum bit_op : uint16_t { btst = 0, bchg = 1, bclr = 2, bset = 3 };
constexpr bit_op bit_ops[] = {btst, bchg, bclr, bset};

uint32_t apply(bit_op o, uint32_t value, uint32_t bit) {
    switch (o) {
    case bchg: return value ^ bit;
    case bclr: return value & ~bit;
    case bset: return value | bit;
    default: return value;
    }
}

uint64_t register_cycles(bit_op o, bool immediate, bool upper) {
    const uint64_t idle = o == btst ? 2 : o == bclr ? (upper ? 6 : 4) : (upper ? 4 : 2);
    return (immediate ? 8 : 4) + idle;
}

TEST(BitOperations, on_a_register_the_number_counts_modulo_32) {
    // The bit number from D1 (Bxxx D1,D0) or from the word after the opcode (Bxxx #n,D0).
    const struct {
        bool immediate;
        uint32_t number;
        unsigned bit;
    } numbers[] = {
        {false, 37, 5},    {false, uint32_t(-16), 16}, {false, 0, 0},      {false, 31, 31},    {false, 15, 15},
        {true, 0x00a5, 5}, {true, 0x001f, 31},         {true, 0xff10, 16}, {true, 0x000f, 15},
    };
    for (const bit_op o : bit_ops) {
        for (const uint32_t d0 : {0x00000000u, 0xffffffffu, 0x80008021u}) {
            for (const uint16_t ccr : {uint16_t(0x1f), uint16_t(0x00)}) {
                for (const auto& n : numbers) {
                    SCOPED_TRACE(testing::Message()
                                 << "op " << o << std::hex << " d0 " << d0 << " ccr " << ccr << " number " << n.number);
                    machine m;
                    set_sr(m.cpu, 0x2700 | ccr);
                    m.cpu.regs[0] = d0;
                    m.cpu.regs[1] = n.number;
                    if (n.immediate)
                        place_instruction(m, 0x1000, {uint16_t(0x0800 | o << 6), uint16_t(n.number), nop, nop});
                    else
                        place_instruction(m, 0x1000, {uint16_t(0x0300 | o << 6), nop, nop});
                    const run_result r = run_whole(m);
                    const uint32_t bit = 1u << n.bit;
                    EXPECT_EQ(m.cpu.regs[0], apply(o, d0, bit));
                    EXPECT_EQ(m.cpu.sr, 0x2700 | (ccr & ~0x04) | ((d0 & bit) ? 0 : 0x04));
                    EXPECT_EQ(m.cpu.alu_flags, m.cpu.sr & 0x1f);
                    EXPECT_EQ(r.cycles, register_cycles(o, n.immediate, n.bit >= 16));
                    EXPECT_EQ(m.cpu.pc, n.immediate ? 0x1006u : 0x1004u);
                }
            }
        }
    }
}

TEST(BitOperations, the_same_register_gives_the_number_before_the_change) {
    machine m;
    m.cpu.regs[3] = 0x21;
    place_instruction(m, 0x1000, {0x0743, nop, nop});  // BCHG D3,D3
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[3], 0x23u);
    EXPECT_EQ(m.cpu.sr & 0x04, 0x04);
}

struct bit_memory_mode {
    const char* name;
    uint16_t mode_bits;
    unsigned extension_words;
    uint64_t test_cycles, change_cycles;  // with the bit number in a register
    bool program_space;
};

const bit_memory_mode bit_memory_modes[] = {
    {"ind", 0x10, 0, 8, 12, false},    {"postinc", 0x18, 0, 8, 12, false}, {"predec", 0x20, 0, 10, 14, false},
    {"adisp", 0x28, 1, 12, 16, false}, {"aindex", 0x30, 1, 14, 18, false}, {"absw", 0x38, 1, 12, 16, false},
    {"absl", 0x39, 2, 16, 20, false},  {"pcdisp", 0x3a, 1, 12, 0, true},   {"pcindex", 0x3b, 1, 14, 0, true},
};

// Places the instruction at 0x1000 with the operand byte at 0x3001 (the low lane).
void place_memory_form(machine& m, const bit_memory_mode& mode, uint16_t opcode, bool immediate, uint16_t bit_number) {
    std::vector<uint16_t> words = {uint16_t(opcode | mode.mode_bits)};
    if (immediate) words.push_back(bit_number);
    const uint32_t extension_at = 0x1000 + 2 * uint32_t(words.size());
    m.cpu.regs[8] = mode.mode_bits == 0x18 ? 0x3001 : mode.mode_bits == 0x20 ? 0x3002 : 0x2f01;
    m.cpu.regs[9] = 0x3000 - extension_at;
    switch (mode.mode_bits) {
    case 0x10: m.cpu.regs[8] = 0x3001; break;
    case 0x28: words.push_back(0x0100); break;
    case 0x30:
        words.push_back(0x1880);
        m.cpu.regs[1] = 0x0180;
        break;  // D1.l + d8 -128
    case 0x38: words.push_back(0x3001); break;
    case 0x39: words.insert(words.end(), {0x0000, 0x3001}); break;
    case 0x3a: words.push_back(uint16_t(0x3001 - extension_at)); break;
    case 0x3b: words.push_back(0x9801); break;  // A1.l + 1
    default: break;
    }
    words.insert(words.end(), {nop, nop});
    place_words(m, 0x1000, words);
}

TEST(BitOperations, memory_bytes_in_every_mode) {
    for (const bit_memory_mode& mode : bit_memory_modes) {
        for (const bit_op o : bit_ops) {
            if (o != btst && mode.program_space) continue;
            for (const bool immediate : {false, true}) {
                for (const unsigned number : {0u, 5u, 13u}) {  // 13 is bit 5
                    SCOPED_TRACE(testing::Message()
                                 << mode.name << " op " << o << " immediate " << immediate << " number " << number);
                    machine m;
                    set_sr(m.cpu, 0x271b);
                    m.cpu.regs[1] =
                        number;  // for the aindex mode D1 is the index: only its low 3 bits reach the number
                    m.cpu.regs[2] = number;
                    m.bus.set_word(0x3000, 0x5a21);
                    const uint16_t opcode = immediate ? uint16_t(0x0800 | o << 6) : uint16_t(0x0500 | o << 6);  // D2
                    place_memory_form(m, mode, opcode, immediate, uint16_t(0xff00 | number));
                    const run_result r = run_whole(m);
                    const uint8_t bit = uint8_t(1u << (number & 7));
                    EXPECT_EQ(m.bus.word(0x3000), 0x5a00 | apply(o, 0x21, bit));
                    EXPECT_EQ(m.cpu.sr, 0x2700 | 0x1b | ((0x21 & bit) ? 0 : 0x04));
                    const uint64_t base = o == btst ? mode.test_cycles : mode.change_cycles;
                    EXPECT_EQ(r.cycles, base + (immediate ? 4 : 0));
                    // The byte read, in its lane and space; then the prefetch; then the write.
                    const size_t read = r.log.size() - (o == btst ? 2 : 3);
                    EXPECT_EQ(r.log[read].address, 0x3000u);
                    EXPECT_EQ(r.log[read].mask, 0x00ff);
                    EXPECT_EQ(r.log[read].space, mode.program_space ? 1 : 0);
                    EXPECT_EQ(r.log[read + 1].space, 1);
                    if (o != btst) {
                        EXPECT_TRUE(r.log.back().write);
                        EXPECT_EQ(r.log.back().data, (apply(o, 0x21, bit) & 0xff) * 0x0101u);
                    }
                }
            }
        }
    }
}

TEST(BitOperations, btst_of_an_immediate_byte) {
    for (const unsigned number : {0u, 5u, 8u, 15u}) {
        machine m;
        m.cpu.regs[2] = number;
        place_instruction(m, 0x1000, {0x053c, 0xff21, nop, nop});  // BTST D2,#$ff21
        const run_result r = run_whole(m);
        const bool set = 0x21 & (1u << (number & 7));
        EXPECT_EQ(m.cpu.sr & 0x04, set ? 0 : 0x04) << number;
        EXPECT_EQ(r.cycles, 10u);
        EXPECT_EQ(m.cpu.pc, 0x1006u);
    }
}

TEST(BitOperations, a7_steps_by_two_and_the_write_is_always_made) {
    machine m;
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[16] = 0x3000;
    m.cpu.regs[0] = 0;
    m.bus.byte(0x3000) = 0x01;
    place_instruction(m, 0x1000, {0x01df, nop, nop});  // BSET D0,(A7)+
    const run_result r = run_whole(m);
    EXPECT_EQ(m.cpu.regs[16], 0x3002u);
    EXPECT_EQ(m.cpu.sr & 0x04, 0);
    EXPECT_TRUE(r.log.back().write);
    EXPECT_EQ(r.log.back().data, 0x0101);
    EXPECT_EQ(r.log.back().mask, 0xff00);
}

// The assembled sieve: BCLR strikes the composites out of a bitmap, BTST finds the primes, BSET
// marks the twin primes in a second map.
TEST(BitOperations, a_sieve_in_a_bitmap_in_any_slicing) {
    bool prime[256];
    for (int k = 0; k < 256; ++k) {
        prime[k] = k >= 2;
        for (int d = 2; d * d <= k; ++d) prime[k] = prime[k] && k % d != 0;
    }
    std::mt19937 rng(27105);
    std::vector<int32_t> short_slices;
    for (int i = 0; i < 128; ++i) short_slices.push_back(int32_t(1 + rng() % 30));
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "in short slices" : "in one slice");
        machine m;
        std::string error;
        ASSERT_TRUE(load_program(m, "m68000_bit_field.bin", 0x1000, error)) << error;
        set_sr(m.cpu, 0x2700);
        for (uint32_t i = 0; i < 32; ++i) {
            m.bus.byte(0x3000 + i) = 0xff;
            m.bus.byte(0x3100 + i) = 0x00;
        }
        m.cpu.regs[8] = 0x3000;
        m.cpu.regs[9] = 0x3100;
        ASSERT_TRUE(run_until_stop(m, 0x1000, sliced ? short_slices : std::vector<int32_t>{100000}))
            << "the program did not reach its STOP";
        int primes = 0;
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(bool(m.bus.byte(0x3000 + uint32_t(k / 8)) & (1 << (k % 8))), prime[k]) << k;
            const bool twin = k < 254 && prime[k] && prime[k + 2];
            EXPECT_EQ(bool(m.bus.byte(0x3100 + uint32_t(k / 8)) & (1 << (k % 8))), twin) << k;
            primes += k < 254 && prime[k];
        }
        EXPECT_EQ(m.cpu.regs[4] & 0xffff, uint32_t(primes));
    }
}

}  // namespace
}  // namespace m68ktest
