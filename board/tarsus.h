// The Tarsus arcade board: every memory and device behind the PowerPC's bus, the frame timing
// and its interrupts, and the 3D chipset's memories that the video side reads.
//
// Byte order. Main RAM, backup RAM, security RAM and both program ROMs hold host-order 32-bit
// words: a 32-bit access uses the address as is, a 16-bit access the address XOR 2 and a byte
// access the address XOR 3. Tile RAM and the tile registers keep the guest's byte order. Culling,
// polygon and 3D-chipset register words hold the value byte-swapped from what the CPU wrote (the
// chipset's side is little-endian). Texture RAM holds 16-bit texels in host order.
//
// The board is touched by one thread at a time (the one that runs the frame) and is not locked.
//
// The operations are implemented, by group, in:
//   memory_map.cpp      the guest address decode, the side-effect-free peeks, the ROM bank
//   frames.cpp          scan lines, the two halves of a frame and the frame prologue
//   irq_controller.cpp  the interrupt controller (irq_controller.h)
//   eeprom.cpp          the 93C46 EEPROM (eeprom.h)
//   jtag.cpp            the JTAG chain (jtag.h)
//   pci.cpp             the MPC105's configuration mechanism (pci.h)
//   clock.cpp           the real-time clock
//   input_ports.cpp     the input ports (input_ports.h)
//   scsi_scripts.cpp    the 53C810 SCRIPTS engine (scsi_scripts.h)
//   chip3d.cpp          culling and polygon RAM writes, their deferral, the chipset registers (chip3d.h)
//   dma.cpp             the 3D chipset's DMA engine (dma.h)
//   textures.cpp        the texture FIFO, video ROM loads, packet decode and the upload list
//   lifecycle.cpp       construction, load, the two resets, the code image, the session
//   save_state.cpp      save states (save_state.h)
//   patches.cpp         the FREE PLAY patch and the patch table
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board/chip3d.h"
#include "board/dma.h"
#include "board/eeprom.h"
#include "board/game_desc.h"
#include "board/input_ports.h"
#include "board/irq_controller.h"
#include "board/jtag.h"
#include "board/pci.h"
#include "board/rom_set.h"
#include "board/save_state.h"
#include "board/scsi_scripts.h"
#include "board/texture_upload.h"
#include "board/tracked_region.h"
#include "cpu/ppc_bus.h"
#include "cpu/ppc_cpu.h"

namespace tk {

inline constexpr uint32_t ram_size = 0x800000;
inline constexpr uint32_t backup_size = 0x20000;
inline constexpr uint32_t security_size = 0x20000;
inline constexpr uint32_t tile_ram_size = 0x120000;
inline constexpr uint32_t tile_register_count = 64;
inline constexpr uint32_t culling_ram_size = 0x440000;       // bytes
inline constexpr uint32_t culling_ram_high_size = 0x140000;  // bytes
inline constexpr uint32_t polygon_ram_size = 0x400000;       // bytes
inline constexpr uint32_t texture_ram_texels = texture_sheet_size * texture_sheet_size;
inline constexpr uint32_t texture_fifo_words = 0x40000;  // 1 MB; further words are dropped

// Timing: 424 scan lines a frame at 57.52416 Hz; the CPU gets a fixed budget of bus cycles a line.
inline constexpr int lines_per_frame = 424;
inline constexpr int first_half_lines = 192;
inline constexpr int vblank_line = 383;
inline constexpr float frame_rate = 57.52416f;

// Interrupt sources (IrqController).
inline constexpr uint32_t irq_vblank = 0x02;
inline constexpr uint32_t irq_prologue = 0x0D;
inline constexpr uint32_t irq_sound = 0x40;
inline constexpr uint32_t irq_device = 0x100;  // the 53C810 and the DMA; not maskable

// Bulk work that one guest store can start (DMA words, SCRIPTS moves, video ROM loads, decoded
// texels) is bounded per frame, so that a bad program makes the board slow for a frame but
// cannot hang it. Far above what a game does in a frame; the rest is dropped with a log line.
inline constexpr uint64_t device_work_per_frame = 0x2000000;

// One word of a display-list memory written while the chipset's status differs from the status
// seen at the frame start; applied at the next frame start.
struct DeferredWrite {
    uint32_t index;  // word index into the memory
    uint32_t value;
    bool operator==(const DeferredWrite&) const = default;
};

// A program word replaced by the patch table: where, and the word that stood there.
struct PatchedWord {
    uint32_t offset;  // code offset
    uint32_t word;
    bool operator==(const PatchedWord&) const = default;
};

// Bytes replaced by the FREE PLAY patch.
struct PatchedSpan {
    uint64_t offset;  // code offset
    std::vector<uint8_t> old_bytes;
    bool operator==(const PatchedSpan&) const = default;
};

class Tarsus : public ppc::Bus {
public:
    ppc::Cpu cpu;  // its bus is this board; its RAM and ROM bases are `ram` and `fixed_rom`
    IrqController irq;
    Eeprom93C46 eeprom;
    JtagChain jtag;
    Scsi53C810 scsi;
    uint8_t inputs[24] = {};             // index 2 x input + player; coin, start, test, service, up, down,
                                         // left, right, punch, kick, guard, escape; 1 = pressed
    const GameDesc* desc = nullptr;      // set by the host before load
    std::vector<uint8_t> ram;            // 8 MB
    std::vector<uint8_t> fixed_rom;      // 8 MB, seen at 0xFF800000
    LargeMemory<uint8_t> banked_rom;     // 128 MB, seen 8 MB at a time at 0xFF000000
    LargeMemory<uint32_t> vrom;          // 64 MB video ROM, the bytes read as little-endian words
    // The pages of banked_rom and vrom that the loaded set's files wrote; the others are zero.
    // Unknown (every page may hold data) for a set made another way. Whoever writes those ROMs
    // after the load keeps these up to date or makes them unknown.
    WrittenPages banked_rom_pages, vrom_pages;
    std::vector<uint8_t> sound_program;  // 512 KB, for the sound board
    std::vector<uint8_t> samples;        // 16 MB, for the sound board
    std::vector<uint8_t> backup;         // 128 KB battery-backed RAM; the host keeps it as a file
    bool debug_mode = false;             // set by the host every frame, only offline
    bool patch_extra = false;            // options of the applied patch table
    bool patch_variant = false;
    std::vector<PatchedWord> patches;
    std::vector<uint8_t> security;  // 128 KB
    std::vector<PatchedSpan> free_play_undo;
    std::vector<uint8_t> tile_ram;                 // 0x120000 bytes in guest byte order
    uint32_t tile_regs[tile_register_count] = {};  // each in guest byte order
    std::vector<uint32_t> culling_ram;             // display lists
    std::vector<uint32_t> culling_ram_high;
    std::vector<uint32_t> polygon_ram;
    std::vector<uint32_t> texture_fifo;  // room for texture_fifo_words reserved at load
    Chip3dRegisters chip3d;
    uint32_t fifo_flushes = 0;
    Chip3dDma dma;
    std::vector<uint16_t> texture_ram;   // 2048 x 2048 texels, row-major
    int upload_count = 0;                // bumped whenever `uploads` gains entries or is reset
    std::vector<TextureUpload> uploads;  // changed since the renderer last took them
    bool fifo_pending = false;           // flushed, waiting to be processed
    bool tile_flag = false;              // cleared at the toggle line; nothing sets it
    std::vector<DeferredWrite> pending_culling_high;
    std::vector<DeferredWrite> pending_polygon;
    std::deque<uint8_t> sound_queue;   // command bytes for the sound board, in write order
    uint8_t sound_control = 0;         // the last byte written to 0xF0080004
    uint64_t frame_count = 0;          // frames completed
    std::function<void()> on_slice;    // after every CPU run slice; may be empty
    std::function<void(int)> on_line;  // before every scan line, with its number; may be empty
    uint32_t toggle_line = 0;          // tile register 2 as stored (guest byte order), read at frame start
    int64_t rtc_time = -1;             // seconds since 1970 the clock reads; negative: the host's local time
    uint8_t rom_bank = 0xFF;
    const uint8_t* bank_window = nullptr;  // the 8 MB of banked_rom seen at 0xFF000000
    InputPorts ports;
    bool frame_done = false;  // a second half has run since reset: the next frame has a prologue
    PciBridge pci;
    bool textures_loaded = false;  // a state load copied texture pages
    TrackedRegion regions[region_count];
    uint32_t session_id = 0;
    uint32_t load_count = 0;
    uint32_t change_stamp = 1;
    uint64_t device_work_left = device_work_per_frame;  // this frame's bulk work still allowed

    // --- lifecycle.cpp -----------------------------------------------------------------------
    // Built zeroed and unloaded: EEPROM erased, JTAG chain built, clock on the host's time.
    Tarsus();
    ~Tarsus() override;
    Tarsus(const Tarsus&) = delete;
    Tarsus& operator=(const Tarsus&) = delete;

    // Takes the ROM set's five memories, sizes and zeroes every other memory and wires the CPU.
    // A set that is not ok, or whose memories do not have their sizes, is refused with its
    // message and leaves the board as it was. The board is not reset here.
    bool load(RomSet&& set, std::string& message);
    // The ROM set of `desc` read from the archive at `zip_path` (RomSetLoader); on failure the
    // loader's message, and the board as it was.
    bool load(const std::string& zip_path, std::string& message);
    bool loaded() const { return !ram.empty(); }
    // The game's program as the dudodiiler's input: code_length / 4 host-order words of the
    // fixed ROM from code_offset (only those inside the ROM).
    std::vector<uint32_t> code_image() const;
    // Power-on: the CPU, the devices and every memory but the ROMs, backup RAM and EEPROM contents.
    void reset();
    // The memory and device reset that `reset` ends with.
    void reset_memories();
    // Region stamps sized, a new session id, the load count advanced.
    void begin_session();

    // --- save_state.cpp ----------------------------------------------------------------------
    // The fixed part of every state: the header, RAM, backup, security and the five regions.
    uint64_t state_size() const { return state_fixed_size; }
    // Writes a state into `out`; when it holds an earlier state of this session, only the region
    // pages changed since are copied. Afterwards out.size() is the state's length. `index`, when
    // given, is cleared and receives every section's offset, then "end".
    void save_state(std::vector<uint8_t>& out, std::vector<StateSection>* index = nullptr);
    // Restores a state of exactly `length` bytes. False when it is not complete and valid; the
    // board is then exactly as it was.
    bool load_state(const uint8_t* buffer, uint64_t length);
    // The four sections after the memories. read_state_rest reads them into the board and
    // checks what they restored; when it fails the tail's fields hold a mixture (load_state
    // then puts the board's own tail back).
    void write_state_rest(StateWriter& writer) const;
    bool read_state_rest(StateReader& reader);

    // --- patches.cpp -------------------------------------------------------------------------
    // The FREE PLAY patch: blanks the notice and removes its call once the texts and words are
    // the expected ones. Returns the spans recorded: 2 when applied, 0 when the game has no
    // patch or the program is another one.
    uint64_t patch_free_play();
    void unpatch_free_play();
    // With `on`, the descriptor's patch table with these options (the variant applies the
    // first words only; the extra words are all or nothing): the number of words written, 0 when
    // the program is not the known one. Without, removes what is applied and returns 0.
    uint64_t apply_patches(bool on, bool extra, bool variant);

    // --- memory_map.cpp ----------------------------------------------------------------------
    uint8_t read8(uint32_t address) override;
    uint16_t read16(uint32_t address) override;
    uint32_t read32(uint32_t address) override;
    uint64_t read64(uint32_t address) override;
    void write8(uint32_t address, uint8_t value) override;
    void write16(uint32_t address, uint16_t value) override;
    void write32(uint32_t address, uint32_t value) override;
    void write64(uint32_t address, uint64_t value) override;
    // Reads of RAM (0-0x7FFFFF) and program ROM (0xFF000000 up) without side effects; every
    // other address gives 0. peek16 aligns down to even; peek32 is peek16 of the address and of
    // the address + 2 (wrapping), high half first.
    uint16_t peek16(uint32_t address) const;
    uint32_t peek32(uint32_t address) const;
    void set_rom_bank(uint8_t value);

    // --- frames.cpp --------------------------------------------------------------------------
    // Scan lines first to last - 1: the toggle line, the vertical blank at 383, the hooks, the CPU.
    void run_lines(int first, int last);
    // The first half of a frame: the prologue (from the second frame after a reset on), lines 0-191.
    void begin_frame();
    // The second half: lines 192-383; the frame is then complete.
    void end_frame();
    void run_frame();
    // 2706 on this board, from the CPU's bus clock.
    int32_t cycles_per_line() const;

    // --- input_ports.cpp ---------------------------------------------------------------------
    uint8_t port_read(uint32_t port);  // port = address AND 0x3F
    void port_write(uint32_t port, uint8_t value);

    // --- clock.cpp ---------------------------------------------------------------------------
    // Digit 0-15 of the clock: seconds, minutes, hours, day, month, year (two each, units first),
    // the day of the week, then zeros.
    uint32_t rtc_digit(uint32_t index) const;

    // --- pci.cpp -----------------------------------------------------------------------------
    void pci_set_address(uint32_t value);
    uint32_t pci_read(int width, uint32_t address);
    void pci_write(int width, uint32_t address, uint32_t value);

    // --- chip3d.cpp --------------------------------------------------------------------------
    // `value` is what the CPU wrote, byte-swapped.
    void write_culling_ram(uint32_t address, uint32_t value);
    void write_culling_ram_high(uint32_t address, uint32_t value);
    void write_polygon_ram(uint32_t address, uint32_t value);
    // True between the toggle line and the next frame start: display-list writes wait.
    bool defer_display_lists() const { return chip3d.status_seen != chip3d.status; }
    void apply_deferred_writes();
    uint32_t read_chip3d_status(uint32_t address) const;

    // --- dma.cpp -----------------------------------------------------------------------------
    uint8_t dma_read8(uint32_t address) const;
    uint32_t dma_read32(uint32_t address) const;
    void dma_write8(uint32_t address, uint8_t value);
    void dma_write32(uint32_t address, uint32_t value);  // value as the CPU wrote it

    // --- textures.cpp ------------------------------------------------------------------------
    void fifo_flush();
    void fifo_append(uint32_t value);  // byte-swapped from the CPU
    void vrom_load(uint32_t value);    // byte-swapped from the CPU
    // Decodes every packet in the FIFO into texture RAM and empties it.
    void process_fifo();
    void reset_uploads();  // one whole-sheet rectangle: everything counts as changed

    // Grants up to `wanted` units of this frame's bulk work; logs once a frame when it runs out.
    uint64_t grant_device_work(uint64_t wanted);

private:
    void note_ram_write(uint32_t address);
    void write_tile_ram(uint32_t offset, uint32_t value, int bytes);
    void write_tile_register(uint32_t address, uint32_t value);
    uint8_t read_control8(uint32_t offset);
    void write_control8(uint32_t offset, uint8_t value);
    void write_sound_link(uint32_t address, uint8_t value);
    uint8_t read_scsi8(uint32_t address);
    void write_scsi8(uint32_t address, uint8_t value);
    bool scsi_at(uint32_t prefix) const;
    // Both return false when this frame's bulk work ran out: the rest of the FIFO is dropped.
    bool decode_packet(uint32_t header, uint64_t data, uint64_t data_end);
    bool decode_level(uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool mode16, uint16_t kept, bool writes,
                      uint64_t& data, uint64_t data_end);
    void add_upload(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void dma_start(uint32_t length);
    void dma_command(uint32_t value);

    bool device_work_warned = false;
};

}  // namespace tk
