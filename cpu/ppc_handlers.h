// The instruction handlers that the instruction table names, one per row, by the file that
// holds them. Private to the core: everything else goes through the table.
#pragma once

#include <cstdint>

namespace ppc {

struct Cpu;

// Words that the table does not know: latch "invalid instruction".
void op_invalid(Cpu& cpu, uint32_t w);

// exceptions.cpp
void op_twi(Cpu& cpu, uint32_t w);
void op_tw(Cpu& cpu, uint32_t w);
void op_sc(Cpu& cpu, uint32_t w);
void op_rfi(Cpu& cpu, uint32_t w);

// integer.cpp
void op_mulli(Cpu& cpu, uint32_t w);
void op_subfic(Cpu& cpu, uint32_t w);
void op_cmpli(Cpu& cpu, uint32_t w);
void op_cmpi(Cpu& cpu, uint32_t w);
void op_addic(Cpu& cpu, uint32_t w);
void op_addic_rc(Cpu& cpu, uint32_t w);
void op_addi(Cpu& cpu, uint32_t w);
void op_addis(Cpu& cpu, uint32_t w);
void op_rlwimi(Cpu& cpu, uint32_t w);
void op_rlwinm(Cpu& cpu, uint32_t w);
void op_rlwnm(Cpu& cpu, uint32_t w);
void op_ori(Cpu& cpu, uint32_t w);
void op_oris(Cpu& cpu, uint32_t w);
void op_xori(Cpu& cpu, uint32_t w);
void op_xoris(Cpu& cpu, uint32_t w);
void op_andi_rc(Cpu& cpu, uint32_t w);
void op_andis_rc(Cpu& cpu, uint32_t w);
void op_cmp(Cpu& cpu, uint32_t w);
void op_cmpl(Cpu& cpu, uint32_t w);
void op_subfc(Cpu& cpu, uint32_t w);
void op_addc(Cpu& cpu, uint32_t w);
void op_subf(Cpu& cpu, uint32_t w);
void op_neg(Cpu& cpu, uint32_t w);
void op_subfe(Cpu& cpu, uint32_t w);
void op_adde(Cpu& cpu, uint32_t w);
void op_subfze(Cpu& cpu, uint32_t w);
void op_addze(Cpu& cpu, uint32_t w);
void op_subfme(Cpu& cpu, uint32_t w);
void op_addme(Cpu& cpu, uint32_t w);
void op_add(Cpu& cpu, uint32_t w);
void op_mulhwu(Cpu& cpu, uint32_t w);
void op_mulhw(Cpu& cpu, uint32_t w);
void op_mullw(Cpu& cpu, uint32_t w);
void op_divwu(Cpu& cpu, uint32_t w);
void op_divw(Cpu& cpu, uint32_t w);
void op_slw(Cpu& cpu, uint32_t w);
void op_cntlzw(Cpu& cpu, uint32_t w);
void op_and(Cpu& cpu, uint32_t w);
void op_andc(Cpu& cpu, uint32_t w);
void op_nor(Cpu& cpu, uint32_t w);
void op_eqv(Cpu& cpu, uint32_t w);
void op_xor(Cpu& cpu, uint32_t w);
void op_orc(Cpu& cpu, uint32_t w);
void op_or(Cpu& cpu, uint32_t w);
void op_nand(Cpu& cpu, uint32_t w);
void op_srw(Cpu& cpu, uint32_t w);
void op_sraw(Cpu& cpu, uint32_t w);
void op_srawi(Cpu& cpu, uint32_t w);
void op_extsh(Cpu& cpu, uint32_t w);
void op_extsb(Cpu& cpu, uint32_t w);

// branch.cpp
void op_bc(Cpu& cpu, uint32_t w);
void op_b(Cpu& cpu, uint32_t w);
void op_bclr(Cpu& cpu, uint32_t w);
void op_bcctr(Cpu& cpu, uint32_t w);
void op_mcrf(Cpu& cpu, uint32_t w);
void op_crnor(Cpu& cpu, uint32_t w);
void op_crandc(Cpu& cpu, uint32_t w);
void op_crxor(Cpu& cpu, uint32_t w);
void op_crnand(Cpu& cpu, uint32_t w);
void op_crand(Cpu& cpu, uint32_t w);
void op_creqv(Cpu& cpu, uint32_t w);
void op_crorc(Cpu& cpu, uint32_t w);
void op_cror(Cpu& cpu, uint32_t w);

// system_registers.cpp
void op_mfcr(Cpu& cpu, uint32_t w);
void op_mtcrf(Cpu& cpu, uint32_t w);
void op_mcrxr(Cpu& cpu, uint32_t w);
void op_mfmsr(Cpu& cpu, uint32_t w);
void op_mtmsr(Cpu& cpu, uint32_t w);
void op_mtsr(Cpu& cpu, uint32_t w);
void op_mtsrin(Cpu& cpu, uint32_t w);
void op_mfsr(Cpu& cpu, uint32_t w);
void op_mfsrin(Cpu& cpu, uint32_t w);
void op_mfspr(Cpu& cpu, uint32_t w);
void op_mtspr(Cpu& cpu, uint32_t w);
void op_mftb(Cpu& cpu, uint32_t w);

// load_store.cpp
void op_lwz(Cpu& cpu, uint32_t w);
void op_lwzu(Cpu& cpu, uint32_t w);
void op_lbz(Cpu& cpu, uint32_t w);
void op_lbzu(Cpu& cpu, uint32_t w);
void op_stw(Cpu& cpu, uint32_t w);
void op_stwu(Cpu& cpu, uint32_t w);
void op_stb(Cpu& cpu, uint32_t w);
void op_stbu(Cpu& cpu, uint32_t w);
void op_lhz(Cpu& cpu, uint32_t w);
void op_lhzu(Cpu& cpu, uint32_t w);
void op_lha(Cpu& cpu, uint32_t w);
void op_lhau(Cpu& cpu, uint32_t w);
void op_sth(Cpu& cpu, uint32_t w);
void op_sthu(Cpu& cpu, uint32_t w);
void op_lmw(Cpu& cpu, uint32_t w);
void op_stmw(Cpu& cpu, uint32_t w);
void op_lfs(Cpu& cpu, uint32_t w);
void op_lfsu(Cpu& cpu, uint32_t w);
void op_lfd(Cpu& cpu, uint32_t w);
void op_lfdu(Cpu& cpu, uint32_t w);
void op_stfs(Cpu& cpu, uint32_t w);
void op_stfsu(Cpu& cpu, uint32_t w);
void op_stfd(Cpu& cpu, uint32_t w);
void op_stfdu(Cpu& cpu, uint32_t w);
void op_lwarx(Cpu& cpu, uint32_t w);
void op_lwzx(Cpu& cpu, uint32_t w);
void op_lwzux(Cpu& cpu, uint32_t w);
void op_lbzx(Cpu& cpu, uint32_t w);
void op_lbzux(Cpu& cpu, uint32_t w);
void op_lhzx(Cpu& cpu, uint32_t w);
void op_lhzux(Cpu& cpu, uint32_t w);
void op_lhax(Cpu& cpu, uint32_t w);
void op_lhaux(Cpu& cpu, uint32_t w);
void op_lswx(Cpu& cpu, uint32_t w);
void op_lwbrx(Cpu& cpu, uint32_t w);
void op_lfsx(Cpu& cpu, uint32_t w);
void op_lfsux(Cpu& cpu, uint32_t w);
void op_lswi(Cpu& cpu, uint32_t w);
void op_lfdx(Cpu& cpu, uint32_t w);
void op_lfdux(Cpu& cpu, uint32_t w);
void op_lhbrx(Cpu& cpu, uint32_t w);
void op_stwcx(Cpu& cpu, uint32_t w);
void op_stwx(Cpu& cpu, uint32_t w);
void op_stwux(Cpu& cpu, uint32_t w);
void op_stbx(Cpu& cpu, uint32_t w);
void op_stbux(Cpu& cpu, uint32_t w);
void op_sthx(Cpu& cpu, uint32_t w);
void op_sthux(Cpu& cpu, uint32_t w);
void op_stswx(Cpu& cpu, uint32_t w);
void op_stwbrx(Cpu& cpu, uint32_t w);
void op_stfsx(Cpu& cpu, uint32_t w);
void op_stfsux(Cpu& cpu, uint32_t w);
void op_stswi(Cpu& cpu, uint32_t w);
void op_stfdx(Cpu& cpu, uint32_t w);
void op_stfdux(Cpu& cpu, uint32_t w);
void op_sthbrx(Cpu& cpu, uint32_t w);
void op_stfiwx(Cpu& cpu, uint32_t w);
// Cache, TLB and ordering instructions, isync among them: accepted, no effect (dcbz clears no
// memory either).
void op_no_effect(Cpu& cpu, uint32_t w);

// floating_point.cpp
void op_fdivs(Cpu& cpu, uint32_t w);
void op_fsubs(Cpu& cpu, uint32_t w);
void op_fadds(Cpu& cpu, uint32_t w);
void op_fsqrts(Cpu& cpu, uint32_t w);
void op_fres(Cpu& cpu, uint32_t w);
void op_fmuls(Cpu& cpu, uint32_t w);
void op_fmsubs(Cpu& cpu, uint32_t w);
void op_fmadds(Cpu& cpu, uint32_t w);
void op_fnmsubs(Cpu& cpu, uint32_t w);
void op_fnmadds(Cpu& cpu, uint32_t w);
void op_fsel(Cpu& cpu, uint32_t w);
void op_fmul(Cpu& cpu, uint32_t w);
void op_fmsub(Cpu& cpu, uint32_t w);
void op_fmadd(Cpu& cpu, uint32_t w);
void op_fnmsub(Cpu& cpu, uint32_t w);
void op_fnmadd(Cpu& cpu, uint32_t w);
void op_fcmpu(Cpu& cpu, uint32_t w);
void op_frsp(Cpu& cpu, uint32_t w);
void op_fctiw(Cpu& cpu, uint32_t w);
void op_fctiwz(Cpu& cpu, uint32_t w);
void op_fdiv(Cpu& cpu, uint32_t w);
void op_fsub(Cpu& cpu, uint32_t w);
void op_fadd(Cpu& cpu, uint32_t w);
void op_fsqrt(Cpu& cpu, uint32_t w);
void op_frsqrte(Cpu& cpu, uint32_t w);
void op_fcmpo(Cpu& cpu, uint32_t w);
void op_mtfsb1(Cpu& cpu, uint32_t w);
void op_fneg(Cpu& cpu, uint32_t w);
void op_mcrfs(Cpu& cpu, uint32_t w);
void op_mtfsb0(Cpu& cpu, uint32_t w);
void op_fmr(Cpu& cpu, uint32_t w);
void op_mtfsfi(Cpu& cpu, uint32_t w);
void op_fnabs(Cpu& cpu, uint32_t w);
void op_fabs(Cpu& cpu, uint32_t w);
void op_mffs(Cpu& cpu, uint32_t w);
void op_mtfsf(Cpu& cpu, uint32_t w);

}  // namespace ppc
