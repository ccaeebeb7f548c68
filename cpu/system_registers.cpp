// The special-purpose registers and the other register moves: CR, XER, MSR, segment
// registers, the time base.
#include "cpu/ppc_cpu.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_handlers.h"

namespace ppc {

using namespace field;

uint32_t Cpu::mfspr(uint32_t spr) {
    switch (spr) {
    case 1: return xer;
    case 8: return lr;
    case 9: return ctr;
    case 18: return dsisr;
    case 19: return dar;
    case 22: return read_dec();
    case 25: return sdr1;
    case 26: return srr0;
    case 27: return srr1;
    case 272:
    case 273:
    case 274:
    case 275: return sprg[spr - 272];
    case 282: return ear;
    case 284: return uint32_t(read_time_base());
    case 285: return uint32_t(read_time_base() >> 32);
    case 287: return pvr;
    case 1008: return hid0;
    case 1009: return hid1;
    case 1011: return spr1011;
    default:
        if (spr >= 528 && spr <= 535) return ibat[spr - 528];
        if (spr >= 536 && spr <= 543) return dbat[spr - 536];
        if (spr >= 976 && spr <= 982) return table_walk[spr - 976];
        // 268 and 269 are the time base's write-only numbers here; 1010 (IABR) is write-only.
        fail("mfspr from unknown SPR", spr);
        return 0;
    }
}

void Cpu::mtspr(uint32_t spr, uint32_t value) {
    switch (spr) {
    case 1: xer = value; return;
    case 8: lr = value; return;
    case 9: ctr = value; return;
    case 18: dsisr = value; return;
    case 19: dar = value; return;
    case 22: write_dec(value); return;
    case 25: sdr1 = value; return;
    case 26: srr0 = value; return;
    case 27: srr1 = value; return;
    case 268:
    case 284: write_tbl(value); return;
    case 269:
    case 285: write_tbu(value); return;
    case 272:
    case 273:
    case 274:
    case 275: sprg[spr - 272] = value; return;
    case 282: ear = value; return;
    case 287: return;  // PVR is read only
    case 1008: hid0 = value; return;
    case 1009: hid1 = value; return;
    case 1010: iabr = value; return;
    case 1011: spr1011 = value; return;
    default:
        if (spr >= 528 && spr <= 535)
            ibat[spr - 528] = value;
        else if (spr >= 536 && spr <= 543)
            dbat[spr - 536] = value;
        else if (spr >= 976 && spr <= 982)
            table_walk[spr - 976] = value;
        else
            fail("mtspr to unknown SPR", spr);
        return;
    }
}

void op_mfspr(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.mfspr(spr(w)); }

void op_mtspr(Cpu& cpu, uint32_t w) { cpu.mtspr(spr(w), cpu.gpr[rd(w)]); }

void op_mftb(Cpu& cpu, uint32_t w) {
    uint32_t tbr = spr(w);
    if (tbr == 268)
        cpu.gpr[rd(w)] = uint32_t(cpu.read_time_base());
    else if (tbr == 269)
        cpu.gpr[rd(w)] = uint32_t(cpu.read_time_base() >> 32);
    else
        cpu.fail("mftb from unknown register", tbr);
}

void op_mfcr(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.cr_word(); }

void op_mtcrf(Cpu& cpu, uint32_t w) {
    uint32_t value = cpu.gpr[rd(w)];
    uint32_t fields = crm(w);
    for (int i = 0; i < 8; ++i)
        if (fields & (0x80u >> i)) cpu.cr[i] = uint8_t((value >> (28 - 4 * i)) & 0xF);
}

void op_mcrxr(Cpu& cpu, uint32_t w) {
    cpu.cr[crfd(w)] = uint8_t(cpu.xer >> 28);
    cpu.xer &= 0x0FFFFFFF;
}

void op_mfmsr(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.msr; }

void op_mtmsr(Cpu& cpu, uint32_t w) { cpu.set_msr(cpu.gpr[rd(w)]); }

void op_mtsr(Cpu& cpu, uint32_t w) { cpu.sr[sr(w)] = cpu.gpr[rd(w)]; }

void op_mtsrin(Cpu& cpu, uint32_t w) { cpu.sr[cpu.gpr[rb(w)] >> 28] = cpu.gpr[rd(w)]; }

void op_mfsr(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.sr[sr(w)]; }

void op_mfsrin(Cpu& cpu, uint32_t w) { cpu.gpr[rd(w)] = cpu.sr[cpu.gpr[rb(w)] >> 28]; }

}  // namespace ppc
