// Integer arithmetic and logic, rotates, shifts, compares, condition-register logic and the
// LR and CTR moves, in native code on the registers in the record.
#include "cpu/ppc_fields.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

using namespace ppc::field;

// CR field = LT 8, GT 4 or EQ 2 from the compare, with XER SO.
void Translator::compare_into_cr(uint32_t f, Operand a, Operand b, bool is_signed) {
    sljit_s32 less = is_signed ? SLJIT_SIG_LESS : SLJIT_LESS;
    op1(SLJIT_MOV32, reg(SLJIT_R1), imm(ppc::cr_gt));
    op2u(SLJIT_SUB32 | SLJIT_SET_Z | SLJIT_SET(less), a, b);
    sljit_emit_select(c_, less | SLJIT_32, SLJIT_R1, SLJIT_IMM, ppc::cr_lt, SLJIT_R1);
    sljit_emit_select(c_, SLJIT_EQUAL | SLJIT_32, SLJIT_R1, SLJIT_IMM, ppc::cr_eq, SLJIT_R1);
    op2(SLJIT_LSHR32, reg(SLJIT_R2), field(off_xer), imm(31));
    op2(SLJIT_OR32, reg(SLJIT_R1), reg(SLJIT_R1), reg(SLJIT_R2));
    op1(SLJIT_MOV_U8, cr(f), reg(SLJIT_R1));
}

void Translator::record(sljit_s32 value) { compare_into_cr(0, reg(value), imm(0), true); }

void Translator::set_carry_from_flags() {
    sljit_emit_op_flags(c_, SLJIT_MOV32, SLJIT_R1, 0, SLJIT_CARRY);
    op2(SLJIT_SHL32, reg(SLJIT_R1), reg(SLJIT_R1), imm(29));
    op2(SLJIT_AND32, reg(SLJIT_R2), field(off_xer), imm32(~ppc::xer_ca));
    op2(SLJIT_OR32, field(off_xer), reg(SLJIT_R2), reg(SLJIT_R1));
}

void Translator::e_mulli(uint32_t w, const ppc::Instruction&, const How&) {
    op2(SLJIT_MUL32, gpr(rd(w)), gpr(ra(w)), imm32(simm(w)));
}

void Translator::e_addi(uint32_t w, const ppc::Instruction&, const How&) {
    uint32_t value = simm(w);
#ifdef QZ3_PLANTED_FAULT
    // A test build's deliberate mistake, which the differential tests must notice: a negative
    // immediate adds one less.
    if (int32_t(value) < 0) value -= 1;
#endif
    if (ra(w) == 0)
        op1(SLJIT_MOV32, gpr(rd(w)), imm32(value));
    else
        op2(SLJIT_ADD32, gpr(rd(w)), gpr(ra(w)), imm32(value));
}

void Translator::e_addis(uint32_t w, const ppc::Instruction&, const How&) {
    if (ra(w) == 0)
        op1(SLJIT_MOV32, gpr(rd(w)), imm32(w << 16));
    else
        op2(SLJIT_ADD32, gpr(rd(w)), gpr(ra(w)), imm32(w << 16));
}

// addic and addic.: XER CA from the host carry.
void Translator::e_addic(uint32_t w, const ppc::Instruction& row, const How&) {
    op2(SLJIT_ADD32 | SLJIT_SET_CARRY, reg(SLJIT_R0), gpr(ra(w)), imm32(simm(w)));
    set_carry_from_flags();
    op1(SLJIT_MOV32, gpr(rd(w)), reg(SLJIT_R0));
    if (row.flags & ppc::flag::sets_cr0) record(SLJIT_R0);
}

// ori, oris, xori, xoris, andi., andis.: rA from rS and the immediate, in the upper half when
// shifted; the and forms always record.
void Translator::e_logic_immediate(uint32_t w, const ppc::Instruction& row, const How& how) {
    uint32_t value = how.shifted ? uimm(w) << 16 : uimm(w);
    if (row.flags & ppc::flag::sets_cr0) {
        op2(how.op, reg(SLJIT_R0), gpr(rd(w)), imm32(value));
        op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
        record(SLJIT_R0);
        return;
    }
    if (value == 0 && ra(w) == rd(w)) return;  // nop
    op2(how.op, gpr(ra(w)), gpr(rd(w)), imm32(value));
}

// cmpi, cmpli (the immediate forms) and cmp, cmpl: signed or not.
void Translator::e_compare(uint32_t w, const ppc::Instruction& row, const How& how) {
    Operand b = gpr(rb(w));
    if (row.form == ppc::Form::primary) b = imm32(how.is_signed ? simm(w) : uimm(w));
    compare_into_cr(crfd(w), gpr(ra(w)), b, how.is_signed);
}

void Translator::rotate(uint32_t w, bool by_rb, bool insert) {
    uint32_t mask = ppc::rotate_masks[mb(w) * 32 + me(w)];
    if (by_rb)
        op2(SLJIT_ROTL32, reg(SLJIT_R0), gpr(rd(w)), gpr(rb(w)));
    else if (rb(w) != 0)
        op2(SLJIT_ROTL32, reg(SLJIT_R0), gpr(rd(w)), imm(rb(w)));
    else
        op1(SLJIT_MOV32, reg(SLJIT_R0), gpr(rd(w)));
    if (mask != 0xFFFFFFFF) op2(SLJIT_AND32, reg(SLJIT_R0), reg(SLJIT_R0), imm32(mask));
    if (insert) {
        op2(SLJIT_AND32, reg(SLJIT_R1), gpr(ra(w)), imm32(~mask));
        op2(SLJIT_OR32, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R1));
    }
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

void Translator::e_rlwimi(uint32_t w, const ppc::Instruction&, const How&) { rotate(w, false, true); }

void Translator::e_rlwinm(uint32_t w, const ppc::Instruction&, const How&) { rotate(w, false, false); }

void Translator::e_rlwnm(uint32_t w, const ppc::Instruction&, const How&) { rotate(w, true, false); }

void Translator::arith(uint32_t w, sljit_s32 op, Operand a, Operand b) {
    Operand result = rc(w) ? reg(SLJIT_R0) : gpr(rd(w));
    op2(op, result, a, b);
    if (rc(w)) {
        op1(SLJIT_MOV32, gpr(rd(w)), reg(SLJIT_R0));
        record(SLJIT_R0);
    }
}

// add, subf (rB - rA), neg, mullw: the forms without OE.
void Translator::e_add(uint32_t w, const ppc::Instruction&, const How&) {
    arith(w, SLJIT_ADD32, gpr(ra(w)), gpr(rb(w)));
}

void Translator::e_subf(uint32_t w, const ppc::Instruction&, const How&) {
    arith(w, SLJIT_SUB32, gpr(rb(w)), gpr(ra(w)));
}

void Translator::e_neg(uint32_t w, const ppc::Instruction&, const How&) { arith(w, SLJIT_SUB32, imm(0), gpr(ra(w))); }

void Translator::e_mullw(uint32_t w, const ppc::Instruction&, const How&) {
    arith(w, SLJIT_MUL32, gpr(ra(w)), gpr(rb(w)));
}

// and, andc, or, orc, xor, nor, nand, eqv: rA from rS and rB.
void Translator::e_logic(uint32_t w, const ppc::Instruction&, const How& how) {
    Operand s = gpr(rd(w)), b = gpr(rb(w));
    bool plain = !how.complement && !how.invert;
    if (plain && how.op != SLJIT_XOR32 && rd(w) == rb(w)) {
        // mr: or (and) of a register with itself.
        op1(SLJIT_MOV32, reg(SLJIT_R0), s);
    } else {
        if (how.complement) {
            op2(SLJIT_XOR32, reg(SLJIT_R1), b, imm(-1));
            b = reg(SLJIT_R1);
        }
        op2(how.op, reg(SLJIT_R0), s, b);
        if (how.invert) op2(SLJIT_XOR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(-1));
    }
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// slw, srw: by rB AND 63, done in 64 bits so that amounts of 32 and more leave 0.
void Translator::e_shift(uint32_t w, const ppc::Instruction&, const How& how) {
    op1(SLJIT_MOV_U32, reg(SLJIT_R0), gpr(rd(w)));
    op1(SLJIT_MOV_U32, reg(SLJIT_R3), gpr(rb(w)));
    op2(SLJIT_AND, reg(SLJIT_R3), reg(SLJIT_R3), imm(63));
    op2(how.op, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R3));
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) {
        op1(SLJIT_MOV32, reg(SLJIT_R0), reg(SLJIT_R0));
        record(SLJIT_R0);
    }
}

// srawi: CA when rS is negative and a 1 bit is shifted out.
void Translator::e_srawi(uint32_t w, const ppc::Instruction&, const How&) {
    uint32_t amount = rb(w);
    op1(SLJIT_MOV32, reg(SLJIT_R0), gpr(rd(w)));
    if (amount == 0) {
        op2(SLJIT_AND32, field(off_xer), field(off_xer), imm32(~ppc::xer_ca));
    } else {
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R0), imm32((1u << amount) - 1));
        sljit_emit_op_flags(c_, SLJIT_MOV32, SLJIT_R1, 0, SLJIT_NOT_ZERO);
        op2(SLJIT_LSHR32, reg(SLJIT_R2), reg(SLJIT_R0), imm(31));
        op2(SLJIT_AND32, reg(SLJIT_R1), reg(SLJIT_R1), reg(SLJIT_R2));
        op2(SLJIT_SHL32, reg(SLJIT_R1), reg(SLJIT_R1), imm(29));
        op2(SLJIT_AND32, reg(SLJIT_R2), field(off_xer), imm32(~ppc::xer_ca));
        op2(SLJIT_OR32, field(off_xer), reg(SLJIT_R2), reg(SLJIT_R1));
        op2(SLJIT_ASHR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(amount));
    }
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// extsh, extsb: the low half or byte of rS (the host keeps it at the register's lowest address).
void Translator::e_extend(uint32_t w, const ppc::Instruction&, const How& how) {
    op1(how.op, reg(SLJIT_R0), gpr(rd(w)));
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// crand, crandc, creqv, crnand, crnor, cror, crorc, crxor. Bit n is field n / 4, mask 8 >> n % 4.
void Translator::e_cr_logic(uint32_t w, const ppc::Instruction&, const How& how) {
    uint32_t d = rd(w), a = ra(w), b = rb(w);
    op1(SLJIT_MOV32_U8, reg(SLJIT_R0), cr(a >> 2));
    if ((a & 3) != 3) op2(SLJIT_LSHR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(3 - (a & 3)));
    op1(SLJIT_MOV32_U8, reg(SLJIT_R1), cr(b >> 2));
    if ((b & 3) != 3) op2(SLJIT_LSHR32, reg(SLJIT_R1), reg(SLJIT_R1), imm(3 - (b & 3)));
    if (how.complement) op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R1), imm(1));
    op2(how.op, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R1));
    if (how.invert) op2(SLJIT_XOR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(1));
    op2(SLJIT_AND32, reg(SLJIT_R0), reg(SLJIT_R0), imm(1));
    uint32_t shift = 3 - (d & 3);
    if (shift != 0) op2(SLJIT_SHL32, reg(SLJIT_R0), reg(SLJIT_R0), imm(shift));
    op1(SLJIT_MOV32_U8, reg(SLJIT_R1), cr(d >> 2));
    op2(SLJIT_AND32, reg(SLJIT_R1), reg(SLJIT_R1), imm32(~(8u >> (d & 3))));
    op2(SLJIT_OR32, reg(SLJIT_R1), reg(SLJIT_R1), reg(SLJIT_R0));
    op1(SLJIT_MOV_U8, cr(d >> 2), reg(SLJIT_R1));
}

// mflr, mfctr, mtlr, mtctr: SPR 8 is LR, 9 is CTR.
void Translator::e_mfspr(uint32_t w, const ppc::Instruction&, const How&) {
    op1(SLJIT_MOV32, gpr(rd(w)), field(spr(w) == 8 ? off_lr : off_ctr));
}

void Translator::e_mtspr(uint32_t w, const ppc::Instruction&, const How&) {
    op1(SLJIT_MOV32, field(spr(w) == 8 ? off_lr : off_ctr), gpr(rd(w)));
}

void Translator::e_nothing(uint32_t, const ppc::Instruction&, const How&) {}

}  // namespace ppcrec
