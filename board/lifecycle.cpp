// How a board comes to life and goes back to power-on state: construction, load, the full reset
// and the memory reset, the code image for the dudodiiler, and the save-state session.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "board/rom_set_loader.h"
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t board_pvr = 0x71202;
constexpr int32_t board_bus_multiplier = 2;
constexpr int32_t board_bus_clock = 66000000;
constexpr uint32_t board_hid1 = 0xF0000000;

template <typename T>
void make_zeroed(std::vector<T>& memory, size_t bytes) {
    memory.assign(bytes / sizeof(T), T{});
}

}  // namespace

Tarsus::Tarsus() {
    eeprom.init();
    jtag.reset();
    scsi.board = this;
    pci.reset();
}

Tarsus::~Tarsus() = default;

bool Tarsus::load(RomSet&& set, std::string& message) {
    if (!set.ok) {
        message = set.message;
        return false;
    }
    if (set.fixed_rom.size() != fixed_rom_size || set.banked_rom.size() != banked_rom_size ||
        set.video_rom.size() != video_rom_size || set.sound_program.size() != sound_program_size ||
        set.samples.size() != samples_size) {
        message = "The ROM set's memories do not have the board's sizes.";
        return false;
    }
    // The patch records describe the program being replaced: undoing them later would write
    // its bytes into the new one.
    free_play_undo.clear();
    patches.clear();
    patch_extra = patch_variant = false;
    fixed_rom = std::move(set.fixed_rom);
    banked_rom = std::move(set.banked_rom);
    banked_rom_pages = std::move(set.banked_rom_pages);
    // Video ROM is read by the texture path as little-endian words: the same memory.
    vrom = LargeMemory<uint32_t>::from_bytes(std::move(set.video_rom));
    vrom_pages = std::move(set.video_rom_pages);
    sound_program = std::move(set.sound_program);
    samples = std::move(set.samples);

    make_zeroed(ram, ram_size);
    make_zeroed(backup, backup_size);
    make_zeroed(security, security_size);
    make_zeroed(tile_ram, tile_ram_size);
    make_zeroed(culling_ram, culling_ram_size);
    make_zeroed(culling_ram_high, culling_ram_high_size);
    make_zeroed(polygon_ram, polygon_ram_size);
    make_zeroed(texture_ram, texture_ram_texels * sizeof(uint16_t));
    texture_fifo.reserve(texture_fifo_words);

    begin_session();

    cpu.attach(this, ram.data(), fixed_rom.data());
    cpu.set_clocks(board_pvr, board_bus_multiplier, board_bus_clock, board_hid1);
    irq.cpu = &cpu;
    scsi.board = this;
    rom_bank = 0xFF;
    set_rom_bank(rom_bank);  // the first bank, as the game starts with 0xFF
    return true;
}

bool Tarsus::load(const std::string& zip_path, std::string& message) {
    if (desc == nullptr) {
        message = "No game was chosen for " + zip_path + ".";
        return false;
    }
    return load(RomSetLoader::load(zip_path, *desc), message);
}

std::vector<uint32_t> Tarsus::code_image() const {
    std::vector<uint32_t> words;
    if (desc == nullptr || desc->code_offset >= fixed_rom.size()) return words;
    uint64_t available = (fixed_rom.size() - desc->code_offset) / 4;
    uint64_t count = std::min<uint64_t>(desc->code_length / 4, available);
    if (count == 0) return words;
    words.resize(count);
    std::memcpy(words.data(), fixed_rom.data() + desc->code_offset, count * 4);
    return words;
}

void Tarsus::reset() {
    // The CPU's registers through its error flag go to 0; the processor's identity, its clock
    // divider and everything from the error text on (pointers, debug addresses, clocks) stay.
    ppc::Cpu kept = cpu;
    cpu = ppc::Cpu{};
    cpu.pvr = kept.pvr;
    cpu.hid1 = kept.hid1;
    cpu.tb_divider = kept.tb_divider;
    std::memcpy(cpu.error_text, kept.error_text, sizeof cpu.error_text);
    cpu.store_watch = kept.store_watch;
    cpu.trace_address = kept.trace_address;
    cpu.rec = kept.rec;
    cpu.bus = kept.bus;
    cpu.ram = kept.ram;
    cpu.fixed_rom = kept.fixed_rom;
    cpu.bus_multiplier = kept.bus_multiplier;
    cpu.bus_clock = kept.bus_clock;

    eeprom.reset_serial();
    jtag.reset();
    scsi = Scsi53C810{};
    scsi.board = this;
    std::fill(security.begin(), security.end(), 0);
    fifo_flushes = 0;
    chip3d.reserved64 = 0;
    ports.port36_latch = ports.port16 = ports.port20 = 0;
    toggle_line = 0;
    sound_queue.clear();
    std::memset(inputs, 0, sizeof inputs);
    reset_memories();
}

void Tarsus::reset_memories() {
    std::fill(ram.begin(), ram.end(), 0);
    ports.port0 = ports.port44 = ports.port48 = ports.port60_count = 0;
    set_rom_bank(0xFF);
    sound_control = 0;

    cpu.reset();
    if (cpu.rec != nullptr) cpu.rec->revalidate();
    irq.enable = irq.pending = 0;
    pci.reset();
    scsi.reset_registers();
    eeprom.reset_decoder();

    std::fill(tile_ram.begin(), tile_ram.end(), 0);
    std::memset(tile_regs, 0, sizeof tile_regs);
    std::fill(culling_ram.begin(), culling_ram.end(), 0);
    std::fill(culling_ram_high.begin(), culling_ram_high.end(), 0);
    std::fill(polygon_ram.begin(), polygon_ram.end(), 0);
    texture_fifo.clear();
    std::fill(texture_ram.begin(), texture_ram.end(), 0);

    ++load_count;  // states taken before are no longer of this session
    reset_uploads();

    fifo_pending = false;
    tile_flag = false;
    pending_culling_high.clear();
    pending_polygon.clear();
    chip3d.reserved32 = 0;
    chip3d.status = chip3d.status_seen = false;
    dma.status = dma.control = 0;
    jtag.state = JtagChain::state_test_logic_reset;
    std::memset(chip3d.regs, 0, sizeof chip3d.regs);
    dma.src = dma.dst = dma.len = dma.id = 0;
    for (JtagTap& tap : jtag.taps) JtagChain::reset_tap(tap);

    frame_done = false;
    std::atomic_ref<uint64_t>(frame_count).store(0, std::memory_order_relaxed);  // read by the line worker
    device_work_left = device_work_per_frame;
    device_work_warned = false;
}

void Tarsus::begin_session() {
    struct Memory {
        void* data;
        uint64_t length;
    };
    const Memory memories[region_count] = {
        {tile_ram.data(), tile_ram.size()},
        {culling_ram.data(), culling_ram.size() * 4},
        {culling_ram_high.data(), culling_ram_high.size() * 4},
        {polygon_ram.data(), polygon_ram.size() * 4},
        {texture_ram.data(), texture_ram.size() * 2},
    };
    for (int i = 0; i < region_count; ++i) {
        regions[i].data = static_cast<uint8_t*>(memories[i].data);
        regions[i].length = memories[i].length;
        regions[i].stamps.assign((memories[i].length + page_size - 1) / page_size, 0);
    }
    std::random_device device("default");
    session_id = uint32_t(device()) ^ uint32_t(reinterpret_cast<uintptr_t>(this));
    ++load_count;
}

}  // namespace tk
