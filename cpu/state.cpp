// Set-up, reset, the error latch, program addresses and the snapshot.
#include <cstdio>
#include <cstring>

#include "cpu/ppc_cpu.h"

namespace ppc {

void Cpu::attach(Bus* bus, uint8_t* ram, uint8_t* fixed_rom) {
    this->bus = bus;
    this->ram = ram;
    this->fixed_rom = fixed_rom;
}

void Cpu::set_clocks(uint32_t pvr, int32_t bus_multiplier, int32_t bus_clock, uint32_t hid1) {
    this->pvr = pvr;
    this->bus_multiplier = bus_multiplier;
    this->bus_clock = bus_clock;
    this->hid1 = hid1;
    tb_divider = 2 * bus_multiplier;
}

void Cpu::reset() {
    pc = reset_address;
    next_pc = reset_address;
    error = 0;
    error_text[0] = '\0';
    msr = msr_ip;
    hid0 = 1;
    tick_remainder = 0;
    pending = 0;
    time_base = 0;
    dec = 0xFFFFFFFF;
    total_cycles = 0;
    cycles_left = 0;
    run_budget = 0;
}

void Cpu::fail(const char* message, uint32_t value) {
    if (error) return;
    std::snprintf(error_text, sizeof error_text, "%s %08X at PC %08X", message, value, pc);
    error = 1;
}

void Cpu::fail_invalid(uint32_t word) { fail("invalid instruction", word); }

bool Cpu::check_pc(uint32_t address) {
    if (is_program_address(address)) return true;
    fail("PC out of bounds:", address);
    return false;
}

uint32_t Cpu::cr_word() const {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint32_t(cr[i] & 0xF) << (28 - 4 * i);
    return value;
}

void Cpu::set_cr_word(uint32_t value) {
    for (int i = 0; i < 8; ++i) cr[i] = uint8_t((value >> (28 - 4 * i)) & 0xF);
}

// Words: 0-31 r0-r31; 32-95 f0-f31, high word first; 96 CR; 97 XER; 98 LR; 99 CTR; 100 MSR;
// 101 the next instruction address; 102 SRR0; 103 SRR1; 104 DEC; 105-106 the time base, low
// word first; 107 FPSCR; 108-111 SPRG0-SPRG3; 112 HID0; 113 HID1; 117 the pending bits;
// 118 the tick remainder; the rest 0.
void Cpu::snapshot(uint8_t (&buffer)[snapshot_size]) const {
    uint32_t words[snapshot_size / 4] = {};
    for (int i = 0; i < 32; ++i) {
        words[i] = gpr[i];
        uint64_t bits;
        std::memcpy(&bits, &fpr[i], 8);
        words[32 + 2 * i] = uint32_t(bits >> 32);
        words[33 + 2 * i] = uint32_t(bits);
    }
    words[96] = cr_word();
    words[97] = xer;
    words[98] = lr;
    words[99] = ctr;
    words[100] = msr;
    words[101] = next_pc;
    words[102] = srr0;
    words[103] = srr1;
    words[104] = dec;
    words[105] = uint32_t(time_base);
    words[106] = uint32_t(time_base >> 32);
    words[107] = fpscr;
    for (int i = 0; i < 4; ++i) words[108 + i] = sprg[i];
    words[112] = hid0;
    words[113] = hid1;
    words[117] = pending;
    words[118] = uint32_t(tick_remainder);
    std::memcpy(buffer, words, sizeof words);
}

bool Cpu::operator==(const Cpu& o) const {
    return std::memcmp(gpr, o.gpr, sizeof gpr) == 0 && std::memcmp(fpr, o.fpr, sizeof fpr) == 0 &&
           std::memcmp(cr, o.cr, sizeof cr) == 0 && xer == o.xer && lr == o.lr && ctr == o.ctr && msr == o.msr &&
           fpscr == o.fpscr && pc == o.pc && next_pc == o.next_pc && srr0 == o.srr0 && srr1 == o.srr1 &&
           std::memcmp(sprg, o.sprg, sizeof sprg) == 0 && pvr == o.pvr && hid0 == o.hid0 && hid1 == o.hid1 &&
           spr1011 == o.spr1011 && sdr1 == o.sdr1 && dsisr == o.dsisr && dar == o.dar && ear == o.ear &&
           iabr == o.iabr && std::memcmp(table_walk, o.table_walk, sizeof table_walk) == 0 &&
           std::memcmp(ibat, o.ibat, sizeof ibat) == 0 && std::memcmp(dbat, o.dbat, sizeof dbat) == 0 &&
           std::memcmp(sr, o.sr, sizeof sr) == 0 && reserve == o.reserve && reserve_address == o.reserve_address &&
           pending == o.pending && time_base == o.time_base && dec == o.dec && tb_divider == o.tb_divider &&
           tick_remainder == o.tick_remainder && tb_base == o.tb_base && dec_base == o.dec_base &&
           dec_event == o.dec_event && total_cycles == o.total_cycles && cycles_left == o.cycles_left &&
           run_budget == o.run_budget && error == o.error &&
           std::strncmp(error_text, o.error_text, sizeof error_text) == 0 && store_watch == o.store_watch &&
           trace_address == o.trace_address && rec == o.rec && bus == o.bus && ram == o.ram &&
           fixed_rom == o.fixed_rom && bus_multiplier == o.bus_multiplier && bus_clock == o.bus_clock;
}

}  // namespace ppc
