// Integer arithmetic, logic, shifts, rotates and compares.
#include <bit>

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"

namespace ppc {
namespace {

using namespace field;

uint8_t so_bit(const Cpu& cpu) { return uint8_t(cpu.xer >> 31); }

uint8_t compare_signed(int32_t a, int32_t b) { return a < b ? cr_lt : a > b ? cr_gt : cr_eq; }

uint8_t compare_unsigned(uint32_t a, uint32_t b) { return a < b ? cr_lt : a > b ? cr_gt : cr_eq; }

// CR0 of a recording form: the 32-bit result as a signed value, and XER SO.
void record_cr0(Cpu& cpu, uint32_t result) { cpu.cr[0] = compare_signed(int32_t(result), 0) | so_bit(cpu); }

void set_carry(Cpu& cpu, bool carry) { cpu.xer = carry ? cpu.xer | xer_ca : cpu.xer & ~xer_ca; }

// OE forms set OV and SO on overflow and clear OV otherwise; they never clear SO.
void set_overflow(Cpu& cpu, bool overflow) { cpu.xer = overflow ? cpu.xer | xer_ov | xer_so : cpu.xer & ~xer_ov; }

uint32_t carry_in(const Cpu& cpu) { return (cpu.xer & xer_ca) ? 1 : 0; }

uint32_t ra_or_zero(const Cpu& cpu, uint32_t w) { return ra(w) ? cpu.gpr[ra(w)] : 0; }

struct Sum {
    uint32_t value;
    bool carry;
    bool overflow;
};

// a + b + carry, with the unsigned carry out and the signed overflow.
Sum add3(uint32_t a, uint32_t b, uint32_t carry) {
    uint64_t wide = uint64_t(a) + b + carry;
    uint32_t value = uint32_t(wide);
    return {value, (wide >> 32) != 0, (((a ^ value) & (b ^ value)) >> 31) != 0};
}

// The add and subtract family of opcode 31: rD = a + b + carry, subtraction being ~rA + rB + 1.
void add_family(Cpu& cpu, uint32_t w, uint32_t a, uint32_t b, uint32_t carry, bool sets_carry) {
    Sum sum = add3(a, b, carry);
    cpu.gpr[rd(w)] = sum.value;
    if (sets_carry) set_carry(cpu, sum.carry);
    if (oe(w)) set_overflow(cpu, sum.overflow);
    if (rc(w)) record_cr0(cpu, sum.value);
}

// Logic, shift and extend instructions write rA from rS.
void logic_result(Cpu& cpu, uint32_t w, uint32_t value) {
    cpu.gpr[ra(w)] = value;
    if (rc(w)) record_cr0(cpu, value);
}

uint32_t rs_value(const Cpu& cpu, uint32_t w) { return cpu.gpr[rd(w)]; }
uint32_t rb_value(const Cpu& cpu, uint32_t w) { return cpu.gpr[rb(w)]; }

void rotate(Cpu& cpu, uint32_t w, uint32_t amount, bool insert) {
    uint32_t mask = rotate_masks[mb(w) * 32 + me(w)];
    uint32_t rotated = std::rotl(rs_value(cpu, w), int(amount & 31));
    uint32_t value = insert ? (rotated & mask) | (cpu.gpr[ra(w)] & ~mask) : rotated & mask;
    logic_result(cpu, w, value);
}

// sraw and srawi: CA when the source is negative and a 1 bit is shifted out.
void shift_right_algebraic(Cpu& cpu, uint32_t w, uint32_t amount) {
    uint32_t source = rs_value(cpu, w);
    bool negative = int32_t(source) < 0;
    uint32_t value;
    bool carry;
    if (amount >= 32) {
        value = negative ? 0xFFFFFFFF : 0;
        carry = negative;
    } else {
        value = uint32_t(int32_t(source) >> amount);
        carry = negative && (source & ((1u << amount) - 1)) != 0;
    }
    set_carry(cpu, carry);
    logic_result(cpu, w, value);
}

}  // namespace

// --- immediate forms ---------------------------------------------------------------------------

void op_mulli(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.gpr[ra(w)] * simm(w); }

void op_subfic(Cpu& cpu, uint32_t w) {
    Sum sum = add3(~cpu.gpr[ra(w)], simm(w), 1);
    cpu.gpr[rd(w)] = sum.value;
    set_carry(cpu, sum.carry);
}

void op_addic(Cpu& cpu, uint32_t w) {
    Sum sum = add3(cpu.gpr[ra(w)], simm(w), 0);
    cpu.gpr[rd(w)] = sum.value;
    set_carry(cpu, sum.carry);
}

void op_addic_rc(Cpu& cpu, uint32_t w) {
    op_addic(cpu, w);
    record_cr0(cpu, cpu.gpr[rd(w)]);
}

void op_addi(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = ra_or_zero(cpu, w) + simm(w); }

void op_addis(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = ra_or_zero(cpu, w) + (w << 16); }

void op_ori(Cpu& cpu, uint32_t w) { cpu.gpr[ra(w)] = rs_value(cpu, w) | uimm(w); }

void op_oris(Cpu& cpu, uint32_t w) { cpu.gpr[ra(w)] = rs_value(cpu, w) | (uimm(w) << 16); }

void op_xori(Cpu& cpu, uint32_t w) { cpu.gpr[ra(w)] = rs_value(cpu, w) ^ uimm(w); }

void op_xoris(Cpu& cpu, uint32_t w) { cpu.gpr[ra(w)] = rs_value(cpu, w) ^ (uimm(w) << 16); }

void op_andi_rc(Cpu& cpu, uint32_t w) {
    uint32_t value = rs_value(cpu, w) & uimm(w);
    cpu.gpr[ra(w)] = value;
    record_cr0(cpu, value);
}

void op_andis_rc(Cpu& cpu, uint32_t w) {
    uint32_t value = rs_value(cpu, w) & (uimm(w) << 16);
    cpu.gpr[ra(w)] = value;
    record_cr0(cpu, value);
}

// --- compares ------------------------------------------------------------------------------------

void op_cmpi(Cpu& cpu, uint32_t w) {
    cpu.cr[crfd(w)] = compare_signed(int32_t(cpu.gpr[ra(w)]), int32_t(simm(w))) | so_bit(cpu);
}

void op_cmpli(Cpu& cpu, uint32_t w) { cpu.cr[crfd(w)] = compare_unsigned(cpu.gpr[ra(w)], uimm(w)) | so_bit(cpu); }

void op_cmp(Cpu& cpu, uint32_t w) {
    cpu.cr[crfd(w)] = compare_signed(int32_t(cpu.gpr[ra(w)]), int32_t(rb_value(cpu, w))) | so_bit(cpu);
}

void op_cmpl(Cpu& cpu, uint32_t w) {
    cpu.cr[crfd(w)] = compare_unsigned(cpu.gpr[ra(w)], rb_value(cpu, w)) | so_bit(cpu);
}

// --- add and subtract ------------------------------------------------------------------------

void op_add(Cpu& cpu, uint32_t w) { add_family(cpu, w, cpu.gpr[ra(w)], rb_value(cpu, w), 0, false); }
void op_addc(Cpu& cpu, uint32_t w) { add_family(cpu, w, cpu.gpr[ra(w)], rb_value(cpu, w), 0, true); }
void op_adde(Cpu& cpu, uint32_t w) { add_family(cpu, w, cpu.gpr[ra(w)], rb_value(cpu, w), carry_in(cpu), true); }
void op_addze(Cpu& cpu, uint32_t w) { add_family(cpu, w, cpu.gpr[ra(w)], 0, carry_in(cpu), true); }
void op_addme(Cpu& cpu, uint32_t w) { add_family(cpu, w, cpu.gpr[ra(w)], 0xFFFFFFFF, carry_in(cpu), true); }
void op_subf(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], rb_value(cpu, w), 1, false); }
void op_subfc(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], rb_value(cpu, w), 1, true); }
void op_subfe(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], rb_value(cpu, w), carry_in(cpu), true); }
void op_subfze(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], 0, carry_in(cpu), true); }
void op_subfme(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], 0xFFFFFFFF, carry_in(cpu), true); }
void op_neg(Cpu& cpu, uint32_t w) { add_family(cpu, w, ~cpu.gpr[ra(w)], 0, 1, false); }

// --- multiply and divide ---------------------------------------------------------------------

void op_mullw(Cpu& cpu, uint32_t w) {
    int64_t product = int64_t(int32_t(cpu.gpr[ra(w)])) * int32_t(rb_value(cpu, w));
    uint32_t value = uint32_t(product);
    cpu.gpr[rd(w)] = value;
    if (oe(w)) set_overflow(cpu, product != int64_t(int32_t(value)));
    if (rc(w)) record_cr0(cpu, value);
}

// CR0 comes from the high word: LT for a negative product, EQ for one below 2^32.
void op_mulhw(Cpu& cpu, uint32_t w) {
    int64_t product = int64_t(int32_t(cpu.gpr[ra(w)])) * int32_t(rb_value(cpu, w));
    uint32_t value = uint32_t(uint64_t(product) >> 32);
    cpu.gpr[rd(w)] = value;
    if (rc(w)) record_cr0(cpu, value);
}

void op_mulhwu(Cpu& cpu, uint32_t w) {
    uint64_t product = uint64_t(cpu.gpr[ra(w)]) * rb_value(cpu, w);
    uint32_t value = uint32_t(product >> 32);
    cpu.gpr[rd(w)] = value;
    if (rc(w)) record_cr0(cpu, value);
}

// Division by zero gives 0 for a non-negative dividend and all ones for a negative one;
// 0x80000000 / -1 gives all ones. Both overflow.
void op_divw(Cpu& cpu, uint32_t w) {
    int32_t dividend = int32_t(cpu.gpr[ra(w)]);
    int32_t divisor = int32_t(rb_value(cpu, w));
    uint32_t value;
    bool overflow = divisor == 0 || (dividend == INT32_MIN && divisor == -1);
    if (divisor == 0)
        value = dividend < 0 ? 0xFFFFFFFF : 0;
    else if (overflow)
        value = 0xFFFFFFFF;
    else
        value = uint32_t(dividend / divisor);
    cpu.gpr[rd(w)] = value;
    if (oe(w)) set_overflow(cpu, overflow);
    if (rc(w)) record_cr0(cpu, value);
}

void op_divwu(Cpu& cpu, uint32_t w) {
    uint32_t dividend = cpu.gpr[ra(w)];
    uint32_t divisor = rb_value(cpu, w);
    uint32_t value = divisor == 0 ? 0 : dividend / divisor;
    cpu.gpr[rd(w)] = value;
    if (oe(w)) set_overflow(cpu, divisor == 0);
    if (rc(w)) record_cr0(cpu, value);
}

// --- logic ---------------------------------------------------------------------------------------

void op_and(Cpu& cpu, uint32_t w) { logic_result(cpu, w, rs_value(cpu, w) & rb_value(cpu, w)); }
void op_andc(Cpu& cpu, uint32_t w) { logic_result(cpu, w, rs_value(cpu, w) & ~rb_value(cpu, w)); }
void op_or(Cpu& cpu, uint32_t w) { logic_result(cpu, w, rs_value(cpu, w) | rb_value(cpu, w)); }
void op_orc(Cpu& cpu, uint32_t w) { logic_result(cpu, w, rs_value(cpu, w) | ~rb_value(cpu, w)); }
void op_xor(Cpu& cpu, uint32_t w) { logic_result(cpu, w, rs_value(cpu, w) ^ rb_value(cpu, w)); }
void op_nor(Cpu& cpu, uint32_t w) { logic_result(cpu, w, ~(rs_value(cpu, w) | rb_value(cpu, w))); }
void op_nand(Cpu& cpu, uint32_t w) { logic_result(cpu, w, ~(rs_value(cpu, w) & rb_value(cpu, w))); }
void op_eqv(Cpu& cpu, uint32_t w) { logic_result(cpu, w, ~(rs_value(cpu, w) ^ rb_value(cpu, w))); }
void op_extsb(Cpu& cpu, uint32_t w) { logic_result(cpu, w, uint32_t(int32_t(int8_t(rs_value(cpu, w))))); }
void op_extsh(Cpu& cpu, uint32_t w) { logic_result(cpu, w, uint32_t(int32_t(int16_t(rs_value(cpu, w))))); }
void op_cntlzw(Cpu& cpu, uint32_t w) { logic_result(cpu, w, uint32_t(std::countl_zero(rs_value(cpu, w)))); }

// --- shifts and rotates ------------------------------------------------------------------------

// Shift amounts are the low 6 bits of rB: 32 and more shift everything out.
void op_slw(Cpu& cpu, uint32_t w) {
    uint32_t amount = rb_value(cpu, w) & 63;
    logic_result(cpu, w, amount < 32 ? rs_value(cpu, w) << amount : 0);
}

void op_srw(Cpu& cpu, uint32_t w) {
    uint32_t amount = rb_value(cpu, w) & 63;
    logic_result(cpu, w, amount < 32 ? rs_value(cpu, w) >> amount : 0);
}

void op_sraw(Cpu& cpu, uint32_t w) { shift_right_algebraic(cpu, w, rb_value(cpu, w) & 63); }
void op_srawi(Cpu& cpu, uint32_t w) { shift_right_algebraic(cpu, w, rb(w)); }

void op_rlwinm(Cpu& cpu, uint32_t w) { rotate(cpu, w, rb(w), false); }
void op_rlwimi(Cpu& cpu, uint32_t w) { rotate(cpu, w, rb(w), true); }
void op_rlwnm(Cpu& cpu, uint32_t w) { rotate(cpu, w, rb_value(cpu, w), false); }

}  // namespace ppc
