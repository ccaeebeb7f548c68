// The 53C810 SCSI controller, modelled as far as its SCRIPTS processor goes: memory moves and
// the INT instruction, started by the game through the register file. No SCSI bus exists
// behind it.
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

class Tarsus;

struct Scsi53C810 {
    static constexpr uint32_t register_count = 96;
    static constexpr int step_limit = 100;  // instructions per start

    Tarsus* board = nullptr;            // its bus and interrupt controller
    uint8_t regs[register_count] = {};  // the raw register file
    // The 32-bit registers are little-endian: register byte n is bits 8n to 8n + 7.
    uint32_t temp = 0;     // 0x1C-0x1F
    uint32_t dsp = 0;      // 0x2C-0x2F, the SCRIPTS pointer
    uint32_t dsps = 0;     // 0x30-0x33
    uint32_t dbc = 0;      // 0x24-0x26, 24 bits
    uint8_t dcmd = 0;      // 0x27
    uint8_t dcntl = 0;     // 0x3B
    uint8_t dmode = 0;     // 0x38; bit 0 is manual start
    uint8_t dstat = 0;     // 0x0C
    uint8_t dien = 0;      // 0x39
    uint8_t istat = 0;     // 0x14
    bool halted = false;   // an INT stopped the engine
    uint8_t pci_base = 0;  // top byte of the PCI base address; 0xC0 maps the registers there too
    bool running = false;  // re-entry guard while SCRIPTS execute

    // The reset values of the register file and fields; `board`, `pci_base` and `running` stay.
    void reset_registers();

    // r below register_count.
    uint8_t read_register(uint32_t r);
    void write_register(uint32_t r, uint8_t value);
    // Executes the instruction at dsp; true when execution may go on.
    bool step();
    void run(bool single_step);

    bool operator==(const Scsi53C810& other) const;

private:
    void run_from_start(bool stop_when_halted);
};

// Its part of the "board" section; `board` and `running` are not saved.
template <typename IO, RecordOf<Scsi53C810> S>
void transfer_state(IO& io, S& scsi) {
    io.fields(scsi.regs);
    io.field(scsi.temp);
    io.field(scsi.dsp);
    io.field(scsi.dsps);
    io.field(scsi.dbc);
    io.field(scsi.dcmd);
    io.field(scsi.dcntl);
    io.field(scsi.dmode);
    io.field(scsi.dstat);
    io.field(scsi.dien);
    io.field(scsi.istat);
    io.flag(scsi.halted);
    io.field(scsi.pci_base);
}

}  // namespace tk
