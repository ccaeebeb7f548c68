#include "sound/klang_dsp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound/klang_log.h"

namespace snd {

namespace {

int32_t sign_extend(int32_t value, int bits) {
    const int shift = 32 - bits;
    return int32_t(uint32_t(value) << shift) >> shift;
}

// a when the flag is set, else b, as masks: the flags of a program change step by step, so a
// pass must not branch on them.
inline int32_t pick(int flag, int32_t a, int32_t b) {
    return __builtin_expect_with_probability(flag != 0, 1, 0.5) ? a : b;
}

int32_t clamp24(int64_t value) { return int32_t(std::clamp<int64_t>(value, -0x800000, 0x7FFFFF)); }

}  // namespace

void klang_dsp::init(uint16_t* ram_words, uint32_t ram_bytes, bool alt_variant) {
    *this = klang_dsp{};
    ram = ram_words;
    ram_size = ram_bytes;
    alt = alt_variant;
}

void klang_dsp::decode_step(int index) {
    native.release();
    unchanged_passes = 0;
    const uint16_t* w = &program[4 * index];
    decoded_step& d = steps[index];
    d.temp_read = (w[0] >> 8) & 0x7F;
    d.temp_write = (w[0] >> 7) & 1;
    d.temp_write_addr = w[0] & 0x7F;
    d.x_input = (w[1] >> 15) & 1;
    d.y_select = (w[1] >> 13) & 3;
    d.input_read = (w[1] >> 6) & 0x3F;
    d.input_write = (w[1] >> 5) & 1;
    d.input_write_addr = w[1] & 0x1F;
    d.table = (w[2] >> 15) & 1;
    d.mem_write = (w[2] >> 14) & 1;
    d.mem_read = (w[2] >> 13) & 1;
    d.effect_write = (w[2] >> 12) & 1;
    d.effect_addr = (w[2] >> 8) & 0xF;
    d.addr_latch = (w[2] >> 7) & 1;
    d.frac_latch = (w[2] >> 6) & 1;
    d.shift = (w[2] >> 4) & 3;
    d.y_latch = (w[2] >> 3) & 1;
    d.negate_b = (w[2] >> 2) & 1;
    d.zero_b = (w[2] >> 1) & 1;
    d.b_select = w[2] & 1;
    d.no_float = (w[3] >> 15) & 1;
    d.coef_index = (w[3] >> 9) & 0x3F;
    d.mem_addr = (w[3] >> 2) & 0x1F;
    d.add_addr = (w[3] >> 1) & 1;
    d.next_addr = w[3] & 1;
    d.input_store = d.input_write ? d.input_write_addr : 50;
    d.reads_own_store = d.input_write && d.input_read == d.input_write_addr;
    d.doubles = d.shift == 1 || d.shift == 2;
    d.clamps = d.shift < 2;
    d.effect_index = d.effect_write ? d.effect_addr : 16;
    d.memory_access = (index & 1) && (d.mem_read || d.mem_write);
    d.counter_mask = d.table ? 0 : -1;
    d.add_addr_mask = d.add_addr ? 0xFFF : 0;
    const uint64_t bit = uint64_t(1) << (index & 63);
    if (d.input_read >= 50)
        ending_steps[index >> 6] |= bit;
    else
        ending_steps[index >> 6] &= ~bit;
}

void klang_dsp::start() {
    stopped = false;
    program_length = 0;
    for (int s = 0; s < 128; ++s) {
        if (program[4 * s] | program[4 * s + 1] | program[4 * s + 2] | program[4 * s + 3]) program_length = s + 1;
        decode_step(s);
    }
}

int klang_dsp::steps_to_run() const {
    const int first_end = ending_steps[0]   ? __builtin_ctzll(ending_steps[0])
                          : ending_steps[1] ? 64 + __builtin_ctzll(ending_steps[1])
                                            : 128;
    return std::min(program_length, first_end);
}

void klang_dsp::step() {
    if (stopped) return;
    if (native_allowed && !native.run && ++unchanged_passes >= native_after && !build_native()) {
        std::fprintf(stderr, "klang: the effects program could not be made native; it stays interpreted\n");
        native_allowed = false;
    }
    if (native.run && (native.ram != ram || native.ram_size != ram_size)) {
        native.release();  // built for another RAM: built again later
        unchanged_passes = 0;
    }
    if (!native.run) {
        interpret();
        return;
    }
    std::memset(effect_out, 0, sizeof effect_out);
    native.run(this);
    if (native.steps < program_length)
        return;  // an input address past 49 ended the pass: mix keeps its sums, counter stays
    std::memset(mix, 0, sizeof mix);
    counter -= 1;
}

void klang_dsp::interpret() {
    // The pass works on local copies: the inputs in one bank (mem_in, then mix << 4, then the
    // external inputs << 8, then a slot for stores that a step does not make) and the effect
    // sums with a slot of their own for steps that add nothing. Sums wrap like the 16-bit
    // outputs they end in.
    int32_t bank[51];
    std::memcpy(bank, mem_in, sizeof mem_in);
    for (int k = 0; k < 16; ++k) bank[32 + k] = int32_t(uint32_t(mix[k]) << 4);
    bank[48] = external[0] * 256;
    bank[49] = external[1] * 256;
    int32_t effects[17] = {};

    int32_t acc = 0;
    int32_t frac = 0;      // the fraction register as a signed 13-bit value
    int32_t y_reg = 0;     // 24 bits
    int32_t y_high = 0;    // bits 11-23 of the Y register, signed
    int32_t y_mid = 0;     // bits 4-15 of the Y register
    int32_t addr_reg = 0;  // 12 bits
    int32_t mem_value = 0;

    const int last = steps_to_run();
    const uint32_t ring_mask = ring_length - 1;
    const uint32_t ring_offset = ring_base * 4096;
    const uint32_t now = counter;

    for (int i = 0; i < last; ++i) {
        const decoded_step& d = steps[i];

        const int32_t read = sign_extend(bank[d.input_read], 24);
        bank[d.input_store] = mem_value;
        const int32_t inputs = pick(alt && d.reads_own_store, mem_value, read);

        // Work values are shifter outputs, always within 24 bits already.
        const int32_t t = temp[(now + d.temp_read) & 127];

        const int32_t negate = -int32_t(d.negate_b);
        int32_t b = pick(d.b_select, acc, t);
        b = int32_t((uint32_t(b) ^ uint32_t(negate)) - uint32_t(negate));
        b = pick(d.zero_b, 0, b);
        const int32_t x = pick(d.x_input, inputs, t);
        const int32_t y_coef = coef[d.coef_index] >> 3;
        const int32_t y_odd = pick(d.y_select & 2, y_mid, y_coef);
        const int32_t y_even = pick(d.y_select & 2, y_high, frac);
        const int32_t y = pick(d.y_select & 1, y_odd, y_even);
        const int32_t next_acc = int32_t(((int64_t(x) * y) >> 12) + b);

        const int64_t v = int64_t(acc) << d.doubles;
        const int32_t shifted = pick(d.clamps, clamp24(v), sign_extend(int32_t(v), 24));

        if (d.temp_write) temp[(now + d.temp_write_addr) & 127] = shifted;
        const int32_t latched_frac = sign_extend(pick(d.shift == 3, acc & 0xFFF, (shifted >> 11) & 0x1FFF), 13);
        frac = pick(d.frac_latch, latched_frac, frac);

        if (d.memory_access) {
            uint32_t address = addr[d.mem_addr] + (now & uint32_t(d.counter_mask)) +
                               (uint32_t(addr_reg) & uint32_t(d.add_addr_mask)) + d.next_addr;
            address = (address & (d.table ? 0xFFFFu : ring_mask)) + ring_offset;
            const bool exists = uint64_t(address) * 2 < ram_size;
            const uint16_t word = exists ? ram[address] : 0;
            const int32_t plain = int32_t(uint32_t(word) << 8);
            const int32_t unpacked = pick(exists, klang_dsp_unpack(word), 0);
            mem_value = pick(d.mem_read, pick(d.no_float, plain, unpacked), mem_value);
            const uint16_t packed = klang_dsp_pack(shifted);
            if (d.mem_write && exists) ram[address] = d.no_float ? uint16_t(shifted >> 8) : packed;
        }

        const int32_t latched_addr = pick(d.shift == 3, (shifted >> 12) & 0xFFF, inputs >> 16);
        addr_reg = pick(d.addr_latch, latched_addr, addr_reg);
        if (d.effect_write) effects[d.effect_addr] += shifted >> 8;
        y_reg = pick(d.y_latch, inputs, y_reg);
        y_high = sign_extend((y_reg >> 11) & 0x1FFF, 13);
        y_mid = (y_reg >> 4) & 0xFFF;
        acc = next_acc;
    }
    std::memcpy(mem_in, bank, sizeof mem_in);
    for (int k = 0; k < 16; ++k) effect_out[k] = int16_t(effects[k]);
    if (last < program_length) return;  // an input address past 49 ended the pass: mix keeps its sums, counter stays
    std::memset(mix, 0, sizeof mix);
    counter -= 1;
}

uint16_t klang_dsp::read(uint32_t address) const {
    if (address >= 0xEE0) sound_log_uint("KLANG Reading from EXTS register %08x\n", address);
    if (address < 0x700) return 0;
    if (address < 0x780) return uint16_t(coef[(address - 0x700) / 2]);
    if (address < 0x7C0) return addr[(address - 0x780) / 2];
    if (address < 0x800) return alt ? addr[(address - 0x7C0) / 2] : 0;
    if (address < 0xC00) return program[(address - 0x800) / 2];
    auto half = [address](int32_t value) { return uint16_t((address & 2) ? uint32_t(value) : uint32_t(value) >> 16); };
    if (address < 0xE00) return half(temp[(address / 4) & 127]);
    if (address < 0xE80) return half(mem_in[(address / 4) & 31]);
    if (address < 0xEC0) return half(mix[(address / 4) & 15]);
    if (address < 0xEE0) return uint16_t(effect_out[(address - 0xEC0) / 2]);
    if (address < 0xEE4) return uint16_t(external[(address - 0xEE0) / 2]);
    return 0;
}

void klang_dsp::write(uint32_t address, uint16_t value) {
    if (address < 0x700) return;
    if (address < 0x780) {
        coef[(address - 0x700) / 2] = int16_t(value);
    } else if (address < 0x7C0) {
        addr[(address - 0x780) / 2] = value;
    } else if (address < 0x800) {
        if (alt) addr[(address - 0x7C0) / 2] = value;
    } else if (address < 0xC00) {
        const uint32_t word = (address - 0x800) / 2;
        program[word] = value;
        decode_step(int(word / 4));
        if (address == 0xBF0) start();
    }
}

}  // namespace snd
