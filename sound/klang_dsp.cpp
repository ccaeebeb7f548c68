#include "sound/klang_dsp.h"

#include <algorithm>
#include <cstring>

#include "sound/klang_log.h"

namespace {

int32_t sign_extend(int32_t value, int bits) {
    const int shift = 32 - bits;
    return int32_t(uint32_t(value) << shift) >> shift;
}

int32_t clamp24(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, -0x800000, 0x7FFFFF));
}

}  // namespace

void klang_dsp::init(uint16_t* ram_words, uint32_t ram_bytes, bool alt_variant) {
    *this = klang_dsp{};
    ram = ram_words;
    ram_size = ram_bytes;
    alt = alt_variant;
}

void klang_dsp::decode_step(int index) {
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
    d.input_kind = d.input_read < 32 ? 0 : d.input_read < 48 ? 1 : d.input_read < 50 ? 2 : 3;
    d.input_index = d.input_read < 32 ? d.input_read : d.input_read < 48 ? d.input_read - 32 : d.input_read - 48;
    d.memory_access = (index & 1) && (d.mem_read || d.mem_write);
    const uint64_t bit = uint64_t(1) << (index & 63);
    if (d.input_kind == 3)
        ending_steps[index >> 6] |= bit;
    else
        ending_steps[index >> 6] &= ~bit;
}

void klang_dsp::start() {
    stopped = false;
    program_length = 0;
    for (int s = 0; s < 128; ++s) {
        if (program[4 * s] | program[4 * s + 1] | program[4 * s + 2] | program[4 * s + 3])
            program_length = s + 1;
        decode_step(s);
    }
}

void klang_dsp::step() {
    if (stopped)
        return;
    std::memset(effect_out, 0, sizeof effect_out);
    int32_t acc = 0;
    int32_t frac = 0;       // 13 bits
    int32_t y_reg = 0;      // 24 bits
    int32_t addr_reg = 0;   // 12 bits are used
    int32_t mem_value = 0;
    int32_t discard = 0;    // where a step's unwanted store goes, so that stores need no branch

    const int first_end = ending_steps[0] ? __builtin_ctzll(ending_steps[0])
                          : ending_steps[1] ? 64 + __builtin_ctzll(ending_steps[1])
                                            : 128;
    const int last = std::min(program_length, first_end);
    // The external inputs do not change during a pass; as 32-bit values they share the
    // inputs' lookup with mem_in and mix.
    const int32_t external_in[2] = {external[0], external[1]};
    const int32_t* const input_bank[3] = {mem_in, mix, external_in};
    constexpr int input_shift[3] = {0, 4, 8};
    const uint32_t ring_mask = ring_length - 1;
    const uint32_t ring_offset = ring_base * 4096;

    for (int i = 0; i < last; ++i) {
        const decoded_step& d = steps[i];

        int32_t inputs = int32_t(uint32_t(input_bank[d.input_kind][d.input_index]) << input_shift[d.input_kind]);
        *(d.input_write ? &mem_in[d.input_write_addr] : &discard) = mem_value;
        inputs = (alt && d.input_write && d.input_read == d.input_write_addr) ? mem_value : sign_extend(inputs, 24);

        const int32_t t = sign_extend(temp[(counter + d.temp_read) & 127], 24);

        int32_t b = d.b_select ? acc : t;
        b = d.negate_b ? int32_t(0u - uint32_t(b)) : b;
        b = d.zero_b ? 0 : b;
        const int32_t x = d.x_input ? inputs : t;
        // Both selections below are written as pairs of choices so that they compile to
        // conditional moves: programs mix the modes step by step.
        const int32_t y_low = (d.y_select & 1) ? coef[d.coef_index] >> 3 : sign_extend(frac, 13);
        const int32_t y_high = (d.y_select & 1) ? (y_reg >> 4) & 0xFFF : sign_extend((y_reg >> 11) & 0x1FFF, 13);
        const int32_t y = (d.y_select & 2) ? y_high : y_low;
        const int32_t next_acc = int32_t(((int64_t(x) * y) >> 12) + b);

        const int64_t doubled = int64_t(acc) * 2;
        const int32_t shifted_low = (d.shift & 1) ? clamp24(doubled) : clamp24(acc);
        const int32_t shifted_high = (d.shift & 1) ? sign_extend(acc, 24) : sign_extend(int32_t(doubled), 24);
        const int32_t shifted = (d.shift & 2) ? shifted_high : shifted_low;

        *(d.temp_write ? &temp[(counter + d.temp_write_addr) & 127] : &discard) = shifted;
        const int32_t latched_frac = d.shift == 3 ? (acc & 0xFFF) : ((shifted >> 11) & 0x1FFF);
        frac = d.frac_latch ? latched_frac : frac;

        if (d.memory_access) {
            uint32_t address = addr[d.mem_addr] + (d.table ? 0 : counter) +
                               (d.add_addr ? uint32_t(addr_reg) & 0xFFF : 0) + d.next_addr;
            address = (address & (d.table ? 0xFFFFu : ring_mask)) + ring_offset;
            const bool exists = uint64_t(address) * 2 < ram_size;
            const uint16_t word = exists ? ram[address] : 0;
            const int32_t plain = int32_t(uint32_t(word) << 8);
            const int32_t unpacked = exists ? klang_dsp_unpack(word) : 0;
            mem_value = d.mem_read ? (d.no_float ? plain : unpacked) : mem_value;
            const uint16_t packed = klang_dsp_pack(shifted);
            if (d.mem_write && exists)
                ram[address] = d.no_float ? uint16_t(shifted >> 8) : packed;
        }

        const int32_t latched_addr = d.shift == 3 ? ((shifted >> 12) & 0xFFF) : (inputs >> 16);
        addr_reg = d.addr_latch ? latched_addr : addr_reg;
        effect_out[d.effect_addr] = int16_t(effect_out[d.effect_addr] + (d.effect_write ? shifted >> 8 : 0));
        y_reg = d.y_latch ? inputs : y_reg;
        acc = next_acc;
    }
    if (last < program_length)
        return;  // an input address past 49 ended the pass: mix keeps its sums, counter stays
    std::memset(mix, 0, sizeof mix);
    counter -= 1;
}

uint16_t klang_dsp::read(uint32_t address) const {
    if (address >= 0xEE0)
        sound_log_uint("KLANG Reading from EXTS register %08x\n", address);
    if (address < 0x700)
        return 0;
    if (address < 0x780)
        return uint16_t(coef[(address - 0x700) / 2]);
    if (address < 0x7C0)
        return addr[(address - 0x780) / 2];
    if (address < 0x800)
        return alt ? addr[(address - 0x7C0) / 2] : 0;
    if (address < 0xC00)
        return program[(address - 0x800) / 2];
    auto half = [address](int32_t value) {
        return uint16_t((address & 2) ? uint32_t(value) : uint32_t(value) >> 16);
    };
    if (address < 0xE00)
        return half(temp[(address / 4) & 127]);
    if (address < 0xE80)
        return half(mem_in[(address / 4) & 31]);
    if (address < 0xEC0)
        return half(mix[(address / 4) & 15]);
    if (address < 0xEE0)
        return uint16_t(effect_out[(address - 0xEC0) / 2]);
    if (address < 0xEE4)
        return uint16_t(external[(address - 0xEE0) / 2]);
    return 0;
}

void klang_dsp::write(uint32_t address, uint16_t value) {
    if (address < 0x700)
        return;
    if (address < 0x780) {
        coef[(address - 0x700) / 2] = int16_t(value);
    } else if (address < 0x7C0) {
        addr[(address - 0x780) / 2] = value;
    } else if (address < 0x800) {
        if (alt)
            addr[(address - 0x7C0) / 2] = value;
    } else if (address < 0xC00) {
        const uint32_t word = (address - 0x800) / 2;
        program[word] = value;
        decode_step(int(word / 4));
        if (address == 0xBF0)
            start();
    }
}
