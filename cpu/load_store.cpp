// Loads and stores: integer, floating point, byte-reversed, multiple, string and reservation.
#include <bit>
#include <cstdio>

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"
#include "cpu/ppc_memory.h"

namespace ppc {

void Cpu::report_store(int bits, uint32_t address, uint32_t value) const {
    uint32_t masked = bits == 32 ? value : value & ((1u << bits) - 1);
    std::fprintf(stderr, "store%d %08X = %X at PC %08X (LR %08X)\n", bits, address, masked, pc, lr);
}

namespace {

using namespace field;

// Effective addresses: (rA or 0) + d, (rA or 0) + rB; the update forms use rA itself and
// write the address back to rA after the access.
enum class Ea { d, d_update, x, x_update };

template <Ea mode>
uint32_t effective_address(const Cpu& cpu, uint32_t w) {
    uint32_t base = (mode == Ea::d_update || mode == Ea::x_update || ra(w) != 0) ? cpu.gpr[ra(w)] : 0;
    if constexpr (mode == Ea::d || mode == Ea::d_update)
        return base + simm(w);
    else
        return base + cpu.gpr[rb(w)];
}

template <Ea mode>
void update(Cpu& cpu, uint32_t w, uint32_t address) {
    if constexpr (mode == Ea::d_update || mode == Ea::x_update) cpu.gpr[ra(w)] = address;
}

uint16_t byte_reversed(uint16_t v) { return __builtin_bswap16(v); }
uint32_t byte_reversed(uint32_t v) { return __builtin_bswap32(v); }

enum class Kind { byte, half, half_algebraic, half_reversed, word, word_reversed };

template <Kind kind>
uint32_t load_value(Cpu& cpu, uint32_t address) {
    if constexpr (kind == Kind::byte)
        return cpu.load8(address);
    else if constexpr (kind == Kind::half)
        return cpu.load16(address);
    else if constexpr (kind == Kind::half_algebraic)
        return uint32_t(int32_t(int16_t(cpu.load16(address))));
    else if constexpr (kind == Kind::half_reversed)
        return byte_reversed(cpu.load16(address));
    else if constexpr (kind == Kind::word)
        return cpu.load32(address);
    else
        return byte_reversed(cpu.load32(address));
}

template <Kind kind>
void store_value(Cpu& cpu, uint32_t address, uint32_t value) {
    if constexpr (kind == Kind::byte)
        cpu.store8(address, uint8_t(value));
    else if constexpr (kind == Kind::half)
        cpu.store16(address, uint16_t(value));
    else if constexpr (kind == Kind::half_reversed)
        cpu.store16(address, byte_reversed(uint16_t(value)));
    else if constexpr (kind == Kind::word)
        cpu.store32(address, value);
    else
        cpu.store32(address, byte_reversed(value));
}

template <Ea mode, Kind kind>
void load(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    cpu.gpr[rd(w)] = load_value<kind>(cpu, address);
    update<mode>(cpu, w, address);
}

template <Ea mode, Kind kind>
void store(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    store_value<kind>(cpu, address, cpu.gpr[rd(w)]);
    update<mode>(cpu, w, address);
}

// Singles are widened and narrowed with the host's conversions, except NaNs: the host would
// quiet a signalling one, where the processor moves the bits as they are (sign, exponent, and the
// fraction's 23 bits at the top of the double's 52), so a copy through lfs and stfs keeps them.
double widen_single(uint32_t bits) {
    if ((bits & 0x7FFFFFFF) <= 0x7F800000) return double(std::bit_cast<float>(bits));
    uint64_t sign = uint64_t(bits & 0x80000000) << 32;
    return std::bit_cast<double>(sign | 0x7FF0000000000000ull | (uint64_t(bits & 0x7FFFFF) << 29));
}

uint32_t narrow_to_single(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & 0x7FFFFFFFFFFFFFFFull) <= 0x7FF0000000000000ull) return std::bit_cast<uint32_t>(float(value));
    return uint32_t(bits >> 32 & 0x80000000) | 0x7F800000 | uint32_t(bits >> 29 & 0x7FFFFF);
}

template <Ea mode>
void load_single(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    cpu.fpr[rd(w)] = widen_single(cpu.load32(address));
    update<mode>(cpu, w, address);
}

template <Ea mode>
void load_double(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    cpu.fpr[rd(w)] = std::bit_cast<double>(cpu.load64(address));
    update<mode>(cpu, w, address);
}

template <Ea mode>
void store_single(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    cpu.store32(address, narrow_to_single(cpu.fpr[rd(w)]));
    update<mode>(cpu, w, address);
}

template <Ea mode>
void store_double(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<mode>(cpu, w);
    cpu.store64(address, std::bit_cast<uint64_t>(cpu.fpr[rd(w)]));
    update<mode>(cpu, w, address);
}

// String moves go byte by byte, registers from rD up and wrapping from r31 to r0; each
// register is cleared before its first byte, which fills its most significant byte.
void load_string(Cpu& cpu, uint32_t w, uint32_t address, uint32_t count) {
    uint32_t reg = rd(w);
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 4 == 0) {
            if (i != 0) reg = (reg + 1) & 31;
            cpu.gpr[reg] = 0;
        }
        cpu.gpr[reg] |= uint32_t(cpu.load8(address + i)) << (24 - 8 * (i % 4));
    }
}

void store_string(Cpu& cpu, uint32_t w, uint32_t address, uint32_t count) {
    uint32_t reg = rd(w);
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 4 == 0 && i != 0) reg = (reg + 1) & 31;
        cpu.store8(address + i, uint8_t(cpu.gpr[reg] >> (24 - 8 * (i % 4))));
    }
}

uint32_t immediate_count(uint32_t w) { return rb(w) == 0 ? 32 : rb(w); }
uint32_t xer_count(const Cpu& cpu) { return cpu.xer & 0x7F; }
uint32_t ra_or_zero(const Cpu& cpu, uint32_t w) { return ra(w) ? cpu.gpr[ra(w)] : 0; }

}  // namespace

void op_lwz(Cpu& cpu, uint32_t w) { load<Ea::d, Kind::word>(cpu, w); }
void op_lwzu(Cpu& cpu, uint32_t w) { load<Ea::d_update, Kind::word>(cpu, w); }
void op_lwzx(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::word>(cpu, w); }
void op_lwzux(Cpu& cpu, uint32_t w) { load<Ea::x_update, Kind::word>(cpu, w); }
void op_lbz(Cpu& cpu, uint32_t w) { load<Ea::d, Kind::byte>(cpu, w); }
void op_lbzu(Cpu& cpu, uint32_t w) { load<Ea::d_update, Kind::byte>(cpu, w); }
void op_lbzx(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::byte>(cpu, w); }
void op_lbzux(Cpu& cpu, uint32_t w) { load<Ea::x_update, Kind::byte>(cpu, w); }
void op_lhz(Cpu& cpu, uint32_t w) { load<Ea::d, Kind::half>(cpu, w); }
void op_lhzu(Cpu& cpu, uint32_t w) { load<Ea::d_update, Kind::half>(cpu, w); }
void op_lhzx(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::half>(cpu, w); }
void op_lhzux(Cpu& cpu, uint32_t w) { load<Ea::x_update, Kind::half>(cpu, w); }
void op_lha(Cpu& cpu, uint32_t w) { load<Ea::d, Kind::half_algebraic>(cpu, w); }
void op_lhau(Cpu& cpu, uint32_t w) { load<Ea::d_update, Kind::half_algebraic>(cpu, w); }
void op_lhax(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::half_algebraic>(cpu, w); }
void op_lhaux(Cpu& cpu, uint32_t w) { load<Ea::x_update, Kind::half_algebraic>(cpu, w); }
void op_lhbrx(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::half_reversed>(cpu, w); }
void op_lwbrx(Cpu& cpu, uint32_t w) { load<Ea::x, Kind::word_reversed>(cpu, w); }

void op_stw(Cpu& cpu, uint32_t w) { store<Ea::d, Kind::word>(cpu, w); }
void op_stwu(Cpu& cpu, uint32_t w) { store<Ea::d_update, Kind::word>(cpu, w); }
void op_stwx(Cpu& cpu, uint32_t w) { store<Ea::x, Kind::word>(cpu, w); }
void op_stwux(Cpu& cpu, uint32_t w) { store<Ea::x_update, Kind::word>(cpu, w); }
void op_stb(Cpu& cpu, uint32_t w) { store<Ea::d, Kind::byte>(cpu, w); }
void op_stbu(Cpu& cpu, uint32_t w) { store<Ea::d_update, Kind::byte>(cpu, w); }
void op_stbx(Cpu& cpu, uint32_t w) { store<Ea::x, Kind::byte>(cpu, w); }
void op_stbux(Cpu& cpu, uint32_t w) { store<Ea::x_update, Kind::byte>(cpu, w); }
void op_sth(Cpu& cpu, uint32_t w) { store<Ea::d, Kind::half>(cpu, w); }
void op_sthu(Cpu& cpu, uint32_t w) { store<Ea::d_update, Kind::half>(cpu, w); }
void op_sthx(Cpu& cpu, uint32_t w) { store<Ea::x, Kind::half>(cpu, w); }
void op_sthux(Cpu& cpu, uint32_t w) { store<Ea::x_update, Kind::half>(cpu, w); }
void op_sthbrx(Cpu& cpu, uint32_t w) { store<Ea::x, Kind::half_reversed>(cpu, w); }
void op_stwbrx(Cpu& cpu, uint32_t w) { store<Ea::x, Kind::word_reversed>(cpu, w); }

void op_lfs(Cpu& cpu, uint32_t w) { load_single<Ea::d>(cpu, w); }
void op_lfsu(Cpu& cpu, uint32_t w) { load_single<Ea::d_update>(cpu, w); }
void op_lfsx(Cpu& cpu, uint32_t w) { load_single<Ea::x>(cpu, w); }
void op_lfsux(Cpu& cpu, uint32_t w) { load_single<Ea::x_update>(cpu, w); }
void op_lfd(Cpu& cpu, uint32_t w) { load_double<Ea::d>(cpu, w); }
void op_lfdu(Cpu& cpu, uint32_t w) { load_double<Ea::d_update>(cpu, w); }
void op_lfdx(Cpu& cpu, uint32_t w) { load_double<Ea::x>(cpu, w); }
void op_lfdux(Cpu& cpu, uint32_t w) { load_double<Ea::x_update>(cpu, w); }
void op_stfs(Cpu& cpu, uint32_t w) { store_single<Ea::d>(cpu, w); }
void op_stfsu(Cpu& cpu, uint32_t w) { store_single<Ea::d_update>(cpu, w); }
void op_stfsx(Cpu& cpu, uint32_t w) { store_single<Ea::x>(cpu, w); }
void op_stfsux(Cpu& cpu, uint32_t w) { store_single<Ea::x_update>(cpu, w); }
void op_stfd(Cpu& cpu, uint32_t w) { store_double<Ea::d>(cpu, w); }
void op_stfdu(Cpu& cpu, uint32_t w) { store_double<Ea::d_update>(cpu, w); }
void op_stfdx(Cpu& cpu, uint32_t w) { store_double<Ea::x>(cpu, w); }
void op_stfdux(Cpu& cpu, uint32_t w) { store_double<Ea::x_update>(cpu, w); }

void op_stfiwx(Cpu& cpu, uint32_t w) {
    cpu.store32(effective_address<Ea::x>(cpu, w), uint32_t(std::bit_cast<uint64_t>(cpu.fpr[rd(w)])));
}

void op_lmw(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<Ea::d>(cpu, w);
    for (uint32_t reg = rd(w); reg < 32; ++reg, address += 4) cpu.gpr[reg] = cpu.load32(address);
}

void op_stmw(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<Ea::d>(cpu, w);
    for (uint32_t reg = rd(w); reg < 32; ++reg, address += 4) cpu.store32(address, cpu.gpr[reg]);
}

void op_lswi(Cpu& cpu, uint32_t w) { load_string(cpu, w, ra_or_zero(cpu, w), immediate_count(w)); }
void op_lswx(Cpu& cpu, uint32_t w) { load_string(cpu, w, effective_address<Ea::x>(cpu, w), xer_count(cpu)); }
void op_stswi(Cpu& cpu, uint32_t w) { store_string(cpu, w, ra_or_zero(cpu, w), immediate_count(w)); }
void op_stswx(Cpu& cpu, uint32_t w) { store_string(cpu, w, effective_address<Ea::x>(cpu, w), xer_count(cpu)); }

void op_lwarx(Cpu& cpu, uint32_t w) {
    uint32_t address = effective_address<Ea::x>(cpu, w);
    cpu.gpr[rd(w)] = cpu.load32(address);
    cpu.reserve = 1;
    cpu.reserve_address = address;
}

// The reservation is not tied to its address: any reservation lets the store through.
void op_stwcx(Cpu& cpu, uint32_t w) {
    uint8_t so = uint8_t(cpu.xer >> 31);
    if (!cpu.reserve) {
        cpu.cr[0] = so;
        return;
    }
    cpu.store32(effective_address<Ea::x>(cpu, w), cpu.gpr[rd(w)]);
    cpu.reserve = 0;
    cpu.reserve_address = 0;
    cpu.cr[0] = cr_eq | so;
}

void op_no_effect(Cpu&, uint32_t) {}

}  // namespace ppc
