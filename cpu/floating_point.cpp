// Floating point on host doubles. The host computes; what is fixed here is how the guest's
// rounding mode, its NaNs, single-precision results, FPSCR's result flags and CR1 come out, so
// that the dudodiiled code can hand every case it does not do exactly to these handlers.
// Floating-point exceptions are never taken: FPSCR's enable bits are stored and ignored.
#include <bit>
#include <cfenv>
#include <cmath>

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"

namespace ppc {
namespace {

using namespace field;

constexpr uint32_t fpscr_fx = 0x80000000;
constexpr uint32_t fpscr_fex = 0x40000000;
constexpr uint32_t fpscr_vx = 0x20000000;
constexpr uint32_t fpscr_vxsnan = 0x01000000;
constexpr uint32_t fpscr_vxvc = 0x00080000;
constexpr uint32_t fpscr_fprf = 0x1F000;

constexpr uint64_t sign_bit = 0x8000000000000000ull;
constexpr uint64_t quiet_bit = 0x0008000000000000ull;
constexpr uint64_t default_nan = 0xFFF8000000000000ull;
// A NaN cut to single precision keeps the payload bits a single has.
constexpr uint64_t single_nan_bits = 0xFFF7FFFFE0000000ull;

uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }
double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

bool is_nan(double d) {
    uint64_t b = bits_of(d);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0;
}

bool is_snan(double d) { return is_nan(d) && (bits_of(d) & quiet_bit) == 0; }

double quieted(double d) { return from_bits(bits_of(d) | quiet_bit); }

double cut_nan_to_single(double d) { return from_bits((bits_of(d) & single_nan_bits) | quiet_bit); }

// One host operation's NaN: the first of its operands that is a NaN, quieted, or the default
// NaN when neither is.
double settle(double result, double first, double second) {
    if (!is_nan(result)) return result;
    if (is_nan(first)) return quieted(first);
    if (is_nan(second)) return quieted(second);
    return from_bits(default_nan);
}

double settle(double result, double only) { return settle(result, only, only); }

// Keeps the compiler from moving a floating-point operation across a change of the host's
// rounding mode.
double pinned(double v) {
    asm volatile("" : "+x"(v) : : "memory");
    return v;
}

// The guest's rounding mode on the host for the lifetime of the object; round-to-nearest, the
// host's mode everywhere else, costs nothing.
class GuestRounding {
public:
    explicit GuestRounding(uint32_t fpscr) : rn_(fpscr & 3) {
        if (rn_ != 0) std::fesetround(host_mode(rn_));
    }
    ~GuestRounding() {
        if (rn_ != 0) std::fesetround(FE_TONEAREST);
    }
    GuestRounding(const GuestRounding&) = delete;
    GuestRounding& operator=(const GuestRounding&) = delete;

    bool nearest() const { return rn_ == 0; }

private:
    static int host_mode(uint32_t rn) { return rn == 1 ? FE_TOWARDZERO : rn == 2 ? FE_UPWARD : FE_DOWNWARD; }
    uint32_t rn_;
};

uint32_t fprf_of(double d) {
    uint64_t b = bits_of(d);
    bool negative = (b & sign_bit) != 0;
    uint64_t exponent = (b >> 52) & 0x7FF;
    uint64_t mantissa = b & 0x000FFFFFFFFFFFFFull;
    if (exponent == 0x7FF) return mantissa ? 0x11000 : negative ? 0x9000 : 0x5000;
    if (exponent == 0) return mantissa ? (negative ? 0x18000 : 0x14000) : (negative ? 0x12000 : 0x2000);
    return negative ? 0x8000 : 0x4000;
}

void set_fprf(Cpu& cpu, double result) { cpu.fpscr = (cpu.fpscr & ~fpscr_fprf) | fprf_of(result); }

void record_cr1(Cpu& cpu, uint32_t w) {
    if (rc(w)) cpu.cr[1] = uint8_t(cpu.fpscr >> 28);
}

// The host operations with the guest's NaN order. The operands are checked in a different
// order for some operations in round-to-nearest.
double add(double a, double b, bool nearest) { return nearest ? settle(a + b, b, a) : settle(a + b, a, b); }
double subtract(double a, double b) { return settle(a - b, a, b); }
double multiply(double a, double c, bool nearest) { return nearest ? settle(a * c, c, a) : settle(a * c, a, c); }
double divide(double a, double b) { return settle(a / b, a, b); }
double square_root(double b) { return settle(std::sqrt(b), b); }
// The multiply-add forms round the product and the sum separately.
double multiply_add(double a, double b, double c, bool nearest) {
    double product = multiply(a, c, nearest);
    return settle(product + b, product, b);
}
double multiply_subtract(double a, double b, double c, bool nearest) {
    double product = multiply(a, c, nearest);
    return settle(product - b, product, b);
}
double negated(double r) { return is_nan(r) ? r : -r; }

enum Sources : unsigned { src_a = 1, src_b = 2, src_c = 4 };

// Runs one arithmetic instruction: the signalling-NaN check of the operands it reads, the
// operation under the guest's rounding mode, the cut to single precision, FPRF and CR1.
template <unsigned sources, bool single, typename Op>
void arithmetic(Cpu& cpu, uint32_t w, Op op) {
    double a = cpu.fpr[ra(w)], b = cpu.fpr[rb(w)], c = cpu.fpr[frc(w)];
    if (((sources & src_a) && is_snan(a)) || ((sources & src_b) && is_snan(b)) || ((sources & src_c) && is_snan(c)))
        cpu.fpscr |= fpscr_fx;
    double result;
    {
        GuestRounding rounding(cpu.fpscr);
        result = op(pinned(a), pinned(b), pinned(c), rounding.nearest());
        if constexpr (single) result = is_nan(result) ? cut_nan_to_single(result) : double(float(result));
        result = pinned(result);
    }
    cpu.fpr[rd(w)] = result;
    set_fprf(cpu, result);
    record_cr1(cpu, w);
}

constexpr unsigned src_ab = src_a | src_b;
constexpr unsigned src_ac = src_a | src_c;
constexpr unsigned src_abc = src_a | src_b | src_c;

constexpr auto calc_add = [](double a, double b, double, bool n) { return add(a, b, n); };
constexpr auto calc_sub = [](double a, double b, double, bool) { return subtract(a, b); };
constexpr auto calc_mul = [](double a, double, double c, bool n) { return multiply(a, c, n); };
constexpr auto calc_div = [](double a, double b, double, bool) { return divide(a, b); };
constexpr auto calc_sqrt = [](double, double b, double, bool) { return square_root(b); };
constexpr auto calc_madd = [](double a, double b, double c, bool n) { return multiply_add(a, b, c, n); };
constexpr auto calc_msub = [](double a, double b, double c, bool n) { return multiply_subtract(a, b, c, n); };
constexpr auto calc_nmadd = [](double a, double b, double c, bool n) { return negated(multiply_add(a, b, c, n)); };
constexpr auto calc_nmsub = [](double a, double b, double c, bool n) { return negated(multiply_subtract(a, b, c, n)); };
// fres and frsqrte are exact to the host's precision, not estimates.
constexpr auto calc_reciprocal = [](double, double b, double, bool) { return settle(1.0 / b, b); };
constexpr auto calc_reciprocal_root = [](double, double b, double, bool) {
    double root = square_root(b);
    return settle(1.0 / root, root);
};

// Bit moves of frB into frD: FPSCR unchanged.
template <typename Op>
void move(Cpu& cpu, uint32_t w, Op op) {
    cpu.fpr[rd(w)] = from_bits(op(bits_of(cpu.fpr[rb(w)])));
    record_cr1(cpu, w);
}

// fctiw and fctiwz: the rounded value saturated to 32 bits, in the low word of the register.
void convert_to_integer(Cpu& cpu, uint32_t w, uint32_t rn) {
    double b = cpu.fpr[rb(w)];
    if (is_snan(b)) cpu.fpscr |= fpscr_fx;
    uint64_t bits;
    // Values beyond 32 bits, infinities too, saturate by their sign; NaNs low.
    if (is_nan(b)) {
        bits = 0xFFFFFFFF80000000ull;
    } else {
        double rounded = rn == 0 ? std::nearbyint(b) : rn == 1 ? std::trunc(b) : rn == 2 ? std::ceil(b) : std::floor(b);
        if (rounded >= 2147483648.0)
            bits = 0x7FFFFFFF;
        else if (rounded < -2147483648.0)
            bits = 0xFFFFFFFF80000000ull;
        else
            bits = uint32_t(int32_t(rounded));
    }
    cpu.fpr[rd(w)] = from_bits(bits);
    record_cr1(cpu, w);
}

void compare(Cpu& cpu, uint32_t w, bool ordered) {
    double a = cpu.fpr[ra(w)], b = cpu.fpr[rb(w)];
    uint32_t c = is_nan(a) || is_nan(b) ? 1 : a < b ? 8 : a > b ? 4 : 2;
    cpu.cr[crfd(w)] = uint8_t(c);
    cpu.fpscr = (cpu.fpscr & ~fpscr_fprf) | (c << 12);
    if (is_snan(a) || is_snan(b)) {
        cpu.fpscr |= fpscr_fx | fpscr_vxsnan;
        bool quiet_operand = (is_nan(a) && !is_snan(a)) || (is_nan(b) && !is_snan(b));
        if (ordered && (!(cpu.fpscr & fpscr_fex) || quiet_operand)) cpu.fpscr |= fpscr_vxvc;
    }
}

}  // namespace

// --- opcode 59: single precision ---------------------------------------------------------------

void op_fadds(Cpu& cpu, uint32_t w) { arithmetic<src_ab, true>(cpu, w, calc_add); }
void op_fsubs(Cpu& cpu, uint32_t w) { arithmetic<src_ab, true>(cpu, w, calc_sub); }
void op_fmuls(Cpu& cpu, uint32_t w) { arithmetic<src_ac, true>(cpu, w, calc_mul); }
void op_fdivs(Cpu& cpu, uint32_t w) { arithmetic<src_ab, true>(cpu, w, calc_div); }
void op_fsqrts(Cpu& cpu, uint32_t w) { arithmetic<src_b, true>(cpu, w, calc_sqrt); }
void op_fres(Cpu& cpu, uint32_t w) { arithmetic<src_b, true>(cpu, w, calc_reciprocal); }
void op_fmadds(Cpu& cpu, uint32_t w) { arithmetic<src_abc, true>(cpu, w, calc_madd); }
void op_fmsubs(Cpu& cpu, uint32_t w) { arithmetic<src_abc, true>(cpu, w, calc_msub); }
void op_fnmadds(Cpu& cpu, uint32_t w) { arithmetic<src_abc, true>(cpu, w, calc_nmadd); }
void op_fnmsubs(Cpu& cpu, uint32_t w) { arithmetic<src_abc, true>(cpu, w, calc_nmsub); }

// --- opcode 63: double precision ---------------------------------------------------------------

void op_fadd(Cpu& cpu, uint32_t w) { arithmetic<src_ab, false>(cpu, w, calc_add); }
void op_fsub(Cpu& cpu, uint32_t w) { arithmetic<src_ab, false>(cpu, w, calc_sub); }
void op_fmul(Cpu& cpu, uint32_t w) { arithmetic<src_ac, false>(cpu, w, calc_mul); }
void op_fdiv(Cpu& cpu, uint32_t w) { arithmetic<src_ab, false>(cpu, w, calc_div); }
void op_fsqrt(Cpu& cpu, uint32_t w) { arithmetic<src_b, false>(cpu, w, calc_sqrt); }
void op_frsqrte(Cpu& cpu, uint32_t w) { arithmetic<src_b, false>(cpu, w, calc_reciprocal_root); }
void op_fmadd(Cpu& cpu, uint32_t w) { arithmetic<src_abc, false>(cpu, w, calc_madd); }
void op_fmsub(Cpu& cpu, uint32_t w) { arithmetic<src_abc, false>(cpu, w, calc_msub); }
void op_fnmadd(Cpu& cpu, uint32_t w) { arithmetic<src_abc, false>(cpu, w, calc_nmadd); }
void op_fnmsub(Cpu& cpu, uint32_t w) { arithmetic<src_abc, false>(cpu, w, calc_nmsub); }

// Rounds to single in round-to-nearest whatever RN says.
void op_frsp(Cpu& cpu, uint32_t w) {
    double b = cpu.fpr[rb(w)];
    if (is_snan(b)) cpu.fpscr |= fpscr_fx;
    double result = is_nan(b) ? cut_nan_to_single(b) : double(float(b));
    cpu.fpr[rd(w)] = result;
    set_fprf(cpu, result);
    record_cr1(cpu, w);
}

void op_fctiw(Cpu& cpu, uint32_t w) { convert_to_integer(cpu, w, cpu.fpscr & 3); }
void op_fctiwz(Cpu& cpu, uint32_t w) { convert_to_integer(cpu, w, 1); }

void op_fcmpu(Cpu& cpu, uint32_t w) { compare(cpu, w, false); }
void op_fcmpo(Cpu& cpu, uint32_t w) { compare(cpu, w, true); }

void op_fsel(Cpu& cpu, uint32_t w) {
    double a = cpu.fpr[ra(w)];
    cpu.fpr[rd(w)] = is_nan(a) || a < 0.0 ? cpu.fpr[rb(w)] : cpu.fpr[frc(w)];
    record_cr1(cpu, w);
}

void op_fmr(Cpu& cpu, uint32_t w) {
    move(cpu, w, [](uint64_t b) { return b; });
}
void op_fneg(Cpu& cpu, uint32_t w) {
    move(cpu, w, [](uint64_t b) { return b ^ sign_bit; });
}
void op_fabs(Cpu& cpu, uint32_t w) {
    move(cpu, w, [](uint64_t b) { return b & ~sign_bit; });
}
void op_fnabs(Cpu& cpu, uint32_t w) {
    move(cpu, w, [](uint64_t b) { return b | sign_bit; });
}

// --- FPSCR moves -------------------------------------------------------------------------------

void op_mffs(Cpu& cpu, uint32_t w) {
    cpu.fpr[rd(w)] = from_bits(cpu.fpscr);
    record_cr1(cpu, w);
}

// FEX and VX (bits 1 and 2) are summaries that these moves leave alone.
void op_mtfsb0(Cpu& cpu, uint32_t w) {
    uint32_t bit = rd(w);
    if (bit != 1 && bit != 2) cpu.fpscr &= ~(0x80000000u >> bit);
    record_cr1(cpu, w);
}

void op_mtfsb1(Cpu& cpu, uint32_t w) {
    uint32_t bit = rd(w);
    if (bit != 1 && bit != 2) cpu.fpscr |= 0x80000000u >> bit;
    record_cr1(cpu, w);
}

void op_mtfsf(Cpu& cpu, uint32_t w) {
    uint32_t mask = fpscr_field_masks[fm(w)] & ~(fpscr_fex | fpscr_vx);
    uint32_t value = uint32_t(bits_of(cpu.fpr[rb(w)]));
    cpu.fpscr = (cpu.fpscr & ~mask) | (value & mask);
    record_cr1(cpu, w);
}

void op_mtfsfi(Cpu& cpu, uint32_t w) {
    uint32_t shift = 28 - 4 * crfd(w);
    cpu.fpscr = (cpu.fpscr & ~(0xFu << shift)) | (imm4(w) << shift);
    record_cr1(cpu, w);
}

// The exception bits of the copied field are cleared: FX and OX of field 0, the VX causes
// of fields 1, 2, 3 and 5.
void op_mcrfs(Cpu& cpu, uint32_t w) {
    static constexpr uint32_t cleared[8] = {0x90000000, 0x0F000000, 0x00F00000, 0x00080000, 0, 0x00000700, 0, 0};
    uint32_t source = crfs(w);
    cpu.cr[crfd(w)] = uint8_t((cpu.fpscr >> (28 - 4 * source)) & 0xF);
    cpu.fpscr &= ~cleared[source];
}

}  // namespace ppc
