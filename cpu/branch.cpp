// Branches and condition-register logic.
#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"

namespace ppc {
namespace {

using namespace field;

// Condition-register bit n (0 = CR0 LT) lives in field n / 4 at mask 8 >> (n % 4).
bool cr_bit(const Cpu& cpu, uint32_t n) { return (cpu.cr[n >> 2] & (8u >> (n & 3))) != 0; }

void set_cr_bit(Cpu& cpu, uint32_t n, bool value) {
    uint8_t mask = uint8_t(8u >> (n & 3));
    cpu.cr[n >> 2] = value ? cpu.cr[n >> 2] | mask : cpu.cr[n >> 2] & ~mask;
}

// BO: 16 ignores the CR bit, 8 is the value it must have, 4 leaves CTR alone, 2 branches on
// CTR reaching zero instead of not reaching it.
bool condition_holds(Cpu& cpu, uint32_t w) {
    uint32_t bo = rd(w);
    if (!(bo & 4)) --cpu.ctr;
    bool ctr_ok = (bo & 4) || ((cpu.ctr != 0) != ((bo & 2) != 0));
    bool cr_ok = (bo & 16) || (cr_bit(cpu, ra(w)) == ((bo & 8) != 0));
    return ctr_ok && cr_ok;
}

void branch_to(Cpu& cpu, uint32_t target) {
    cpu.next_pc = target;
    cpu.check_pc(target);
}

template <typename Op>
void cr_logic(Cpu& cpu, uint32_t w, Op op) {
    set_cr_bit(cpu, rd(w), op(cr_bit(cpu, ra(w)), cr_bit(cpu, rb(w))));
}

}  // namespace

void op_b(Cpu& cpu, uint32_t w) {
    uint32_t target = aa(w) ? li(w) : cpu.pc + li(w);
    if (lk(w)) cpu.lr = cpu.pc + 4;
    branch_to(cpu, target);
}

void op_bc(Cpu& cpu, uint32_t w) {
    bool taken = condition_holds(cpu, w);
    if (lk(w)) cpu.lr = cpu.pc + 4;
    if (!taken) return;
    // Absolute targets are sign-extended 16-bit addresses and always valid.
    if (aa(w))
        cpu.next_pc = bd(w);
    else
        branch_to(cpu, cpu.pc + bd(w));
}

void op_bclr(Cpu& cpu, uint32_t w) {
    uint32_t target = cpu.lr & ~3u;  // read before LK replaces LR
    bool taken = condition_holds(cpu, w);
    if (lk(w)) cpu.lr = cpu.pc + 4;
    if (taken) branch_to(cpu, target);
}

void op_bcctr(Cpu& cpu, uint32_t w) {
    bool taken = condition_holds(cpu, w);
    if (lk(w)) cpu.lr = cpu.pc + 4;
    if (taken) branch_to(cpu, cpu.ctr & ~3u);
}

void op_mcrf(Cpu& cpu, uint32_t w) { cpu.cr[crfd(w)] = cpu.cr[crfs(w)]; }

void op_crand(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a && b; });
}
void op_crandc(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a && !b; });
}
void op_creqv(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a == b; });
}
void op_crnand(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return !(a && b); });
}
void op_crnor(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return !(a || b); });
}
void op_cror(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a || b; });
}
void op_crorc(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a || !b; });
}
void op_crxor(Cpu& cpu, uint32_t w) {
    cr_logic(cpu, w, [](bool a, bool b) { return a != b; });
}

}  // namespace ppc
