// The 53C810's SCRIPTS processor: the register file as the game sees it, memory moves and INT,
// the start triggers and the step limit. SCRIPTS run synchronously inside the bus write that
// starts them; their copies go through the board's bus, so RAM writes reach the dudodiiler and
// writes to device space reach the devices.
#include <cstring>

#include "board/byte_order.h"
#include "board/scsi_scripts.h"
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint8_t dstat_reset = 0x80;  // DMA FIFO empty
constexpr uint8_t dstat_sir = 0x04;    // SCRIPTS interrupt instruction received
constexpr uint8_t dstat_ssi = 0x08;    // single-step interrupt
constexpr uint8_t istat_dip = 0x01;    // DMA interrupt pending
constexpr uint8_t dcntl_start = 0x04;
constexpr uint8_t dcntl_single_step = 0x10;
constexpr uint8_t dmode_manual = 0x01;

struct RegisterValue {
    uint8_t r;
    uint8_t value;
};

constexpr RegisterValue reset_values[] = {
    {0x00, 0xC0}, {0x0C, 0x80}, {0x0F, 0x02}, {0x18, 0xFF}, {0x19, 0xF0},
    {0x1A, 0x01}, {0x46, 0x60}, {0x47, 0x0F}, {0x4C, 0x03},
};

uint8_t byte_of(uint32_t value, uint32_t n) { return uint8_t(value >> (8 * n)); }

void set_byte(uint32_t& value, uint32_t n, uint8_t byte) {
    value = (value & ~(0xFFu << (8 * n))) | (uint32_t(byte) << (8 * n));
}

}  // namespace

void Scsi53C810::reset_registers() {
    std::memset(regs, 0, sizeof regs);
    for (const RegisterValue& v : reset_values) regs[v.r] = v.value;
    temp = dsp = dsps = dbc = 0;
    dcmd = dcntl = dmode = dien = istat = 0;
    dstat = dstat_reset;
    halted = false;
}

uint8_t Scsi53C810::read_register(uint32_t r) {
    switch (r) {
    case 0x0C: {  // DSTAT: reading it is the acknowledge
        uint8_t value = dstat;
        dstat &= ~dstat_ssi;
        istat &= ~istat_dip;
        board->irq.lower(irq_device);
        return value;
    }
    case 0x14: return istat;
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return byte_of(temp, r - 0x1C);
    case 0x24:
    case 0x25:
    case 0x26: return byte_of(dbc, r - 0x24);
    case 0x27: return dcmd;
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x2F: return byte_of(dsp, r - 0x2C);
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33: return byte_of(dsps, r - 0x30);
    case 0x38: return dmode;
    case 0x39: return dien;
    case 0x3B: return dcntl;
    default: return regs[r];
    }
}

void Scsi53C810::write_register(uint32_t r, uint8_t value) {
    regs[r] = value;
    switch (r) {
    case 0x14: istat = value; break;
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: set_byte(temp, r - 0x1C, value); break;
    case 0x24:
    case 0x25:
    case 0x26: set_byte(dbc, r - 0x24, value); break;
    case 0x27: dcmd = value; break;
    case 0x2C:
    case 0x2D:
    case 0x2E: set_byte(dsp, r - 0x2C, value); break;
    case 0x2F:  // the pointer's last byte starts the engine
        set_byte(dsp, 3, value);
        halted = false;
        if (!(dmode & dmode_manual) && !running) run_from_start(false);
        break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33: set_byte(dsps, r - 0x30, value); break;
    case 0x38: dmode = value; break;
    case 0x39: dien = value; break;
    case 0x3B:
        dcntl = value;
        if ((value & (dcntl_single_step | dcntl_start)) == (dcntl_single_step | dcntl_start)) {
            if (!running) {
                running = true;
                run(true);
                running = false;
            }
        } else if ((value & dcntl_start) && !running) {
            run_from_start(true);
        }
        break;
    default: break;
    }
}

void Scsi53C810::run_from_start(bool stop_when_halted) {
    running = true;
    for (int i = 0; i < step_limit; ++i) {
        if (stop_when_halted && halted) break;
        if (!step() || halted) break;
    }
    running = false;
}

bool Scsi53C810::step() {
    // Instruction words are little-endian: the command byte is the low byte of the word as the
    // PowerPC reads it, the 24-bit count the other three bytes.
    uint32_t word = board->read32(dsp);
    dbc = swapped32(word) & 0xFFFFFF;
    dcmd = uint8_t(word);
    dsps = swapped32(board->read32(dsp + 4));

    if ((dcmd & 0xE0) == 0xC0) {  // memory move
        temp = swapped32(board->read32(dsp + 8));
        uint32_t source = dsps, destination = temp;
        uint64_t words = board->grant_device_work(dbc / 4);
        for (uint64_t i = 0; i < words; ++i)
            board->write32(destination + uint32_t(4 * i), board->read32(source + uint32_t(4 * i)));
        if (words == dbc / 4) {
            uint32_t tail = dbc & 3;
            for (uint32_t i = 0; i < tail; ++i)
                board->write8(destination + 4 * words + i, board->read8(source + 4 * words + i));
        }
        dsp += 12;
        dsps = source + dbc;
        temp = destination + dbc;
        dbc = 0;
        return true;
    }
    if ((dcmd & 0xF8) == 0x98) {  // INT
        istat |= istat_dip;
        dstat |= dstat_sir;
        halted = true;
        if (dien & dstat_sir) board->irq.raise(irq_device);
        return false;
    }
    return false;  // other instruction kinds are not modelled: the engine stops on them
}

void Scsi53C810::run(bool single_step) {
    if (single_step) {
        step();
        istat |= istat_dip;
        dstat |= dstat_ssi;
        if (dien & dstat_ssi) board->irq.raise(irq_device);
        return;
    }
    for (int i = 0; i < step_limit && !halted; ++i)
        if (!step()) break;
}

bool Scsi53C810::operator==(const Scsi53C810& o) const {
    return std::memcmp(regs, o.regs, sizeof regs) == 0 && temp == o.temp && dsp == o.dsp && dsps == o.dsps &&
           dbc == o.dbc && dcmd == o.dcmd && dcntl == o.dcntl && dmode == o.dmode && dstat == o.dstat &&
           dien == o.dien && istat == o.istat && halted == o.halted && pci_base == o.pci_base && running == o.running;
}

}  // namespace tk
