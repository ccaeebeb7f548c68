// Floating point in native code for what the host computes exactly as the interpreter does:
// arithmetic in round-to-nearest whose result is a normal number, register moves and ordered
// compares. Every other case (a rounding mode other than nearest, a NaN, zero, denormal or
// infinite result, an unordered compare with its exception bits) is the interpreter's.
#include <cstdint>

#include "cpu/ppc_fields.h"
#include "cpu/ppcrec/runtime.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

using namespace ppc::field;

namespace {

constexpr uint32_t fpscr_rn = 3;
constexpr uint32_t fpscr_fprf = 0x1F000;
constexpr sljit_sw sign_bit = sljit_sw(0x8000000000000000ull);
constexpr sljit_sw lowest_normal = sljit_sw(1) << 53;       // the bits shifted left once
constexpr sljit_sw normal_span = sljit_sw(0x7FEull << 53);  // exponents 1-0x7FE

}  // namespace

// Whether a later native instruction of the block replaces FPRF before anything can see it: an
// interpreter call may read FPSCR, a load or a store may call out to the bus, a branch leaves the
// block; every other native instruction works on registers alone.
bool Translator::fprf_overwritten() const {
    for (uint32_t k = block_index_ + 1; k < block_length_; ++k) {
        uint32_t address = block_first_ + 4 * k;
        Decoded decoded = decode(address, image_[address / 4]);
        if (decoded.native == nullptr) return false;
        uint32_t flags = decoded.row->flags;
        if (flags & ppc::flag::sets_fprf) return true;
        if (flags & (ppc::flag::load | ppc::flag::store | ppc::flag::branch)) return false;
    }
    return false;
}

// fadd, fsub, fmul, fdiv, fmadd, fmsub, fnmadd, fnmsub and their single forms, without Rc.
void Translator::e_float_arith(uint32_t w, const ppc::Instruction&, const How& how) {
    sljit_jump* rounding = nullptr;
    if (!rounding_known_) {
        op2u(SLJIT_AND32 | SLJIT_SET_Z, field(off_fpscr), imm(fpscr_rn));
        rounding = jump(SLJIT_NOT_ZERO);
        rounding_known_ = true;
    }

    Operand a = fpr(ra(w)), b = fpr(rb(w)), c = fpr(frc(w));
    Operand r = reg(SLJIT_FR0);
    // The multiplies take frC; the multiply-add forms round the product and the sum separately.
    fop2(how.op, r, a, how.op == SLJIT_MUL_F64 ? c : b);
    if (how.then != 0) {
        fop2(how.then, r, r, b);
        if (how.invert) fop1(SLJIT_NEG_F64, r, r);
    }
    if (how.single) {
        fop1(SLJIT_CONV_F32_FROM_F64, r, r);
        fop1(SLJIT_CONV_F64_FROM_F32, r, r);
    }

    // Another rounding mode: this instruction and the rest of the block are the interpreter's,
    // since the block does not test the mode again.
    auto interpret_rounding = [&] {
        if (rounding == nullptr) return;
        uint32_t word = w;
        call_out({rounding}, nullptr, [this, word] {
            op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
            op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
            call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
        });
    };

    if (fprf_overwritten()) {
        // Every result but a NaN is the host's; FPRF is a later instruction's.
        sljit_jump* nan = sljit_emit_fcmp(c_, SLJIT_UNORDERED, SLJIT_FR0, 0, SLJIT_FR0, 0);
        fop1(SLJIT_MOV_F64, fpr(rd(w)), r);
        interpret_instead(nan, here());
        interpret_rounding();
        return;
    }

    // A normal result: its exponent, with the sign shifted out, lies in 1-0x7FE.
    sljit_emit_fcopy(c_, SLJIT_COPY_FROM_F64, SLJIT_FR0, SLJIT_R0);
    op2(SLJIT_ADD, reg(SLJIT_R1), reg(SLJIT_R0), reg(SLJIT_R0));
    op2(SLJIT_SUB, reg(SLJIT_R1), reg(SLJIT_R1), imm(lowest_normal));
    sljit_jump* unusual = cmp(SLJIT_GREATER_EQUAL, reg(SLJIT_R1), imm(normal_span));
    fop1(SLJIT_MOV_F64, fpr(rd(w)), r);
    // FPRF: +normal 0x4000, -normal 0x8000.
    op2(SLJIT_LSHR, reg(SLJIT_R1), reg(SLJIT_R0), imm(63));
    op2(SLJIT_SHL32, reg(SLJIT_R1), reg(SLJIT_R1), imm(14));
    op2(SLJIT_ADD32, reg(SLJIT_R1), reg(SLJIT_R1), imm(0x4000));
    op2(SLJIT_AND32, reg(SLJIT_R2), field(off_fpscr), imm32(~fpscr_fprf));
    op2(SLJIT_OR32, field(off_fpscr), reg(SLJIT_R2), reg(SLJIT_R1));

    interpret_instead(unusual, here());
    interpret_rounding();
}

// fmr, fneg, fabs, fnabs without Rc: frB's bits with the sign copied, flipped, cleared or set.
void Translator::e_float_move(uint32_t w, const ppc::Instruction&, const How& how) {
    if (how.op == 0 && rd(w) == rb(w)) return;
    fpr_bits_to(SLJIT_R0, rb(w));
    if (how.op != 0) op2(how.op, reg(SLJIT_R0), reg(SLJIT_R0), imm(how.complement ? ~sign_bit : sign_bit));
    fpr_bits_from(rd(w), SLJIT_R0);
}

// fcmpu: FL 8, FG 4 or FE 2 into the CR field and into FPRF. Unordered operands go to the
// interpreter, which also sets the exception bits of a signalling NaN.
void Translator::e_fcmpu(uint32_t w, const ppc::Instruction&, const How&) {
    fop1(SLJIT_MOV_F64, reg(SLJIT_FR0), fpr(ra(w)));
    fop1(SLJIT_MOV_F64, reg(SLJIT_FR1), fpr(rb(w)));
    sljit_jump* unordered = sljit_emit_fcmp(c_, SLJIT_UNORDERED, SLJIT_FR0, 0, SLJIT_FR1, 0);
    op1(SLJIT_MOV32, reg(SLJIT_R1), imm(4));
    fop1(SLJIT_CMP_F64 | SLJIT_SET_F_LESS, reg(SLJIT_FR0), reg(SLJIT_FR1));
    sljit_emit_select(c_, SLJIT_F_LESS | SLJIT_32, SLJIT_R1, SLJIT_IMM, 8, SLJIT_R1);
    fop1(SLJIT_CMP_F64 | SLJIT_SET_F_EQUAL, reg(SLJIT_FR0), reg(SLJIT_FR1));
    sljit_emit_select(c_, SLJIT_F_EQUAL | SLJIT_32, SLJIT_R1, SLJIT_IMM, 2, SLJIT_R1);
    op1(SLJIT_MOV_U8, cr(crfd(w)), reg(SLJIT_R1));
    op2(SLJIT_SHL32, reg(SLJIT_R1), reg(SLJIT_R1), imm(12));
    op2(SLJIT_AND32, reg(SLJIT_R2), field(off_fpscr), imm32(~fpscr_fprf));
    op2(SLJIT_OR32, field(off_fpscr), reg(SLJIT_R2), reg(SLJIT_R1));
    interpret_instead(unordered, here());
}

}  // namespace ppcrec
