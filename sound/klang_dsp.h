// The KLANG chip's effects processor: a microprogram of up to 128 steps run once per output
// sample over 24-bit fixed-point values, with a delay ring in the chip's sound RAM stored as
// 16-bit floating values. The 68000 loads it through the chip's register window (0x700-0xEE3).
// A program that stays unchanged runs as native code (klang_dsp_native.cpp).
#pragma once

#include <cstdint>

namespace snd {

struct klang_dsp;

// A program of the DSP translated to native code (klang_dsp_native.cpp). It owns the code; a
// copy starts without any and builds its own when it needs it.
struct klang_dsp_code {
    using pass_function = void (*)(klang_dsp*);
    pass_function run = nullptr;
    int steps = 0;                  // the steps it runs: up to the first that ends the pass
    const uint16_t* ram = nullptr;  // the sound RAM it was built for
    uint32_t ram_size = 0;

    klang_dsp_code() = default;
    klang_dsp_code(const klang_dsp_code&) {}
    klang_dsp_code& operator=(const klang_dsp_code&) {
        release();
        return *this;
    }
    ~klang_dsp_code() { release(); }
    void release();
};

// The delay memory's 16-bit floating format: sign in bit 15, exponent in bits 11-14, mantissa
// in bits 0-10. Values are 24-bit signed integers held in 32 bits. Exponents below 12 carry an
// implied leading bit (the inverse of the sign) and count right shifts; 12 to 15 hold a plain
// 12-bit value. Both run for every delay-ring access, so they are written without branches.
inline int32_t klang_dsp_unpack(uint16_t word) {
    const int32_t s = (word >> 15) & 1;
    const int e = (word >> 11) & 15;
    const int32_t m = word & 0x7FF;
    // Exponents 12 to 15 act as 11 with the sign in both top bits.
    const uint32_t wide = uint32_t(e >= 12);
    const int32_t top = (s << 23) | ((s ^ 1 ^ wide) << 22) | (m << 11);
    const int shift = e - int(wide) * (e - 11);
    return int32_t(uint32_t(top) << 8) >> (8 + shift);
}

inline uint16_t klang_dsp_pack(int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint32_t s = (v >> 23) & 1;
    // The exponent counts the copies of the sign below bit 23, up to 12.
    const uint32_t d = (v ^ (v << 1)) & 0xFFFFFF;
    const int leading = __builtin_clz(d | 1) - 8;
    const int e = leading < 12 ? leading : 12;
    const uint32_t normal = ((v << e) & 0x3FFFFF) >> 11;
    const uint32_t mask = 0u - uint32_t(e < 12);
    const uint32_t m = (normal & mask) | (v & 0x7FF & ~mask);
    return uint16_t((s << 15) | (uint32_t(e) << 11) | (m & 0x7FF));
}

struct klang_dsp {
    // The fields of one program step, split out when the step is written.
    struct decoded_step {
        uint8_t temp_read;   // work value read address
        uint8_t temp_write;  // write the shifter output to a work value
        uint8_t temp_write_addr;
        uint8_t x_input;      // X is the inputs value, else the work value read
        uint8_t y_select;     // 0 fraction, 1 coefficient, 2 and 3 parts of the Y register
        uint8_t input_read;   // 0-31 mem_in, 32-47 mix, 48-49 external; higher ends the pass
        uint8_t input_write;  // store the memory value into mem_in
        uint8_t input_write_addr;
        uint8_t table;  // memory address outside the ring
        uint8_t mem_write;
        uint8_t mem_read;
        uint8_t effect_write;
        uint8_t effect_addr;
        uint8_t addr_latch;
        uint8_t frac_latch;
        uint8_t shift;  // shifter mode 0-3
        uint8_t y_latch;
        uint8_t negate_b;
        uint8_t zero_b;
        uint8_t b_select;  // B is the accumulator, else the work value read
        uint8_t no_float;  // memory holds plain 16-bit words
        uint8_t coef_index;
        uint8_t mem_addr;   // index into addr
        uint8_t add_addr;   // add the address register
        uint8_t next_addr;  // add 1
        // derived when decoded, so that a pass runs with few branches
        uint8_t input_store;      // mem_in index the memory value goes to, 50 for none
        uint8_t reads_own_store;  // input_write and input_read equal input_write_addr
        uint8_t doubles;          // shifter modes 1 and 2 work on twice the accumulator
        uint8_t clamps;           // shifter modes 0 and 1 clamp
        uint8_t effect_index;     // effect_addr, 16 for none
        uint8_t memory_access;    // an odd step that reads or writes memory
        int32_t counter_mask;     // all ones unless table
        int32_t add_addr_mask;    // 0xFFF with add_addr
    };

    uint16_t* ram = nullptr;      // the chip's sound RAM, host-order words
    uint32_t ram_size = 0;        // bytes
    uint32_t ring_base = 0;       // units of 4,096 words
    uint32_t ring_length = 8192;  // words, a power of two
    int16_t coef[64] = {};
    uint16_t addr[32] = {};
    uint16_t program[512] = {};  // step s in words 4s to 4s + 3
    int32_t temp[128] = {};
    int32_t mem_in[32] = {};
    uint32_t counter = 0;  // decremented once per pass; only its low bits are ever used
    int32_t mix[16] = {};  // sums of the slots' sends, wrapping
    int16_t external[2] = {};
    int16_t effect_out[16] = {};
    bool alt = false;
    bool stopped = true;
    int program_length = 0;
    decoded_step steps[128] = {};
    uint64_t ending_steps[2] = {};  // one bit per step whose input address ends the pass

    // A program that has run unchanged for native_after passes is translated to native code,
    // which then runs the passes with exactly the interpreter's results; a change to a step
    // drops it. native_allowed off keeps the interpreter (tests compare the two).
    static constexpr uint32_t native_after = 256;
    bool native_allowed = true;
    uint32_t unchanged_passes = 0;
    klang_dsp_code native;

    void init(uint16_t* ram_words, uint32_t ram_bytes, bool alt_variant);
    void decode_step(int step);
    void start();
    void add_input(int32_t value, int channel) { mix[channel] = int32_t(uint32_t(mix[channel]) + uint32_t(value)); }
    void step();
    // The parts of a pass: the interpreter, or the native code (built on demand; false when it
    // cannot be built, and the interpreter stays).
    void interpret();
    bool build_native();
    // The steps that a pass runs: up to the first whose input address ends it.
    int steps_to_run() const;

    // The DSP's part of the chip's register window (byte addresses 0x700-0xFFF).
    uint16_t read(uint32_t address) const;
    void write(uint32_t address, uint16_t value);
};

}  // namespace snd
