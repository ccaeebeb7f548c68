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

bool is_update(uint32_t w) {
    switch (opcode(w)) {
    case 33:
    case 35:
    case 37:
    case 39:
    case 41:
    case 43:
    case 45:
    case 49:
    case 51:
    case 53:
    case 55: return true;
    case 31:
        switch (extended(w)) {
        case 55:
        case 119:
        case 183:
        case 247:
        case 311:
        case 375:
        case 439:
        case 567:
        case 631:
        case 695:
        case 759: return true;
        default: return false;
        }
    default: return false;
    }
}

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
void Translator::e_load(uint32_t w) {
    Width width = Width::word;
    bool algebraic = false, reversed = false;
    uint32_t op = opcode(w);
    uint32_t kind = op == 31 ? extended(w) : op;
    switch (kind) {
    case 34:
    case 35:
    case 87:
    case 119: width = Width::byte; break;
    case 40:
    case 41:
    case 279:
    case 311: width = Width::half; break;
    case 42:
    case 43:
    case 343:
    case 375:
        width = Width::half;
        algebraic = true;
        break;
    case 790:
        width = Width::half;
        reversed = true;
        break;
    case 534: reversed = true; break;
    default: break;
    }
    bool update = is_update(w);
    uint32_t target = rd(w), base = ra(w);
    effective_address(w, op == 31, update);
    load(width, [this, width, algebraic, reversed, update, target, base](sljit_s32 value, Operand address) {
        if (algebraic) op1(SLJIT_MOV32_S16, reg(value), reg(value));
        if (reversed) op1(width == Width::half ? SLJIT_REV32_U16 : SLJIT_REV32, reg(value), reg(value));
        op1(SLJIT_MOV32, gpr(target), reg(value));
        if (update) op1(SLJIT_MOV32, gpr(base), address);
    });
}

// stw, stb, sth and their update and indexed forms; stwbrx, sthbrx.
void Translator::e_store(uint32_t w) {
    uint32_t op = opcode(w);
    uint32_t kind = op == 31 ? extended(w) : op;
    Width width = Width::word;
    switch (kind) {
    case 38:
    case 39:
    case 215:
    case 247: width = Width::byte; break;
    case 44:
    case 45:
    case 407:
    case 439:
    case 918: width = Width::half; break;
    default: break;
    }
    if (kind == 662)
        op1(SLJIT_REV32, reg(SLJIT_R2), gpr(rd(w)));
    else if (kind == 918)
        op1(SLJIT_REV32_U16, reg(SLJIT_R2), gpr(rd(w)));
    else
        op1(SLJIT_MOV32, reg(SLJIT_R2), gpr(rd(w)));
    effective_address(w, op == 31, is_update(w));
    store(w, width, is_update(w));
}

// lfs and its forms: the 32-bit load, the single widened with the host's conversion.
void Translator::e_load_float(uint32_t w) {
    bool update = is_update(w);
    uint32_t target = rd(w), base = ra(w);
    effective_address(w, opcode(w) == 31, update);
    load(Width::word, [this, update, target, base](sljit_s32 value, Operand address) {
        sljit_emit_fcopy(c_, SLJIT_COPY32_TO_F32, SLJIT_FR0, value);
        fop1(SLJIT_CONV_F64_FROM_F32, fpr(target), reg(SLJIT_FR0));
        if (update) op1(SLJIT_MOV32, gpr(base), address);
    });
}

// stfs and its forms: the register narrowed with the host's conversion; stfiwx: its low word.
void Translator::e_store_float(uint32_t w) {
    if (opcode(w) == 31 && extended(w) == 983) {
        op1(SLJIT_MOV32, reg(SLJIT_R2), fpr(rd(w)));
    } else {
        fop1(SLJIT_CONV_F32_FROM_F64, reg(SLJIT_FR0), fpr(rd(w)));
        sljit_emit_fcopy(c_, SLJIT_COPY32_FROM_F32, SLJIT_FR0, SLJIT_R2);
    }
    effective_address(w, opcode(w) == 31, is_update(w));
    store(w, Width::word, is_update(w));
}

// The host double's bits are the guest's high word then its low word; RAM holds the high word
// at the address, so the eight bytes there read as the two words swapped.
void Translator::e_load_double(uint32_t w) {
    bool update = is_update(w);
    effective_address(w, opcode(w) == 31, update);
    op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm(3));
    sljit_jump* unaligned = jump(SLJIT_NOT_ZERO);
    sljit_jump* outside = cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(double_limit));
    op1(SLJIT_MOV, reg(SLJIT_R1), {SLJIT_MEM2(reg_ram, SLJIT_R0), 0});
    op2(SLJIT_ROTL, reg(SLJIT_R1), reg(SLJIT_R1), imm(32));
    op1(SLJIT_MOV, fpr(rd(w)), reg(SLJIT_R1));
    if (update) op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    uint32_t word = w;
    call_out({unaligned, outside}, here(), [this, word] {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
        call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
    });
}

// Stores into the compiled range go to the interpreter too, which reports compiled words.
void Translator::e_store_double(uint32_t w) {
    bool update = is_update(w);
    effective_address(w, opcode(w) == 31, update);
    std::vector<sljit_jump*> slow;
    op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm(3));
    slow.push_back(jump(SLJIT_NOT_ZERO));
    slow.push_back(cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(double_limit)));
    if (range_ != 0) slow.push_back(cmp(SLJIT_LESS | SLJIT_32, reg(SLJIT_R0), imm(range_)));
    op1(SLJIT_MOV, reg(SLJIT_R1), fpr(rd(w)));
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
