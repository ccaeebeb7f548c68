// Two diagnostic files, off unless their variables are set; neither changes what the board
// computes. QZ3_KEYON_LOG: one entry per key on, with the 68000's registers and stack in the
// middle of the instruction that keyed the slot on. QZ3_KLANG_WLOG: every 68000 write to
// chip 0's slot and common registers. Each file is opened once per process ("w") and shared by
// every board in it, so entries are written under a lock.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sound/sound_board.h"

namespace snd {

namespace {

struct LogFile {
    std::mutex lock;
    bool tried = false;
    FILE* file = nullptr;

    // Opens the file at the first call; a file that cannot be created is reported once and
    // then nothing is written.
    FILE* open(const char* path, const char* what) {
        if (!tried) {
            tried = true;
            file = std::fopen(path, "w");
            if (!file)
                std::fprintf(stderr, "sound: the %s %s can't be created: %s\n", what, path, std::strerror(errno));
        }
        return file;
    }
};

LogFile key_on_log;
LogFile write_log;

// The log reads only the two RAM regions, so it has no side effects.
uint16_t ram_word(const SoundBoard& board, uint32_t address) {
    address &= 0xFFFFFE;
    switch (address >> 20) {
    case 0: return board.ram[0][address >> 1];
    case 2: return board.ram[1][(address & 0xFFFFF) >> 1];
    default: return 0;
    }
}

}  // namespace

void SoundBoard::install_key_on_log(int chip) {
    const char* path = std::getenv("QZ3_KEYON_LOG");
    if (!path) return;
    {
        std::lock_guard<std::mutex> hold(key_on_log.lock);
        key_on_log.open(path, "key-on log");
    }
    chips[chip]->key_on_observer = [this, chip](const klang_device::key_on& record) { log_key_on(chip, record); };
}

void SoundBoard::log_key_on(int chip, const klang_device::key_on& record) {
    std::lock_guard<std::mutex> hold(key_on_log.lock);
    FILE* f = key_on_log.file;
    if (!f || !cpu) return;
    const uint32_t* r = cpu->regs;
    const uint32_t a0 = r[8], a1 = r[9], a2 = r[10], a3 = r[11];
    std::fprintf(f,
                 "%d %d %2d pc %06x a0 %06x a1 %06x a2 %06x a3 %06x a4 %06x a5 %06x a6 %06x "
                 "d0 %08x d1 %08x d2 %08x d3 %08x [a0] %04x %04x [a1] %04x [a2] %04x [a3] %04x sa %06x\n",
                 run_count, chip, record.slot, unsigned(cpu->instruction_address), unsigned(a0), unsigned(a1),
                 unsigned(a2), unsigned(a3), unsigned(r[12]), unsigned(r[13]), unsigned(r[14]), unsigned(r[0]),
                 unsigned(r[1]), unsigned(r[2]), unsigned(r[3]), ram_word(*this, a0), ram_word(*this, a0 + 2),
                 ram_word(*this, a1), ram_word(*this, a2), ram_word(*this, a3), unsigned(record.start_address));
    // The return addresses on the sound program's stack: long words pointing into its ROM.
    std::fputs("   stack", f);
    const uint32_t ssp = r[16];
    for (uint32_t k = 0; k < 48; k += 2) {
        const uint32_t value = uint32_t(ram_word(*this, ssp + k)) << 16 | ram_word(*this, ssp + k + 2);
        if (((value >> 16) & 0xFF) == 0x60) std::fprintf(f, " +%u:%06x", unsigned(k), unsigned(value & 0xFFFFFF));
    }
    std::fputs("\n", f);
    for (int n = 0; n < 2; ++n) {
        std::fprintf(f, "   a%d", n);
        for (uint32_t k = 0; k < 32; k += 2) std::fprintf(f, " %04x", ram_word(*this, r[8 + n] + k));
        std::fputs("\n", f);
    }
    std::fflush(f);
}

void SoundBoard::log_register_write(uint32_t address, uint16_t data, uint16_t mask) {
    static const char* const path = std::getenv("QZ3_KLANG_WLOG");
    if (!path) return;
    std::lock_guard<std::mutex> hold(write_log.lock);
    FILE* f = write_log.open(path, "register write log");
    // Only the slot and common registers at the start of the region, not their mirrors.
    if (!f || (address & 0xFFFE) > 0x42F) return;
    const unsigned at = address & 0xFFFE;
    if (mask == 0xFFFF)
        std::fprintf(f, "%d w %04x %04x\n", run_count, at, unsigned(data));
    else if (mask == 0xFF00)
        std::fprintf(f, "%d b %04x %02x\n", run_count, at, unsigned(data >> 8));
    else
        std::fprintf(f, "%d b %04x %02x\n", run_count, at + 1, unsigned(data & 0xFF));
    std::fflush(f);
}

}  // namespace snd
