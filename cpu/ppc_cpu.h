// The board's PowerPC 603e-class main processor: its state record and every operation on it.
//
// The record is plain data held by value inside the board; the dudodiiled code addresses its
// fields at fixed offsets from one base pointer, so the field order is part of the interface and
// the record has no virtual operations. Main RAM and the fixed program ROM are the board's; the
// record only points at them. Both hold host-order 32-bit words: the guest word at address A is
// the host u32 at byte offset A, a 16-bit access uses the host u16 at A XOR 2 and a byte access
// the host byte at A XOR 3. No address translation is modelled: the BAT and segment registers
// are stored and read back, never applied.
//
// The operations are implemented, by group, in:
//   state.cpp             set-up, reset, the error latch, program addresses, the snapshot
//   exceptions.cpp        entering exceptions, interrupts, MSR writes; sc, rfi, tw, twi
//   timers.cpp            the lazy time base and decrementer
//   system_registers.cpp  mfspr, mtspr, mftb and the other register moves
//   integer.cpp           arithmetic, logic, shifts, rotates and compares
//   branch.cpp            branches and condition-register logic
//   load_store.cpp        loads and stores with the fast paths to main RAM (ppc_memory.h)
//   floating_point.cpp    floating point on host doubles
//   instruction_table.cpp the one instruction table that decodes (ppc_instructions.h, its rows in
//                         ppc_instruction_rows.h)
//   run.cpp               execute and the run loop
#pragma once

#include <cstdint>

#include "cpu/ppc_bus.h"
#include "cpu/ppc_dudodiiler.h"

namespace ppc {

// MSR bits the core acts on; every other bit is stored and returned without effect.
inline constexpr uint32_t msr_le = 0x1;       // little-endian mode: only latches an error
inline constexpr uint32_t msr_ip = 0x40;      // exceptions vector to 0xFFF00000 + vector
inline constexpr uint32_t msr_ee = 0x8000;    // external, decrementer and system management interrupts
inline constexpr uint32_t msr_ile = 0x10000;  // little-endian exceptions: only latches an error

inline constexpr uint32_t xer_so = 0x80000000;
inline constexpr uint32_t xer_ov = 0x40000000;
inline constexpr uint32_t xer_ca = 0x20000000;

// Condition-register field bits, in the low nibble of each field's byte.
inline constexpr uint8_t cr_lt = 8;
inline constexpr uint8_t cr_gt = 4;
inline constexpr uint8_t cr_eq = 2;
inline constexpr uint8_t cr_so = 1;

// Pending-interrupt bits.
inline constexpr uint32_t pending_external = 1;           // a level, held by the board
inline constexpr uint32_t pending_decrementer = 2;        // set when the decrementer passes 0 -> -1
inline constexpr uint32_t pending_system_management = 4;  // nothing on the board sets it

// Exception types as raise_exception takes them; any other number enters vector 0.
enum ExceptionType : int {
    exception_external = 1,             // 0x500
    exception_decrementer = 2,          // 0x900
    exception_program = 3,              // 0x700, SRR0 = the trapping instruction
    exception_system_call = 4,          // 0xC00
    exception_system_management = 5,    // 0x1400
    exception_data_storage = 6,         // 0x300
    exception_instruction_storage = 7,  // 0x400
};

inline constexpr int32_t no_decrementer_event = 0x7FFFFFFF;
inline constexpr uint32_t address_off = 0xFFFFFFFF;  // store watch and trace switched off
inline constexpr uint32_t reset_address = 0xFFF00100;
inline constexpr uint32_t ram_size = 0x800000;             // main RAM, guest 0x00000000-0x007FFFFF
inline constexpr uint32_t fixed_rom_address = 0xFF800000;  // fixed program ROM, 8 MB up to the top
inline constexpr int error_text_size = 160;
inline constexpr int snapshot_size = 512;

// Main RAM and the fixed program ROM: the only addresses instructions are fetched from.
constexpr bool is_program_address(uint32_t address) { return address - ram_size >= 0xFF000000u; }

struct Cpu {
    uint32_t gpr[32] = {};
    double fpr[32] = {};  // host doubles; single results are stored widened
    uint8_t cr[8] = {};   // CR0-CR7, each field's LT GT EQ SO in the low nibble
    uint32_t xer = 0;     // SO OV CA in the top bits, string byte count in the low 7
    uint32_t lr = 0;
    uint32_t ctr = 0;
    uint32_t msr = 0;
    uint32_t fpscr = 0;    // rounding mode in the low 2 bits
    uint32_t pc = 0;       // the instruction being executed; every error message quotes it
    uint32_t next_pc = 0;  // where execution continues; branches and exceptions write it
    uint32_t srr0 = 0;
    uint32_t srr1 = 0;
    uint32_t sprg[4] = {};        // SPR 272-275
    uint32_t pvr = 0;             // SPR 287, read only for the program
    uint32_t hid0 = 0;            // SPR 1008
    uint32_t hid1 = 0;            // SPR 1009
    uint32_t spr1011 = 0;         // stored and read back only
    uint32_t sdr1 = 0;            // SPR 25
    uint32_t dsisr = 0;           // SPR 18
    uint32_t dar = 0;             // SPR 19
    uint32_t ear = 0;             // SPR 282
    uint32_t iabr = 0;            // SPR 1010, written only
    uint32_t table_walk[7] = {};  // DMISS, DCMP, HASH1, HASH2, IMISS, ICMP, RPA (SPR 976-982)
    uint32_t ibat[8] = {};        // IBAT0U-IBAT3L, SPR 528-535
    uint32_t dbat[8] = {};        // DBAT0U-DBAT3L, SPR 536-543
    uint32_t sr[16] = {};         // segment registers
    uint32_t reserve = 0;         // reservation flag, set by lwarx, cleared by stwcx.
    uint32_t reserve_address = 0;
    uint32_t pending = 0;                   // pending_* bits
    uint64_t time_base = 0;                 // as of the last synchronisation
    uint32_t dec = 0;                       // decrementer as of the last synchronisation
    int32_t tb_divider = 0;                 // cycles per time-base tick, 2 x bus multiplier
    int32_t tick_remainder = 0;             // cycles carried from one run to the next, less than a tick
    int32_t tb_base = 0;                    // cycles-left value at which the time base was last synchronised
    int32_t dec_base = 0;                   // the same for the decrementer
    int32_t dec_event = 0;                  // cycles-left value at which the decrementer passes 0 -> -1 in this run
    uint64_t total_cycles = 0;              // since reset
    int32_t cycles_left = 0;                // of the current run; the dudodiiled code decrements it too
    int32_t run_budget = 0;                 // the budget the current run started with
    uint8_t error = 0;                      // an error is latched
    char error_text[error_text_size] = {};  // the first error message, NUL-terminated
    uint32_t store_watch = address_off;     // debug aid: report stores to this word
    uint32_t trace_address = address_off;   // debug aid: report registers at this instruction
    Dudodiiler* rec = nullptr;              // null: interpreter only
    Bus* bus = nullptr;
    uint8_t* ram = nullptr;        // 8 MB of host-order words
    uint8_t* fixed_rom = nullptr;  // 8 MB of host-order words
    int32_t bus_multiplier = 0;    // core clock / bus clock
    int32_t bus_clock = 0;         // Hz

    // --- state.cpp ---------------------------------------------------------------------------
    void attach(Bus* bus, uint8_t* ram, uint8_t* fixed_rom);
    void set_clocks(uint32_t pvr, int32_t bus_multiplier, int32_t bus_clock, uint32_t hid1);
    // Next instruction 0xFFF00100, MSR 0x40, HID0 1, error cleared, timers and cycles restarted;
    // the registers, pointers, debug addresses and clocks keep their values.
    void reset();
    // Latches "<message> <value> at PC <pc>" unless an error is latched already.
    void fail(const char* message, uint32_t value);
    void fail_invalid(uint32_t word);
    // True for a program address; otherwise latches "PC out of bounds:" with it.
    bool check_pc(uint32_t address);
    // The registers as 128 host-order words (layout in state.cpp); timers as stored.
    void snapshot(uint8_t (&buffer)[snapshot_size]) const;
    uint32_t cr_word() const;  // the condition register packed, CR0 in the top nibble
    void set_cr_word(uint32_t value);
    bool operator==(const Cpu& other) const;  // floating registers compared by their bits

    // --- exceptions.cpp ----------------------------------------------------------------------
    void raise_exception(int type);
    // With MSR EE set, takes the first pending interrupt: external, decrementer, system
    // management; at most one per call.
    void check_interrupts();
    void set_external_interrupt(bool level);
    void set_msr(uint32_t value);

    // --- timers.cpp --------------------------------------------------------------------------
    uint64_t read_time_base() const;
    void write_tbl(uint32_t value);
    void write_tbu(uint32_t value);
    uint32_t read_dec() const;
    void write_dec(uint32_t value);
    void start_timers(int32_t budget);  // at the start of a run
    void sync_timers();                 // at the end of a run

    // --- system_registers.cpp ----------------------------------------------------------------
    uint32_t mfspr(uint32_t spr);
    void mtspr(uint32_t spr, uint32_t value);

    // --- load_store.cpp, inline in ppc_memory.h ----------------------------------------------
    // Aligned accesses to main RAM take the fast path; everything else goes to the bus. Stores
    // report compiled words to the dudodiiler; 8-, 16- and 32-bit stores honour the store watch.
    uint8_t load8(uint32_t address);
    uint16_t load16(uint32_t address);
    uint32_t load32(uint32_t address);
    uint64_t load64(uint32_t address);
    void store8(uint32_t address, uint8_t value);
    void store16(uint32_t address, uint16_t value);
    void store32(uint32_t address, uint32_t value);
    void store64(uint32_t address, uint64_t value);
    void report_store(int bits, uint32_t address, uint32_t value) const;  // the store-watch line

    // --- run.cpp -----------------------------------------------------------------------------
    // Interprets one instruction word: pc holds its address and next_pc already holds pc + 4.
    void execute(uint32_t word);
    void trace() const;  // the trace line, when pc equals the trace address
    // Runs for a budget of cycles, one cycle per instruction; returns the cycles used (the
    // whole budget, or less when an error ended the run; 0 for a budget of 0 or less).
    uint32_t run(int32_t budget);
};

}  // namespace ppc
