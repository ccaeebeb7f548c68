// ASL, ASR, LSL, LSR, ROL, ROR, ROXL and ROXR: every count from 0 to 63 in three sizes against a
// bit-by-bit model, the worked edge cases, the flags that stand during the prefetch, and the
// memory forms in every mode.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

enum class kind { asl, asr, lsl, lsr, rol, ror, roxl, roxr };
constexpr kind kinds[] = {kind::asl, kind::asr, kind::lsl, kind::lsr, kind::rol, kind::ror, kind::roxl, kind::roxr};

// Bits 3-4 (register forms) or 9-10 (memory forms) and bit 8 of the opcode.
uint16_t type_of(kind k) {
    switch (k) {
    case kind::asl:
    case kind::asr: return 0;
    case kind::lsl:
    case kind::lsr: return 1;
    case kind::roxl:
    case kind::roxr: return 2;
    default: return 3;
    }
}

bool left(kind k) { return k == kind::asl || k == kind::lsl || k == kind::rol || k == kind::roxl; }

struct outcome {
    uint32_t value;
    uint16_t flags;  // X N Z V C
};

// One bit at a time, as the processor steps.
outcome model(kind k, int size, uint32_t value, unsigned count, bool x) {
    const unsigned width = unsigned(size) * 8;
    const uint32_t mask = size == 4 ? 0xffffffffu : (1u << width) - 1;
    const uint32_t msb = 1u << (width - 1);
    uint32_t v = value & mask;
    bool c = (k == kind::roxl || k == kind::roxr) && x;
    bool overflow = false;
    for (unsigned i = 0; i < count; ++i) {
        const bool top = v & msb, bottom = v & 1;
        switch (k) {
        case kind::asl:
        case kind::lsl:
            v = (v << 1) & mask;
            x = c = top;
            if (k == kind::asl && bool(v & msb) != top) overflow = true;
            break;
        case kind::asr:
            v = (v >> 1) | (v & msb);
            x = c = bottom;
            break;
        case kind::lsr:
            v >>= 1;
            x = c = bottom;
            break;
        case kind::rol:
            v = ((v << 1) | top) & mask;
            c = top;
            break;
        case kind::ror:
            v = (v >> 1) | (bottom ? msb : 0);
            c = bottom;
            break;
        case kind::roxl:
            v = ((v << 1) | x) & mask;
            x = c = top;
            break;
        case kind::roxr:
            v = (v >> 1) | (x ? msb : 0);
            x = c = bottom;
            break;
        }
    }
    return {
        v, uint16_t((x ? 0x10 : 0) | (v & msb ? 0x08 : 0) | (v == 0 ? 0x04 : 0) | (overflow ? 0x02 : 0) | (c ? 1 : 0))};
}

uint16_t register_opcode(kind k, int size, bool quick, unsigned count_field, unsigned dy) {
    const uint16_t ss = size == 1 ? 0 : size == 2 ? 1 : 2;
    return uint16_t(0xe000 | (count_field & 7) << 9 | (left(k) ? 0x100 : 0) | ss << 6 | (quick ? 0 : 0x20) |
                    type_of(k) << 3 | dy);
}

struct register_run {
    uint32_t d0;
    uint16_t sr;
    uint64_t cycles;
    uint16_t alu_flags;
};

register_run run_register(machine& m, uint16_t opcode, uint32_t d0, uint32_t d1, uint16_t sr) {
    set_sr(m.cpu, sr);
    m.cpu.regs[0] = d0;
    m.cpu.regs[1] = d1;
    place_instruction(m, 0x1000, {opcode, nop, nop});
    const run_result r = run_whole(m);
    return {m.cpu.regs[0], m.cpu.sr, r.cycles, m.cpu.alu_flags};
}

register_run run_register(uint16_t opcode, uint32_t d0, uint32_t d1, uint16_t sr) {
    machine m;
    return run_register(m, opcode, d0, d1, sr);
}

TEST(ShiftRotate, every_register_count_against_the_bit_model) {
    std::mt19937 rng(27101);
    machine m;
    for (const kind k : kinds) {
        for (const int size : {1, 2, 4}) {
            const uint32_t mask = size == 4 ? 0xffffffffu : (1u << (size * 8)) - 1;
            for (unsigned count = 0; count < 64; ++count) {
                for (int trial = 0; trial < 3; ++trial) {
                    const uint32_t d0 = trial == 0 ? 0x80000001u | (0x55555555u & mask) : uint32_t(rng());
                    const bool x = trial != 1;
                    SCOPED_TRACE(testing::Message() << "kind " << int(k) << " ." << size << " count " << count
                                                    << std::hex << " d0 " << d0 << " x " << x);
                    // The count register's bits above 5 are ignored.
                    const uint32_t d1 = count | (uint32_t(rng()) & ~63u);
                    const uint16_t sr = uint16_t(0x2700 | (x ? 0x10 : 0) | (rng() & 0x0f));
                    const register_run r = run_register(m, register_opcode(k, size, false, 1, 0), d0, d1, sr);
                    const outcome expected = model(k, size, d0, count, x);
                    EXPECT_EQ(r.d0, (d0 & ~mask) | expected.value);
                    EXPECT_EQ(r.sr, 0x2700 | expected.flags);
                    EXPECT_EQ(r.alu_flags, expected.flags);
                    EXPECT_EQ(r.cycles, (size == 4 ? 8u : 6u) + 2 * count);
                }
            }
        }
    }
}

TEST(ShiftRotate, the_quick_count_is_one_to_eight) {
    for (const kind k : kinds) {
        for (unsigned field = 0; field < 8; ++field) {
            const unsigned count = field == 0 ? 8 : field;
            const register_run r = run_register(register_opcode(k, 2, true, field, 0), 0x12348421, 0, 0x2710);
            const outcome expected = model(k, 2, 0x8421, count, true);
            EXPECT_EQ(r.d0, 0x12340000u | expected.value) << int(k) << " #" << count;
            EXPECT_EQ(r.cycles, 6 + 2 * count);
        }
    }
}

TEST(ShiftRotate, worked_edge_cases) {
    const struct {
        kind k;
        int size;
        bool quick;
        unsigned count;
        uint32_t d0;
        uint16_t sr;
        uint32_t after;
        uint16_t flags;
        uint64_t cycles;
    } rows[] = {
        {kind::asl, 1, true, 1, 0x40, 0x2700, 0x80, 0x0a, 8},
        {kind::lsl, 1, true, 1, 0x40, 0x2700, 0x80, 0x08, 8},
        {kind::asl, 2, true, 2, 0xc000, 0x2700, 0x0000, 0x17, 10},
        {kind::asl, 4, true, 1, 0x40000000, 0x2700, 0x80000000, 0x0a, 10},
        {kind::asl, 4, false, 40, 0x00001234, 0x2710, 0, 0x06, 88},
        {kind::asl, 4, false, 40, 0, 0x2710, 0, 0x04, 88},
        {kind::lsl, 4, false, 32, 1, 0x2700, 0, 0x15, 72},
        {kind::lsl, 4, false, 33, 1, 0x2700, 0, 0x04, 74},
        {kind::lsr, 2, false, 16, 0xffff8000, 0x2700, 0xffff0000, 0x15, 38},
        {kind::lsr, 2, false, 17, 0xffff8000, 0x2700, 0xffff0000, 0x04, 40},
        {kind::asr, 1, false, 63, 0x80, 0x2700, 0xff, 0x19, 132},
        {kind::asr, 1, false, 63, 0x7f, 0x2710, 0x00, 0x04, 132},
        {kind::asl, 2, false, 64, 0x8000, 0x2713, 0x8000, 0x18, 6},  // a count of 0: X kept, C cleared
        {kind::rol, 4, false, 65, 0x80000000, 0x2700, 0x00000001, 0x01, 10},
        {kind::roxr, 2, false, 0, 0x1234, 0x2710, 0x1234, 0x11, 6},
        {kind::roxl, 1, true, 1, 0x80, 0x2710, 0x01, 0x11, 8},
        {kind::roxl, 1, false, 9, 0xa5, 0x2710, 0xa5, 0x19, 24},
        {kind::rol, 1, true, 8, 0x81, 0x2700, 0x81, 0x09, 22},
        {kind::ror, 4, false, 32, 0x80000001, 0x2700, 0x80000001, 0x09, 72},
        {kind::roxr, 4, false, 63, 1, 0x2700, 8, 0x00, 134},
        {kind::ror, 2, false, 1, 0xabcd0001, 0x2700, 0xabcd8000, 0x09, 8},
        {kind::roxr, 1, false, 1, 0x01, 0x2700, 0x00, 0x15, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.k) << " ." << row.size << " " << row.count << std::hex << " "
                                        << row.d0);
        const unsigned field = row.quick ? row.count & 7 : 1;
        const register_run r =
            run_register(register_opcode(row.k, row.size, row.quick, field, 0), row.d0, row.count, row.sr);
        EXPECT_EQ(r.d0, row.after);
        EXPECT_EQ(r.sr, 0x2700 | row.flags);
        EXPECT_EQ(r.cycles, row.cycles);
    }
}

TEST(ShiftRotate, the_count_register_is_read_before_the_shift) {
    // ASR.L D0,D0 with D0 = 3, ROL.L D0,D0 with D0 = 0x21 (33 steps).
    EXPECT_EQ(run_register(0xe0a0, 3, 0, 0x2700).d0, 0u);
    const register_run r = run_register(0xe1b8, 0x21, 0, 0x2700);
    EXPECT_EQ(r.d0, 0x42u);
    EXPECT_EQ(r.cycles, 74u);
}

TEST(ShiftRotate, the_flags_during_the_prefetch) {
    // Stopped at the prefetch: Dy unchanged, N and Z of the low word, V and C clear (C = X for
    // the rotates through X); the resume ends as a run in one slice does.
    const struct {
        uint16_t opcode;
        uint32_t d0;
        uint16_t sr, early;
    } rows[] = {
        {0xe380, 0x00018000, 0x2703, 0x2708},  // ASL.L #1,D0
        {0xe390, 0x00010000, 0x2710, 0x2715},  // ROXL.L #1,D0
        {0xe398, 0x00000000, 0x271f, 0x2714},  // ROL.L #1,D0
    };
    for (const auto& row : rows) {
        machine m;
        set_sr(m.cpu, row.sr);
        m.cpu.regs[0] = row.d0;
        place_instruction(m, 0x1000, {row.opcode, nop, nop});
        m.cpu.cycles_requested = m.cpu.cycles = 4;
        m.cpu.run();
        EXPECT_NE(m.cpu.resume_step, 0);
        EXPECT_EQ(m.cpu.regs[0], row.d0);
        EXPECT_EQ(m.cpu.sr, row.early);
        EXPECT_EQ(m.cpu.alu_flags, row.early & 0x1f);
    }
}

TEST(ShiftRotate, memory_words_by_one_bit_in_every_mode) {
    const struct {
        const char* name;
        uint16_t mode_bits;
        std::vector<uint16_t> extension;
        uint32_t a0, a0_after;
        uint64_t cycles;
    } modes[] = {
        {"ind", 0x10, {}, 0x3000, 0x3000, 12},
        {"postinc", 0x18, {}, 0x3000, 0x3002, 12},
        {"predec", 0x20, {}, 0x3002, 0x3000, 14},
        {"adisp", 0x28, {0x8000}, 0xb000, 0xb000, 16},
        {"aindex", 0x30, {0x9802}, 0x2000, 0x2000, 18},  // A1.l = 0xffe, d8 = 2
        {"absw", 0x38, {0x3000}, 0, 0, 16},
        {"absl", 0x39, {0x0000, 0x3000}, 0, 0, 20},
    };
    const uint16_t values[] = {0x8000, 0x4000, 0xc000, 0x0001, 0x8001, 0xffff, 0x0000};
    machine m;
    for (const auto& mode : modes) {
        for (const kind k : kinds) {
            for (const uint16_t value : values) {
                for (const bool x : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << mode.name << " kind " << int(k) << std::hex << " " << value << " x " << x);
                    set_sr(m.cpu, x ? 0x2712 : 0x2702);
                    m.cpu.regs[8] = mode.a0;
                    m.cpu.regs[9] = 0xffe;
                    m.bus.set_word(0x3000, value);
                    const uint16_t opcode = uint16_t(0xe0c0 | type_of(k) << 9 | (left(k) ? 0x100 : 0) | mode.mode_bits);
                    std::vector<uint16_t> words = {opcode};
                    words.insert(words.end(), mode.extension.begin(), mode.extension.end());
                    words.insert(words.end(), {nop, nop});
                    place_words(m, 0x1000, words);
                    const run_result r = run_whole(m);
                    const outcome expected = model(k, 2, value, 1, x);
                    EXPECT_EQ(m.bus.word(0x3000), expected.value);
                    EXPECT_EQ(m.cpu.sr, 0x2700 | expected.flags);
                    EXPECT_EQ(m.cpu.alu_flags, expected.flags);
                    EXPECT_EQ(m.cpu.regs[8], mode.a0_after);
                    EXPECT_EQ(r.cycles, mode.cycles);
                    ASSERT_GE(r.log.size(), 3u);
                    EXPECT_EQ(r.log[r.log.size() - 2].space, 1);  // the prefetch before the write
                    EXPECT_TRUE(r.log.back().write);
                }
            }
        }
    }
}

}  // namespace
}  // namespace m68ktest
