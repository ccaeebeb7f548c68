// A PowerPC core on a bus of nothing but main RAM and the fixed program ROM, for running guest
// code outside the board: ppc-run, the CPU tests and the CPU benchmarks use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/ppc_cpu.h"

namespace ppctool {

// Main RAM at 0-0x7FFFFF and the fixed ROM at 0xFF800000 up, both as host-order words as the
// core expects them; every other address reads all ones and ignores writes, and ROM ignores
// writes. Unaligned accesses are split the way the board splits them; with `cpu` set, writes
// into RAM are reported to its dudodiiler as the board reports them. When logging is on, every
// access that reaches the bus is recorded, so tests can tell the fast paths from the bus.
class FlatBus : public ppc::Bus {
public:
    struct Access {
        char kind;  // 'r' or 'w'
        int bits;
        uint32_t address;
        uint64_t value;
        bool operator==(const Access&) const = default;
    };

    FlatBus();

    uint8_t read8(uint32_t address) override;
    uint16_t read16(uint32_t address) override;
    uint32_t read32(uint32_t address) override;
    uint64_t read64(uint32_t address) override;
    void write8(uint32_t address, uint8_t value) override;
    void write16(uint32_t address, uint16_t value) override;
    void write32(uint32_t address, uint32_t value) override;
    void write64(uint32_t address, uint64_t value) override;

    std::vector<uint8_t> ram;
    std::vector<uint8_t> rom;
    ppc::Cpu* cpu = nullptr;  // when set, its dudodiiler hears of writes into RAM
    bool logging = false;
    std::vector<Access> log;

private:
    uint8_t* byte_at(uint32_t address, bool for_write);
    uint8_t peek8(uint32_t address);
    void poke8(uint32_t address, uint8_t value);
};

struct Machine {
    FlatBus bus;
    ppc::Cpu cpu;

    // A fresh core attached to the bus with the board's clocks, after reset; memory is kept.
    Machine();
    void restart();

    // Places big-endian bytes (as objcopy -O binary writes PowerPC code) at a guest address;
    // the whole range must lie in RAM or in the fixed ROM.
    bool load(uint32_t address, const std::vector<uint8_t>& bytes, std::string& error);
    bool load_file(uint32_t address, const std::string& path, std::string& error);
    // Guest-order bytes through the bus, which has no side effects here.
    std::vector<uint8_t> dump(uint32_t address, uint32_t length);
};

// Registers by name: r0-r31, f0-f31 (the double's bits), cr (packed), cr0-cr7 (one field),
// xer, lr, ctr, msr, fpscr, pc (the next instruction address), srr0, srr1, dec, tbl, tbu.
bool set_register(ppc::Cpu& cpu, std::string_view name, uint64_t value, std::string& error);
bool get_register(const ppc::Cpu& cpu, std::string_view name, uint64_t& value, std::string& error);

// A number on a tool's command line: in `base`, or hexadecimal after "0x"; the whole text.
bool parse_number(std::string_view text, int base, uint64_t& value);

// The snapshot that ppc-run and board-run print on stdout: one NAME=VALUE line per register in
// a fixed order, the cycles and the latched error; then memory lines "mem ADDR: BB BB ...".
void print_snapshot(const ppc::Cpu& cpu);
void print_memory(uint32_t address, const std::vector<uint8_t>& bytes);

}  // namespace ppctool
