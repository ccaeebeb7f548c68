// Loads and stores: aligned accesses to main RAM in native code, everything else through the
// bus trampolines (or, for the 64-bit forms, the interpreter) out of line. Stores into compiled
// words are reported, so that the code can never run stale.
#include "cpu/ppc_fields.h"
#include "cpu/ppcrec/runtime.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

using namespace ppc::field;

namespace {

constexpr uint32_t byte_limit = ppc::ram_size;  // a byte access below it is in RAM
constexpr uint32_t half_outside = 0xFF800001;   // any of these set: not an aligned RAM half
constexpr uint32_t word_outside = 0xFF800003;
constexpr uint32_t double_limit = 0x7FFFF8;  // an aligned double below it is in RAM

bool is_update(const ppc::Instruction& row) { return (row.flags & ppc::flag::update) != 0; }

// The X forms add rB; the D forms add the displacement.
bool is_indexed(const ppc::Instruction& row) { return row.form == ppc::Form::x; }

}  // namespace

const void* Translator::bus_read(Width width) {
    switch (width) {
    case Width::byte: return reinterpret_cast<const void*>(&bus_read8);
    case Width::half: return reinterpret_cast<const void*>(&bus_read16);
    default: return reinterpret_cast<const void*>(&bus_read32);
    }
}

const void* Translator::bus_write(Width width) {
    switch (width) {
    case Width::byte: return reinterpret_cast<const void*>(&bus_write8);
    case Width::half: return reinterpret_cast<const void*>(&bus_write16);
    default: return reinterpret_cast<const void*>(&bus_write32);
    }
}

// (rA or 0) + d or (rA or 0) + rB; the update forms use rA even when it is r0. sljit's 32-bit
// operations leave the upper half of the host register clear, so R0 can index RAM at once.
void Translator::effective_address(uint32_t w, bool indexed, bool update) {
    bool base = update || ra(w) != 0;
    if (indexed) {
        if (base)
            op2(SLJIT_ADD32, reg(SLJIT_R0), gpr(ra(w)), gpr(rb(w)));
        else
            op1(SLJIT_MOV32, reg(SLJIT_R0), gpr(rb(w)));
    } else {
        if (base)
            op2(SLJIT_ADD32, reg(SLJIT_R0), gpr(ra(w)), imm32(simm(w)));
        else
            op1(SLJIT_MOV32, reg(SLJIT_R0), imm32(simm(w)));
    }
}

void Translator::load(Width width, const Finish& finish) {
    sljit_jump* slow;
    switch (width) {
    case Width::byte:
        slow = cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(byte_limit));
        op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R0), imm(3));
        op1(SLJIT_MOV32_U8, reg(SLJIT_R2), {SLJIT_MEM2(reg_ram, SLJIT_R1), 0});
        break;
    case Width::half:
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm32(half_outside));
        slow = jump(SLJIT_NOT_ZERO);
        op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R0), imm(2));
        op1(SLJIT_MOV32_U16, reg(SLJIT_R2), {SLJIT_MEM2(reg_ram, SLJIT_R1), 0});
        break;
    default:
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm32(word_outside));
        slow = jump(SLJIT_NOT_ZERO);
        op1(SLJIT_MOV32, reg(SLJIT_R2), {SLJIT_MEM2(reg_ram, SLJIT_R0), 0});
        break;
    }
    finish(SLJIT_R2, reg(SLJIT_R0));
    sljit_label* rejoin = here();
    const void* read = bus_read(width);
    call_out({slow}, rejoin, [this, read, finish] {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), stack(0));
        call(read, SLJIT_ARGS2(32, P, 32));
        finish(SLJIT_R0, stack(0));
    });
}

void Translator::store(uint32_t w, Width width, bool update) {
    sljit_jump* slow;
    switch (width) {
    case Width::byte:
        slow = cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(byte_limit));
        op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R0), imm(3));
        op1(SLJIT_MOV_U8, {SLJIT_MEM2(reg_ram, SLJIT_R1), 0}, reg(SLJIT_R2));
        break;
    case Width::half:
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm32(half_outside));
        slow = jump(SLJIT_NOT_ZERO);
        op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R0), imm(2));
        op1(SLJIT_MOV_U16, {SLJIT_MEM2(reg_ram, SLJIT_R1), 0}, reg(SLJIT_R2));
        break;
    default:
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm32(word_outside));
        slow = jump(SLJIT_NOT_ZERO);
        op1(SLJIT_MOV32, {SLJIT_MEM2(reg_ram, SLJIT_R0), 0}, reg(SLJIT_R2));
        break;
    }
    uint32_t base = ra(w);
    if (update) op1(SLJIT_MOV32, gpr(base), reg(SLJIT_R0));
    sljit_jump* beyond = nullptr;
    sljit_jump* notify = nullptr;
    if (range_ != 0) {
        beyond = cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(range_));
        op2(SLJIT_LSHR32, reg(SLJIT_R1), reg(SLJIT_R0), imm(2));
        op1(SLJIT_MOV_P, reg(SLJIT_R3), imm(sljit_sw(rec_.flags_.data())));
        op1(SLJIT_MOV32_U8, reg(SLJIT_R1), {SLJIT_MEM2(SLJIT_R3, SLJIT_R1), 0});
        notify = cmp(SLJIT_NOT_EQUAL | SLJIT_32, reg(SLJIT_R1), imm(0));
    }
    sljit_label* rejoin = here();
    if (beyond != nullptr) sljit_set_label(beyond, rejoin);
    const void* write = bus_write(width);
    call_out({slow}, rejoin, [this, write, update, base] {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), stack(0));
        op1(SLJIT_MOV32, reg(SLJIT_R2), stack(8));
        call(write, SLJIT_ARGS3V(P, 32, 32));
        if (update) op1(SLJIT_MOV32, gpr(base), stack(0));
    });
    if (notify != nullptr) {
        call_out({notify}, rejoin, [this] {
            op1(SLJIT_MOV_P, reg(SLJIT_R0), imm(sljit_sw(&rec_)));
            op1(SLJIT_MOV32, reg(SLJIT_R1), stack(0));
            call(reinterpret_cast<const void*>(&note_write_call), SLJIT_ARGS2V(P, 32));
        });
    }
}

// lwz, lbz, lhz, lha and their update and indexed forms; lwbrx, lhbrx.
void Translator::e_load(uint32_t w, const ppc::Instruction& row, const How& how) {
    Width width = how.width;
    bool algebraic = how.is_signed, reversed = how.reversed;
    bool update = is_update(row);
    uint32_t target = rd(w), base = ra(w);
    effective_address(w, is_indexed(row), update);
    load(width, [this, width, algebraic, reversed, update, target, base](sljit_s32 value, Operand address) {
        if (algebraic) op1(SLJIT_MOV32_S16, reg(value), reg(value));
        if (reversed) op1(width == Width::half ? SLJIT_REV32_U16 : SLJIT_REV32, reg(value), reg(value));
        op1(SLJIT_MOV32, gpr(target), reg(value));
        if (update) op1(SLJIT_MOV32, gpr(base), address);
    });
}

// stw, stb, sth and their update and indexed forms; stwbrx, sthbrx.
void Translator::e_store(uint32_t w, const ppc::Instruction& row, const How& how) {
    if (!how.reversed)
        op1(SLJIT_MOV32, reg(SLJIT_R2), gpr(rd(w)));
    else if (how.width == Width::half)
        op1(SLJIT_REV32_U16, reg(SLJIT_R2), gpr(rd(w)));
    else
        op1(SLJIT_REV32, reg(SLJIT_R2), gpr(rd(w)));
    effective_address(w, is_indexed(row), is_update(row));
    store(w, how.width, is_update(row));
}

// lfs and its forms: the 32-bit load, the single widened with the host's conversion; a NaN's
// bits are moved instead, out of line, since the host would quiet a signalling one.
void Translator::e_load_float(uint32_t w, const ppc::Instruction& row, const How&) {
    bool update = is_update(row);
    uint32_t target = rd(w), base = ra(w);
    effective_address(w, is_indexed(row), update);
    load(Width::word, [this, update, target, base](sljit_s32 value, Operand address) {
        op2(SLJIT_AND32, reg(SLJIT_R1), reg(value), imm32(0x7FFFFFFF));
        sljit_jump* nan = cmp(SLJIT_GREATER | SLJIT_32, reg(SLJIT_R1), imm32(0x7F800000));
        sljit_emit_fcopy(c_, SLJIT_COPY32_TO_F32, SLJIT_FR0, value);
        fop1(SLJIT_CONV_F64_FROM_F32, fpr(target), reg(SLJIT_FR0));
        sljit_label* widened = here();
        // Where the register is held at this point: the out-of-line code jumps back here.
        Operand destination = fpr(target);
        later([this, nan, widened, value, destination] {
            sljit_set_label(nan, here());
            // sign << 32 | 0x7FF << 52 | fraction << 29; 32-bit operations leave the upper half clear.
            op2(SLJIT_AND32, reg(SLJIT_R1), reg(value), imm32(0x80000000));
            op2(SLJIT_SHL, reg(SLJIT_R1), reg(SLJIT_R1), imm(32));
            op2(SLJIT_AND32, reg(SLJIT_R3), reg(value), imm32(0x7FFFFF));
            op2(SLJIT_SHL, reg(SLJIT_R3), reg(SLJIT_R3), imm(29));
            op2(SLJIT_OR, reg(SLJIT_R1), reg(SLJIT_R1), reg(SLJIT_R3));
            op2(SLJIT_OR, reg(SLJIT_R1), reg(SLJIT_R1), imm(sljit_sw(0x7FF0000000000000ull)));
            bits_into(destination, SLJIT_R1);
            sljit_set_label(jump(SLJIT_JUMP), widened);
        });
        if (update) op1(SLJIT_MOV32, gpr(base), address);
    });
}

// stfs and its forms: the register narrowed with the host's conversion, or a NaN's bits moved.
void Translator::e_store_float(uint32_t w, const ppc::Instruction& row, const How&) {
    fpr_bits_to(SLJIT_R1, rd(w));
    op2(SLJIT_SHL, reg(SLJIT_R3), reg(SLJIT_R1), imm(1));
    sljit_jump* nan = cmp(SLJIT_GREATER, reg(SLJIT_R3), imm(sljit_sw(0xFFE0000000000000ull)));
    fop1(SLJIT_CONV_F32_FROM_F64, reg(SLJIT_FR0), fpr(rd(w)));
    sljit_emit_fcopy(c_, SLJIT_COPY32_FROM_F32, SLJIT_FR0, SLJIT_R2);
    sljit_label* narrowed = here();
    later([this, nan, narrowed] {
        sljit_set_label(nan, here());
        // sign | 0xFF << 23 | the fraction's top 23 bits.
        op2(SLJIT_LSHR, reg(SLJIT_R2), reg(SLJIT_R1), imm(32));
        op2(SLJIT_AND32, reg(SLJIT_R2), reg(SLJIT_R2), imm32(0x80000000));
        op2(SLJIT_LSHR, reg(SLJIT_R3), reg(SLJIT_R1), imm(29));
        op2(SLJIT_AND32, reg(SLJIT_R3), reg(SLJIT_R3), imm32(0x7FFFFF));
        op2(SLJIT_OR32, reg(SLJIT_R2), reg(SLJIT_R2), reg(SLJIT_R3));
        op2(SLJIT_OR32, reg(SLJIT_R2), reg(SLJIT_R2), imm32(0x7F800000));
        sljit_set_label(jump(SLJIT_JUMP), narrowed);
    });
    effective_address(w, is_indexed(row), is_update(row));
    store(w, Width::word, is_update(row));
}

// stfiwx: the register's low word as it is.
void Translator::e_store_float_word(uint32_t w, const ppc::Instruction& row, const How&) {
    fpr_bits_to(SLJIT_R2, rd(w));
    effective_address(w, is_indexed(row), is_update(row));
    store(w, Width::word, is_update(row));
}

// The host double's bits are the guest's high word then its low word; RAM holds the high word
// at the address, so the eight bytes there read as the two words swapped.
void Translator::e_load_double(uint32_t w, const ppc::Instruction& row, const How&) {
    bool update = is_update(row);
    effective_address(w, is_indexed(row), update);
    op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm(3));
    sljit_jump* unaligned = jump(SLJIT_NOT_ZERO);
    sljit_jump* outside = cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(double_limit));
    op1(SLJIT_MOV, reg(SLJIT_R1), {SLJIT_MEM2(reg_ram, SLJIT_R0), 0});
    op2(SLJIT_ROTL, reg(SLJIT_R1), reg(SLJIT_R1), imm(32));
    fpr_bits_from(rd(w), SLJIT_R1);
    if (update) op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    uint32_t word = w;
    call_out({unaligned, outside}, here(), [this, word] {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
        call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
    });
}

// Stores into the compiled range go to the interpreter too, which reports compiled words.
void Translator::e_store_double(uint32_t w, const ppc::Instruction& row, const How&) {
    bool update = is_update(row);
    effective_address(w, is_indexed(row), update);
    std::vector<sljit_jump*> slow;
    op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm(3));
    slow.push_back(jump(SLJIT_NOT_ZERO));
    slow.push_back(cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(double_limit)));
    if (range_ != 0) slow.push_back(cmp(SLJIT_LESS | SLJIT_32, reg(SLJIT_R0), imm(range_)));
    fpr_bits_to(SLJIT_R1, rd(w));
    op2(SLJIT_ROTL, reg(SLJIT_R1), reg(SLJIT_R1), imm(32));
    op1(SLJIT_MOV, {SLJIT_MEM2(reg_ram, SLJIT_R0), 0}, reg(SLJIT_R1));
    if (update) op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    uint32_t word = w;
    call_out(std::move(slow), here(), [this, word] {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
        call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
    });
}

}  // namespace ppcrec
