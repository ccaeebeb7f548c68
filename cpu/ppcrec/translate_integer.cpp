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

void Translator::e_mulli(uint32_t w) { op2(SLJIT_MUL32, gpr(rd(w)), gpr(ra(w)), imm32(simm(w))); }

void Translator::e_addi(uint32_t w) {
    if (ra(w) == 0)
        op1(SLJIT_MOV32, gpr(rd(w)), imm32(simm(w)));
    else
        op2(SLJIT_ADD32, gpr(rd(w)), gpr(ra(w)), imm32(simm(w)));
}

void Translator::e_addis(uint32_t w) {
    if (ra(w) == 0)
        op1(SLJIT_MOV32, gpr(rd(w)), imm32(w << 16));
    else
        op2(SLJIT_ADD32, gpr(rd(w)), gpr(ra(w)), imm32(w << 16));
}

// addic and addic.: XER CA from the host carry.
void Translator::e_addic(uint32_t w) {
    op2(SLJIT_ADD32 | SLJIT_SET_CARRY, reg(SLJIT_R0), gpr(ra(w)), imm32(simm(w)));
    set_carry_from_flags();
    op1(SLJIT_MOV32, gpr(rd(w)), reg(SLJIT_R0));
    if (opcode(w) == 13) record(SLJIT_R0);
}

// ori, oris, xori, xoris, andi., andis.: rA from rS; the and forms always record.
void Translator::e_logic_immediate(uint32_t w) {
    uint32_t op = opcode(w);
    uint32_t value = (op & 1) ? uimm(w) << 16 : uimm(w);
    if (op >= 28) {
        op2(SLJIT_AND32, reg(SLJIT_R0), gpr(rd(w)), imm32(value));
        op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
        record(SLJIT_R0);
        return;
    }
    if (value == 0 && ra(w) == rd(w)) return;  // nop
    op2(op <= 25 ? SLJIT_OR32 : SLJIT_XOR32, gpr(ra(w)), gpr(rd(w)), imm32(value));
}

// cmpli, cmpi and opcode 31's cmp, cmpl.
void Translator::e_compare(uint32_t w) {
    switch (opcode(w)) {
    case 10: compare_into_cr(crfd(w), gpr(ra(w)), imm32(uimm(w)), false); break;
    case 11: compare_into_cr(crfd(w), gpr(ra(w)), imm32(simm(w)), true); break;
    default: compare_into_cr(crfd(w), gpr(ra(w)), gpr(rb(w)), extended(w) == 0); break;
    }
}

// rlwimi, rlwinm, rlwnm: rotate rS, keep the mask (rlwimi inserts into rA).
void Translator::e_rotate(uint32_t w) {
    uint32_t mask = ppc::rotate_masks[mb(w) * 32 + me(w)];
    if (opcode(w) == 23)
        op2(SLJIT_ROTL32, reg(SLJIT_R0), gpr(rd(w)), gpr(rb(w)));
    else if (rb(w) != 0)
        op2(SLJIT_ROTL32, reg(SLJIT_R0), gpr(rd(w)), imm(rb(w)));
    else
        op1(SLJIT_MOV32, reg(SLJIT_R0), gpr(rd(w)));
    if (mask != 0xFFFFFFFF) op2(SLJIT_AND32, reg(SLJIT_R0), reg(SLJIT_R0), imm32(mask));
    if (opcode(w) == 20) {
        op2(SLJIT_AND32, reg(SLJIT_R1), gpr(ra(w)), imm32(~mask));
        op2(SLJIT_OR32, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R1));
    }
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// add, subf (rB - rA), neg, mullw, without OE.
void Translator::e_arith(uint32_t w) {
    Operand result = rc(w) ? reg(SLJIT_R0) : gpr(rd(w));
    switch (extended(w)) {
    case 266: op2(SLJIT_ADD32, result, gpr(ra(w)), gpr(rb(w))); break;
    case 40: op2(SLJIT_SUB32, result, gpr(rb(w)), gpr(ra(w))); break;
    case 104: op2(SLJIT_SUB32, result, imm(0), gpr(ra(w))); break;
    default: op2(SLJIT_MUL32, result, gpr(ra(w)), gpr(rb(w))); break;
    }
    if (rc(w)) {
        op1(SLJIT_MOV32, gpr(rd(w)), reg(SLJIT_R0));
        record(SLJIT_R0);
    }
}

// and, andc, or, orc, xor, nor, nand, eqv: rA from rS and rB.
void Translator::e_logic(uint32_t w) {
    uint32_t x = extended(w);
    Operand s = gpr(rd(w)), b = gpr(rb(w));
    if ((x == 444 || x == 28 || x == 540) && rd(w) == rb(w)) {
        // mr: or (and) of a register with itself.
        op1(SLJIT_MOV32, reg(SLJIT_R0), s);
    } else {
        if (x == 60 || x == 412) {  // andc, orc: the complement of rB
            op2(SLJIT_XOR32, reg(SLJIT_R1), b, imm(-1));
            b = reg(SLJIT_R1);
        }
        sljit_s32 op = SLJIT_AND32;
        if (x == 444 || x == 412 || x == 124)
            op = SLJIT_OR32;
        else if (x == 316 || x == 284)
            op = SLJIT_XOR32;
        op2(op, reg(SLJIT_R0), s, b);
        if (x == 124 || x == 476 || x == 284)  // nor, nand, eqv
            op2(SLJIT_XOR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(-1));
    }
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// slw, srw: by rB AND 63, done in 64 bits so that amounts of 32 and more leave 0.
void Translator::e_shift(uint32_t w) {
    op1(SLJIT_MOV_U32, reg(SLJIT_R0), gpr(rd(w)));
    op1(SLJIT_MOV_U32, reg(SLJIT_R3), gpr(rb(w)));
    op2(SLJIT_AND, reg(SLJIT_R3), reg(SLJIT_R3), imm(63));
    op2(extended(w) == 24 ? SLJIT_SHL : SLJIT_LSHR, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R3));
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) {
        op1(SLJIT_MOV32, reg(SLJIT_R0), reg(SLJIT_R0));
        record(SLJIT_R0);
    }
}

// srawi: CA when rS is negative and a 1 bit is shifted out.
void Translator::e_srawi(uint32_t w) {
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
void Translator::e_extend(uint32_t w) {
    op1(extended(w) == 922 ? SLJIT_MOV32_S16 : SLJIT_MOV32_S8, reg(SLJIT_R0), gpr(rd(w)));
    op1(SLJIT_MOV32, gpr(ra(w)), reg(SLJIT_R0));
    if (rc(w)) record(SLJIT_R0);
}

// crand, crandc, creqv, crnand, crnor, cror, crorc, crxor. Bit n is field n / 4, mask 8 >> n % 4.
void Translator::e_cr_logic(uint32_t w) {
    uint32_t x = extended(w);
    uint32_t d = rd(w), a = ra(w), b = rb(w);
    op1(SLJIT_MOV32_U8, reg(SLJIT_R0), cr(a >> 2));
    if ((a & 3) != 3) op2(SLJIT_LSHR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(3 - (a & 3)));
    op1(SLJIT_MOV32_U8, reg(SLJIT_R1), cr(b >> 2));
    if ((b & 3) != 3) op2(SLJIT_LSHR32, reg(SLJIT_R1), reg(SLJIT_R1), imm(3 - (b & 3)));
    if (x == 129 || x == 417)  // crandc, crorc
        op2(SLJIT_XOR32, reg(SLJIT_R1), reg(SLJIT_R1), imm(1));
    sljit_s32 op = SLJIT_AND32;
    if (x == 33 || x == 417 || x == 449)
        op = SLJIT_OR32;
    else if (x == 193 || x == 289)
        op = SLJIT_XOR32;
    op2(op, reg(SLJIT_R0), reg(SLJIT_R0), reg(SLJIT_R1));
    if (x == 33 || x == 225 || x == 289)  // crnor, crnand, creqv
        op2(SLJIT_XOR32, reg(SLJIT_R0), reg(SLJIT_R0), imm(1));
    op2(SLJIT_AND32, reg(SLJIT_R0), reg(SLJIT_R0), imm(1));
    uint32_t shift = 3 - (d & 3);
    if (shift != 0) op2(SLJIT_SHL32, reg(SLJIT_R0), reg(SLJIT_R0), imm(shift));
    op1(SLJIT_MOV32_U8, reg(SLJIT_R1), cr(d >> 2));
    op2(SLJIT_AND32, reg(SLJIT_R1), reg(SLJIT_R1), imm32(~(8u >> (d & 3))));
    op2(SLJIT_OR32, reg(SLJIT_R1), reg(SLJIT_R1), reg(SLJIT_R0));
    op1(SLJIT_MOV_U8, cr(d >> 2), reg(SLJIT_R1));
}

// mflr, mfctr, mtlr, mtctr.
void Translator::e_move_spr(uint32_t w) {
    Operand special = field(spr(w) == 8 ? off_lr : off_ctr);
    if (extended(w) == 339)
        op1(SLJIT_MOV32, gpr(rd(w)), special);
    else
        op1(SLJIT_MOV32, special, gpr(rd(w)));
}

void Translator::e_nothing(uint32_t) {}

}  // namespace ppcrec
