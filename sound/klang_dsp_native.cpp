// The DSP program as native code, through sljit. A pass of the interpreter (klang_dsp.cpp)
// spends most of its time choosing, step by step, what the step's fields say; here each step
// becomes only the instructions its fields ask for. The results are the interpreter's to the
// bit: every value is computed the same way, in the same order where order matters.
//
// Registers during a pass:
//   S0 the klang_dsp          S1 accumulator   S2 fraction register (signed 13 bits)
//   S3 Y register             S4 address register   S5 memory value
//   R5 &temp[0]   R6 the counter   R0 inputs value   R1-R4 scratch
// Within a step: R0 the inputs value, R1 the work value read, R2 B and then the shifter
// output, R4 the next accumulator.
#include <cstddef>
#include <initializer_list>

#include "sound/klang_dsp.h"

extern "C" {
#include "sljitLir.h"
}

namespace snd {

namespace {

// unpack(w) = (base + (mantissa << 11)) >> shift, by the word's sign and exponent (w >> 11).
struct unpack_part {
    int32_t base;
    int32_t shift;
};

struct unpack_parts {
    unpack_part part[32];
    unpack_parts() {
        for (int s = 0; s < 2; ++s) {
            for (int e = 0; e < 16; ++e) {
                unpack_part& p = part[s << 4 | e];
                if (e < 12) {
                    p.base = s ? -0x800000 : 0x400000;  // the implied leading bit, sign-extended
                    p.shift = e;
                } else {
                    p.base = s ? -0x400000 : 0;  // a plain 12-bit value
                    p.shift = 11;
                }
            }
        }
    }
};

const unpack_parts unpack_table;

constexpr sljit_s32 dsp_ptr = SLJIT_S0;
constexpr sljit_s32 acc = SLJIT_S1;
constexpr sljit_s32 frac = SLJIT_S2;
constexpr sljit_s32 y_reg = SLJIT_S3;
constexpr sljit_s32 addr_reg = SLJIT_S4;
constexpr sljit_s32 mem_value = SLJIT_S5;
constexpr sljit_s32 inputs = SLJIT_R0;
constexpr sljit_s32 t_value = SLJIT_R1;
constexpr sljit_s32 shifted = SLJIT_R2;  // B before the product is taken
constexpr sljit_s32 scratch3 = SLJIT_R3;
constexpr sljit_s32 next_acc = SLJIT_R4;
constexpr sljit_s32 temp_base = SLJIT_R5;
constexpr sljit_s32 now = SLJIT_R6;

#define FIELD(name) SLJIT_MEM1(dsp_ptr), sljit_sw(offsetof(klang_dsp, name))
// Element `index` of an array member.
#define ELEMENT(name, index) \
    SLJIT_MEM1(dsp_ptr), sljit_sw(offsetof(klang_dsp, name) + size_t(index) * sizeof(klang_dsp{}.name[0]))

class Translator {
public:
    Translator(const klang_dsp& dsp, sljit_compiler* c) : d(dsp), c(c) {}

    void pass(int steps) {
        sljit_emit_enter(c, 0, SLJIT_ARGS1V(P), 7, 6, 0);
        for (sljit_s32 r : {acc, frac, y_reg, addr_reg, mem_value}) sljit_emit_op1(c, SLJIT_MOV, r, 0, SLJIT_IMM, 0);
        sljit_emit_op1(c, SLJIT_MOV_U32, now, 0, FIELD(counter));
        sljit_emit_op2(c, SLJIT_ADD, temp_base, 0, dsp_ptr, 0, SLJIT_IMM, sljit_sw(offsetof(klang_dsp, temp)));
        for (int i = 0; i < steps; ++i) step(d.steps[i]);
        sljit_emit_return_void(c);
    }

private:
    const klang_dsp& d;
    sljit_compiler* c;

    void op1(sljit_s32 op, sljit_s32 dst, sljit_sw dstw, sljit_s32 src, sljit_sw srcw) {
        sljit_emit_op1(c, op, dst, dstw, src, srcw);
    }
    void op2(sljit_s32 op, sljit_s32 dst, sljit_s32 src1, sljit_sw src1w, sljit_s32 src2, sljit_sw src2w) {
        sljit_emit_op2(c, op, dst, 0, src1, src1w, src2, src2w);
    }
    void imm2(sljit_s32 op, sljit_s32 dst, sljit_s32 src, sljit_sw value) { op2(op, dst, src, 0, SLJIT_IMM, value); }
    // dst = value when dst compares `type` against it (signed 32 bits or, with wide, 64 bits).
    void clamp_at(sljit_s32 dst, sljit_s32 set, sljit_s32 type, sljit_sw value, bool wide) {
        const sljit_s32 size = wide ? 0 : SLJIT_32;
        sljit_emit_op2u(c, SLJIT_SUB | size | set, dst, 0, SLJIT_IMM, value);
        sljit_emit_select(c, type | size, dst, SLJIT_IMM, value, dst);
    }
    // The work value at (counter + offset) AND 127.
    sljit_sw temp_slot(sljit_s32 index_reg, int offset) {
        imm2(SLJIT_ADD, index_reg, now, offset);
        imm2(SLJIT_AND, index_reg, index_reg, 127);
        return 2;  // the index's scale in SLJIT_MEM2(temp_base, index_reg)
    }

    void step(const klang_dsp::decoded_step& s) {
        // 1-2. The inputs value, then the store of the memory value into mem_in.
        if (s.input_read < 32) {
            op1(SLJIT_MOV32, inputs, 0, ELEMENT(mem_in, s.input_read));
            imm2(SLJIT_SHL32, inputs, inputs, 8);
            imm2(SLJIT_ASHR32, inputs, inputs, 8);
        } else if (s.input_read < 48) {
            // (mix << 4), sign-extended from 24 bits
            op1(SLJIT_MOV32, inputs, 0, ELEMENT(mix, s.input_read - 32));
            imm2(SLJIT_SHL32, inputs, inputs, 12);
            imm2(SLJIT_ASHR32, inputs, inputs, 8);
        } else {
            op1(SLJIT_MOV_S16, inputs, 0, ELEMENT(external, s.input_read - 48));
            imm2(SLJIT_SHL32, inputs, inputs, 8);
        }
        if (s.input_write) op1(SLJIT_MOV32, ELEMENT(mem_in, s.input_write_addr), mem_value, 0);
        if (d.alt && s.reads_own_store) op1(SLJIT_MOV32, inputs, 0, mem_value, 0);

        // 3-5. The work value, B and X.
        const bool b_from_temp = !s.zero_b && !s.b_select;
        if (b_from_temp || !s.x_input) {
            const sljit_sw scale = temp_slot(t_value, s.temp_read);
            op1(SLJIT_MOV32, t_value, 0, SLJIT_MEM2(temp_base, t_value), scale);
        }
        if (!s.zero_b) {
            const sljit_s32 b = s.b_select ? acc : t_value;
            if (s.negate_b)
                op2(SLJIT_SUB32, shifted, SLJIT_IMM, 0, b, 0);
            else
                op1(SLJIT_MOV32, shifted, 0, b, 0);
        }
        const sljit_s32 x = s.x_input ? inputs : t_value;

        // 6-7. Y, and the next accumulator ((X x Y) >> 12) + B with a 64-bit product.
        switch (s.y_select) {
        case 0: op1(SLJIT_MOV_S32, scratch3, 0, frac, 0); break;
        case 1:
            op1(SLJIT_MOV_S16, scratch3, 0, ELEMENT(coef, s.coef_index));
            imm2(SLJIT_ASHR, scratch3, scratch3, 3);
            break;
        case 2:
            // bits 11-23 of the Y register as a signed value (the register may hold a memory
            // value that was not sign-extended)
            imm2(SLJIT_SHL32, scratch3, y_reg, 8);
            imm2(SLJIT_ASHR32, scratch3, scratch3, 19);
            op1(SLJIT_MOV_S32, scratch3, 0, scratch3, 0);
            break;
        default:
            imm2(SLJIT_LSHR32, scratch3, y_reg, 4);
            imm2(SLJIT_AND, scratch3, scratch3, 0xFFF);
            break;
        }
        op1(SLJIT_MOV_S32, next_acc, 0, x, 0);
        op2(SLJIT_MUL, next_acc, next_acc, 0, scratch3, 0);
        imm2(SLJIT_ASHR, next_acc, next_acc, 12);
        if (!s.zero_b) op2(SLJIT_ADD32, next_acc, next_acc, 0, shifted, 0);

        // 8. The shifter, on the current accumulator, when anything takes its output.
        const bool memory_write = s.memory_access && s.mem_write;
        const bool needs_shifter = s.temp_write || (s.frac_latch && s.shift != 3) || memory_write ||
                                   (s.addr_latch && s.shift == 3) || s.effect_write;
        if (needs_shifter) {
            switch (s.shift) {
            case 0:
                op1(SLJIT_MOV32, shifted, 0, acc, 0);
                clamp_at(shifted, SLJIT_SET_SIG_GREATER, SLJIT_SIG_GREATER, 0x7FFFFF, false);
                clamp_at(shifted, SLJIT_SET_SIG_LESS, SLJIT_SIG_LESS, -0x800000, false);
                break;
            case 1:
                op1(SLJIT_MOV_S32, shifted, 0, acc, 0);
                imm2(SLJIT_SHL, shifted, shifted, 1);
                clamp_at(shifted, SLJIT_SET_SIG_GREATER, SLJIT_SIG_GREATER, 0x7FFFFF, true);
                clamp_at(shifted, SLJIT_SET_SIG_LESS, SLJIT_SIG_LESS, -0x800000, true);
                break;
            case 2:
                imm2(SLJIT_SHL32, shifted, acc, 9);
                imm2(SLJIT_ASHR32, shifted, shifted, 8);
                break;
            default:
                imm2(SLJIT_SHL32, shifted, acc, 8);
                imm2(SLJIT_ASHR32, shifted, shifted, 8);
                break;
            }
        }

        // 9-10. The work value write and the fraction register.
        if (s.temp_write) {
            const sljit_sw scale = temp_slot(t_value, s.temp_write_addr);
            op1(SLJIT_MOV32, SLJIT_MEM2(temp_base, t_value), scale, shifted, 0);
        }
        if (s.frac_latch) {
            if (s.shift == 3)
                imm2(SLJIT_AND32, frac, acc, 0xFFF);
            else
                imm2(SLJIT_ASHR32, frac, shifted, 11);
        }

        // The old accumulator and the inputs value are done with now, except for the address
        // latch, whose new value waits in R0 until the memory access has used the old one.
        op1(SLJIT_MOV32, acc, 0, next_acc, 0);
        if (s.y_latch) op1(SLJIT_MOV32, y_reg, 0, inputs, 0);
        if (s.effect_write) {
            op1(SLJIT_MOV_U16, t_value, 0, ELEMENT(effect_out, s.effect_addr));
            imm2(SLJIT_ASHR32, scratch3, shifted, 8);
            op2(SLJIT_ADD32, t_value, t_value, 0, scratch3, 0);
            op1(SLJIT_MOV_U16, ELEMENT(effect_out, s.effect_addr), t_value, 0);
        }
        if (s.addr_latch) {
            if (s.shift == 3) {
                imm2(SLJIT_ASHR32, inputs, shifted, 12);
                imm2(SLJIT_AND32, inputs, inputs, 0xFFF);
            } else {
                imm2(SLJIT_ASHR32, inputs, inputs, 16);
            }
        }

        // 11. Memory, in odd steps.
        if (s.memory_access) memory(s);
        if (s.addr_latch) op1(SLJIT_MOV32, addr_reg, 0, inputs, 0);
    }

    // Uses R1, R3 and R4; R2 holds the shifter output.
    void memory(const klang_dsp::decoded_step& s) {
        const sljit_s32 address = t_value, pointer = scratch3, word = next_acc;
        op1(SLJIT_MOV_U16, address, 0, ELEMENT(addr, s.mem_addr));
        if (!s.table) op2(SLJIT_ADD, address, address, 0, now, 0);
        if (s.add_addr) {
            imm2(SLJIT_AND, pointer, addr_reg, 0xFFF);
            op2(SLJIT_ADD, address, address, 0, pointer, 0);
        }
        if (s.next_addr) imm2(SLJIT_ADD, address, address, 1);
        if (s.table) {
            imm2(SLJIT_AND, address, address, 0xFFFF);
        } else {
            op1(SLJIT_MOV_U32, pointer, 0, FIELD(ring_length));
            imm2(SLJIT_SUB, pointer, pointer, 1);
            op2(SLJIT_AND, address, address, 0, pointer, 0);
        }
        op1(SLJIT_MOV_U32, pointer, 0, FIELD(ring_base));
        imm2(SLJIT_SHL, pointer, pointer, 12);
        op2(SLJIT_ADD, address, address, 0, pointer, 0);

        // A word that lies past the end of the RAM reads 0 and is not written.
        const sljit_uw words = (sljit_uw(d.ram_size) + 1) / 2;
        sljit_jump* missing = sljit_emit_cmp(c, SLJIT_GREATER_EQUAL, address, 0, SLJIT_IMM, sljit_sw(words));
        imm2(SLJIT_SHL, address, address, 1);
        op2(SLJIT_ADD, pointer, address, 0, SLJIT_IMM, sljit_sw(d.ram));
        if (s.mem_read) {
            op1(SLJIT_MOV_U16, word, 0, SLJIT_MEM1(pointer), 0);
            if (s.no_float) {
                imm2(SLJIT_SHL32, mem_value, word, 8);
            } else {
                imm2(SLJIT_LSHR32, address, word, 11);
                imm2(SLJIT_SHL, address, address, 3);  // sizeof(unpack_part)
                imm2(SLJIT_AND32, mem_value, word, 0x7FF);
                imm2(SLJIT_SHL32, mem_value, mem_value, 11);
                op2(SLJIT_ADD32, mem_value, mem_value, 0, SLJIT_MEM1(address), sljit_sw(&unpack_table.part[0].base));
                op1(SLJIT_MOV32, address, 0, SLJIT_MEM1(address), sljit_sw(&unpack_table.part[0].shift));
                op2(SLJIT_ASHR32, mem_value, mem_value, 0, address, 0);
            }
        }
        if (s.mem_write) {
            if (s.no_float)
                imm2(SLJIT_ASHR32, word, shifted, 8);
            else
                pack(word, address);
            op1(SLJIT_MOV_U16, SLJIT_MEM1(pointer), 0, word, 0);
        }
        sljit_jump* done = s.mem_read ? sljit_emit_jump(c, SLJIT_JUMP) : nullptr;
        sljit_set_label(missing, sljit_emit_label(c));
        if (s.mem_read) op1(SLJIT_MOV, mem_value, 0, SLJIT_IMM, 0);
        if (done) sljit_set_label(done, sljit_emit_label(c));
    }

    // out = pack(shifter output), with `spare` as scratch. The exponent counts the copies of
    // the sign below bit 23, up to 12; the mantissa is taken after a shift of at most 11, which
    // for exponent 12 is the value's low 11 bits, as the format wants.
    void pack(sljit_s32 out, sljit_s32 spare) {
        imm2(SLJIT_SHL32, spare, shifted, 1);
        op2(SLJIT_XOR32, spare, spare, 0, shifted, 0);
        imm2(SLJIT_AND32, spare, spare, 0xFFFFFF);
        imm2(SLJIT_OR32, spare, spare, 1);
        op1(SLJIT_CLZ32, spare, 0, spare, 0);
        imm2(SLJIT_SUB32, spare, spare, 8);
        op1(SLJIT_MOV32, out, 0, spare, 0);
        clamp_at(out, SLJIT_SET_SIG_GREATER, SLJIT_SIG_GREATER, 11, false);
        op2(SLJIT_SHL32, out, shifted, 0, out, 0);
        imm2(SLJIT_AND32, out, out, 0x3FFFFF);
        imm2(SLJIT_LSHR32, out, out, 11);
        clamp_at(spare, SLJIT_SET_SIG_GREATER, SLJIT_SIG_GREATER, 12, false);
        imm2(SLJIT_SHL32, spare, spare, 11);
        op2(SLJIT_OR32, out, out, 0, spare, 0);
        imm2(SLJIT_LSHR32, spare, shifted, 8);
        imm2(SLJIT_AND32, spare, spare, 0x8000);
        op2(SLJIT_OR32, out, out, 0, spare, 0);
    }
};

#undef ELEMENT
#undef FIELD

}  // namespace

void klang_dsp_code::release() {
    if (run) sljit_free_code(reinterpret_cast<void*>(run), nullptr);
    run = nullptr;
    steps = 0;
}

bool klang_dsp::build_native() {
    native.release();
    sljit_compiler* compiler = sljit_create_compiler(nullptr);
    if (!compiler) return false;
    const int steps = steps_to_run();
    Translator(*this, compiler).pass(steps);
    void* code =
        sljit_get_compiler_error(compiler) == SLJIT_SUCCESS ? sljit_generate_code(compiler, 0, nullptr) : nullptr;
    sljit_free_compiler(compiler);
    if (!code) return false;
    native.run = reinterpret_cast<klang_dsp_code::pass_function>(code);
    native.steps = steps;
    native.ram = ram;
    native.ram_size = ram_size;
    return true;
}

}  // namespace snd
