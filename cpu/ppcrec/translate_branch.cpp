// Branches. Each ends its block, which is accounted before its code: both ways on are the
// first continuation, so a direct target that is compiled is one jump away, and an indirect
// one is found in the entry table without leaving native code.
#include "cpu/ppc_fields.h"
#include "cpu/ppcrec/runtime.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

using namespace ppc::field;

// BO: 16 ignores the CR bit, 8 is the value it must have, 4 leaves CTR alone, 2 branches on
// CTR reaching zero instead of not reaching it.
void Translator::branch_condition(uint32_t w, std::vector<sljit_jump*>& not_taken) {
    uint32_t bo = rd(w), bi = ra(w);
    if (!(bo & 4)) {
        op2(SLJIT_SUB32 | SLJIT_SET_Z, field(off_ctr), field(off_ctr), imm(1));
        not_taken.push_back(jump((bo & 2) ? SLJIT_NOT_ZERO : SLJIT_ZERO));
    }
    if (!(bo & 16)) {
        // A byte load: the byte that a compare has just stored forwards to it.
        op1(SLJIT_MOV32_U8, reg(SLJIT_R1), cr(bi >> 2));
        op2u(SLJIT_AND32 | SLJIT_SET_Z, reg(SLJIT_R1), imm(8 >> (bi & 3)));
        not_taken.push_back(jump((bo & 8) ? SLJIT_ZERO : SLJIT_NOT_ZERO));
    }
}

// The way on when the branch is not taken, if there is one.
void Translator::fall_through(uint32_t current, const std::vector<sljit_jump*>& not_taken) {
    if (not_taken.empty()) return;
    sljit_label* fall = here();
    for (sljit_jump* j : not_taken) sljit_set_label(j, fall);
    continue_to(current, current + 4, true);
}

void Translator::e_b(uint32_t w, const ppc::Instruction& row, const How&) {
    uint32_t here_address = address_;
    uint32_t target = *ppc::direct_target(row, here_address, w);
    if (lk(w)) op1(SLJIT_MOV32, field(off_lr), imm32(here_address + 4));
    continue_to(here_address, target, true);
}

void Translator::e_bc(uint32_t w, const ppc::Instruction& row, const How&) {
    uint32_t here_address = address_;
    uint32_t target = *ppc::direct_target(row, here_address, w);
    if (lk(w)) op1(SLJIT_MOV32, field(off_lr), imm32(here_address + 4));
    std::vector<sljit_jump*> not_taken;
    branch_condition(w, not_taken);

    auto spin = spins_.find(here_address);
    if (spin != spins_.end()) {
        // The loop goes round again: skip the iterations that would only repeat this one.
        op1(SLJIT_MOV32_U8, reg(SLJIT_R1), {SLJIT_MEM0(), sljit_sw(&spin->second->armed)});
        sljit_jump* unarmed = cmp(SLJIT_EQUAL | SLJIT_32, reg(SLJIT_R1), imm(0));
        op2(SLJIT_ADD32, reg(SLJIT_R0), reg(reg_distance), floor_slot());
        op1(SLJIT_MOV32, field(off_cycles_left), reg(SLJIT_R0));
        flush();  // the loop's base registers
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV_P, reg(SLJIT_R1), imm(sljit_sw(spin->second)));
        call(reinterpret_cast<const void*>(&spin_skip), SLJIT_ARGS2V(P, P));
        reload();
        op2(SLJIT_SUB32, reg(reg_distance), field(off_cycles_left), floor_slot());
        sljit_set_label(unarmed, here());
    }
    continue_to(here_address, target, not_taken.empty());
    fall_through(here_address, not_taken);
}

// The target is LR as it was before LK replaces it.
void Translator::e_bclr(uint32_t w, const ppc::Instruction&, const How&) {
    uint32_t here_address = address_;
    op1(SLJIT_MOV_U32, reg(SLJIT_R0), field(off_lr));
    op2(SLJIT_AND, reg(SLJIT_R0), reg(SLJIT_R0), imm(-4));
    if (lk(w)) op1(SLJIT_MOV32, field(off_lr), imm32(here_address + 4));
    std::vector<sljit_jump*> not_taken;
    branch_condition(w, not_taken);
    branch_indirect(here_address);
    fall_through(here_address, not_taken);
}

// The target is CTR after the condition has decremented it.
void Translator::e_bcctr(uint32_t w, const ppc::Instruction&, const How&) {
    uint32_t here_address = address_;
    if (lk(w)) op1(SLJIT_MOV32, field(off_lr), imm32(here_address + 4));
    std::vector<sljit_jump*> not_taken;
    branch_condition(w, not_taken);
    op1(SLJIT_MOV_U32, reg(SLJIT_R0), field(off_ctr));
    op2(SLJIT_AND, reg(SLJIT_R0), reg(SLJIT_R0), imm(-4));
    branch_indirect(here_address);
    fall_through(here_address, not_taken);
}

}  // namespace ppcrec
