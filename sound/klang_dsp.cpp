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

int32_t klang_dsp_unpack(uint16_t word) {
    const int32_t s = (word >> 15) & 1;
    const int e = (word >> 11) & 15;
    const int32_t m = word & 0x7FF;
    if (e < 12)
        return sign_extend((s << 23) | ((s ^ 1) << 22) | (m << 11), 24) >> e;
    return sign_extend((s << 23) | (s << 22) | (m << 11), 24) >> 11;
}

uint16_t klang_dsp_pack(int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint32_t s = (v >> 23) & 1;
    uint32_t d = (v ^ (v << 1)) & 0xFFFFFF;
    int e = 0;
    while (e < 12 && !(d & 0x800000)) {
        d <<= 1;
        ++e;
    }
    const uint32_t m = e < 12 ? ((v << e) & 0x3FFFFF) >> 11 : v & 0x7FF;
    return uint16_t((s << 15) | (uint32_t(e) << 11) | (m & 0x7FF));
}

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

    for (int i = 0; i < program_length; ++i) {
        const decoded_step& d = steps[i];

        int32_t inputs;
        if (d.input_read < 32)
            inputs = mem_in[d.input_read];
        else if (d.input_read < 48)
            inputs = int32_t(uint32_t(mix[d.input_read - 32]) << 4);
        else if (d.input_read < 50)
            inputs = int32_t(external[d.input_read - 48]) * 256;
        else
            return;  // ends the pass where it stands: mix keeps its sums, counter stays

        if (d.input_write)
            mem_in[d.input_write_addr] = mem_value;
        if (alt && d.input_write && d.input_read == d.input_write_addr)
            inputs = mem_value;
        else
            inputs = sign_extend(inputs, 24);

        const int32_t t = sign_extend(temp[(counter + d.temp_read) & 127], 24);

        int32_t b = 0;
        if (!d.zero_b) {
            b = d.b_select ? acc : t;
            if (d.negate_b)
                b = int32_t(0u - uint32_t(b));
        }
        const int32_t x = d.x_input ? inputs : t;
        int32_t y;
        switch (d.y_select) {
        case 0: y = sign_extend(frac, 13); break;
        case 1: y = coef[d.coef_index] >> 3; break;
        case 2: y = sign_extend((y_reg >> 11) & 0x1FFF, 13); break;
        default: y = (y_reg >> 4) & 0xFFF; break;
        }
        const int32_t next_acc = int32_t(((int64_t(x) * y) >> 12) + b);

        int32_t shifted;
        switch (d.shift) {
        case 0: shifted = clamp24(acc); break;
        case 1: shifted = clamp24(int64_t(acc) * 2); break;
        case 2: shifted = sign_extend(int32_t(uint32_t(acc) << 1), 24); break;
        default: shifted = sign_extend(acc, 24); break;
        }

        if (d.temp_write)
            temp[(counter + d.temp_write_addr) & 127] = shifted;
        if (d.frac_latch)
            frac = d.shift == 3 ? (acc & 0xFFF) : ((shifted >> 11) & 0x1FFF);

        if ((i & 1) && (d.mem_read || d.mem_write)) {
            uint32_t address = addr[d.mem_addr];
            if (!d.table)
                address += counter;
            if (d.add_addr)
                address += uint32_t(addr_reg) & 0xFFF;
            if (d.next_addr)
                address += 1;
            address &= d.table ? 0xFFFFu : ring_length - 1;
            address += ring_base * 4096;
            const bool exists = uint64_t(address) * 2 < ram_size;
            if (d.mem_read) {
                const uint16_t word = exists ? ram[address] : 0;
                if (d.no_float)
                    mem_value = int32_t(uint32_t(word) << 8);
                else
                    mem_value = exists ? klang_dsp_unpack(word) : 0;
            }
            if (d.mem_write && exists)
                ram[address] = d.no_float ? uint16_t(shifted >> 8) : klang_dsp_pack(shifted);
        }

        if (d.addr_latch)
            addr_reg = d.shift == 3 ? ((shifted >> 12) & 0xFFF) : (inputs >> 16);
        if (d.effect_write)
            effect_out[d.effect_addr] = int16_t(effect_out[d.effect_addr] + (shifted >> 8));
        if (d.y_latch)
            y_reg = inputs;
        acc = next_acc;
    }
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
