// Save states: the header, the memories by page, and the four tail sections, with one list of
// the tail's fields that the writer and the reader both walk.
#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t culling_high_words = culling_ram_high_size / 4;
constexpr uint32_t polygon_words = polygon_ram_size / 4;
constexpr uint64_t tail_fixed_bytes = 697 + 906 + 257 + 77;  // the four sections without their lists

// The tail's fields as the writer sees them.
struct Save {
    StateWriter& w;

    void section(const char* name) { w.section(name); }
    template <typename T>
    void field(const T& v) {
        static_assert(!std::is_same_v<T, bool>, "flags go through flag()");
        w.value(v);
    }
    template <typename T, size_t N>
    void fields(const T (&values)[N]) {  // host order, as stored
        w.bytes(values, sizeof values);
    }
    void flag(bool v) { w.value(uint8_t(v ? 1 : 0)); }
    void flag(uint8_t v) { w.value(v); }
    void queue(const std::deque<uint8_t>& bytes) {
        w.value(uint64_t(bytes.size()));
        w.out.insert(w.out.end(), bytes.begin(), bytes.end());
    }
    void deferred(const std::vector<DeferredWrite>& writes, uint32_t) {
        w.value(uint64_t(writes.size()));
        for (const DeferredWrite& d : writes) {
            w.value(d.index);
            w.value(d.value);
        }
    }
    void words(const std::vector<uint32_t>& words) {
        w.value(uint64_t(words.size()));
        w.bytes(words.data(), words.size() * 4);
    }
};

// The same fields as the reader takes them: flags must read 0 or 1, counts must fit in the bytes
// left and under their limits, deferred writes must index their memory.
struct Load {
    StateReader& r;
    bool own = false;  // the board's own tail read back after a refusal: it may hold more queued
                       // work than a state may carry

    void section(const char*) {}
    template <typename T>
    void field(T& v) {
        static_assert(!std::is_same_v<T, bool>, "flags go through flag()");
        r.value(v);
    }
    template <typename T, size_t N>
    void fields(T (&values)[N]) {
        r.bytes(values, sizeof values);
    }
    template <typename T>
    void flag(T& v) {
        uint8_t byte = 0;
        if (r.value(byte) && byte > 1)
            r.fail();
        else if (r.ok)
            v = T(byte);
    }
    bool count(uint64_t& n, uint64_t limit, uint64_t entry_size) {
        if (!r.value(n) || (!own && n > limit) || n > r.left() / entry_size) return r.fail();
        return true;
    }
    void queue(std::deque<uint8_t>& bytes) {
        uint64_t n = 0;
        if (!count(n, max_state_sound_bytes, 1)) return;
        bytes.assign(r.position, r.position + n);
        r.position += n;
    }
    void deferred(std::vector<DeferredWrite>& writes, uint32_t memory_words) {
        uint64_t n = 0;
        if (!count(n, max_state_deferred_writes, 8)) return;
        writes.resize(n);
        for (DeferredWrite& d : writes) {
            r.value(d.index);
            r.value(d.value);
            if (d.index >= memory_words) {
                writes.clear();
                r.fail();
                return;
            }
        }
    }
    void words(std::vector<uint32_t>& words) {
        uint64_t n = 0;
        if (!count(n, max_state_fifo_words, 4)) return;
        words.resize(n);
        r.bytes(words.data(), n * 4);
    }
};

// Section "cpu": fields 1 to 32 of the processor record, each at its own width.
template <typename IO, typename C>
void transfer_cpu(IO& io, C& cpu) {
    io.section("cpu");
    io.fields(cpu.gpr);
    io.fields(cpu.fpr);
    io.fields(cpu.cr);
    io.field(cpu.xer);
    io.field(cpu.lr);
    io.field(cpu.ctr);
    io.field(cpu.msr);
    io.field(cpu.fpscr);
    io.field(cpu.pc);
    io.field(cpu.next_pc);
    io.field(cpu.srr0);
    io.field(cpu.srr1);
    io.fields(cpu.sprg);
    io.field(cpu.pvr);
    io.field(cpu.hid0);
    io.field(cpu.hid1);
    io.field(cpu.spr1011);
    io.field(cpu.sdr1);
    io.field(cpu.dsisr);
    io.field(cpu.dar);
    io.field(cpu.ear);
    io.field(cpu.iabr);
    io.fields(cpu.table_walk);
    io.fields(cpu.ibat);
    io.fields(cpu.dbat);
    io.fields(cpu.sr);
    io.field(cpu.reserve);
    io.field(cpu.reserve_address);
    io.field(cpu.pending);
    io.field(cpu.time_base);
    io.field(cpu.dec);
    io.field(cpu.tb_divider);
    io.field(cpu.tick_remainder);
    io.field(cpu.tb_base);
    io.field(cpu.dec_base);
    io.field(cpu.dec_event);
    io.field(cpu.total_cycles);
    io.field(cpu.cycles_left);
    io.field(cpu.run_budget);
    io.flag(cpu.error);
}

// The four tail sections of the board, `B` const when writing; each device record's part is
// beside the record.
template <typename IO, typename B>
void transfer_tail(IO& io, B& b) {
    transfer_cpu(io, b.cpu);

    io.section("board");
    transfer_state(io, b.irq);
    transfer_state(io, b.eeprom);
    transfer_state(io, b.jtag);
    transfer_state(io, b.scsi);
    // The board keeps the inputs interleaved (2 x input + player); a state holds player 1's
    // twelve, then player 2's.
    for (int player = 0; player < 2; ++player)
        for (int input = 0; input < 12; ++input) io.flag(b.inputs[2 * input + player]);
    io.field(b.rom_bank);
    transfer_state(io, b.ports);
    io.flag(b.frame_done);
    transfer_state(io, b.pci);
    io.field(b.frame_count);
    io.field(b.toggle_line);
    io.queue(b.sound_queue);
    io.field(b.sound_control);

    io.section("tile generator");
    io.fields(b.tile_regs);
    io.flag(b.tile_flag);

    io.section("chip3d");
    transfer_state(io, b.chip3d);
    io.field(b.fifo_flushes);
    io.flag(b.fifo_pending);
    transfer_state(io, b.dma);
    io.deferred(b.pending_culling_high, culling_high_words);
    io.deferred(b.pending_polygon, polygon_words);
    io.words(b.texture_fifo);
}

// The checks on the values a tail restored.
bool restored_values_valid(const Tarsus& b) {
    if (b.jtag.state > JtagChain::state_update_ir) return false;
    for (uint8_t field : b.cpu.cr)
        if (field > 15) return false;
    for (uint32_t address : {b.cpu.pc, b.cpu.next_pc})
        if ((address & 3) != 0 || (address >= 0x7FFFFD && address < 0xFF800000)) return false;
    if (b.cpu.tb_divider <= 0 || b.cpu.reserve > 1) return false;
    // The timers count in 32 bits from these: a remainder is less than a tick, and the cycles
    // since each timer's base (cycles_left only falls below it) must be a count they can hold.
    // Between runs, where every state is taken, the bases and cycles_left are 0.
    const ppc::Cpu& cpu = b.cpu;
    if (cpu.tick_remainder < 0 || cpu.tick_remainder >= cpu.tb_divider) return false;
    for (int32_t base : {cpu.tb_base, cpu.dec_base}) {
        const int64_t elapsed = int64_t(base) - int64_t(cpu.cycles_left);
        if (elapsed < 0 || elapsed > INT32_MAX) return false;
    }
    return true;
}

// Values a state may carry out of range that are brought back in range without refusing it.
void bring_into_range(Tarsus& b) {
    b.eeprom.address &= 0x3F;
    for (JtagTap& tap : b.jtag.taps) {
        if (tap.value_slot < -1 || tap.value_slot > 4) tap.value_slot = -1;
        tap.shift_length = std::clamp<uint32_t>(tap.shift_length, 1, 64);
    }
}

uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// `size` bytes at `to` from a memory that may be shorter (an unloaded board): the rest zero.
void copy_memory(uint8_t* to, const void* from, uint64_t have, uint64_t size) {
    uint64_t n = std::min(have, size);
    if (n != 0) std::memcpy(to, from, n);
    std::memset(to + n, 0, size - n);
}

}  // namespace

void Tarsus::write_state_rest(StateWriter& writer) const {
    Save io{writer};
    transfer_tail(io, *this);
}

bool Tarsus::read_state_rest(StateReader& reader) {
    Load io{reader};
    transfer_tail(io, *this);
    if (!reader.ok || !restored_values_valid(*this)) return false;
    bring_into_range(*this);
    return true;
}

void Tarsus::save_state(std::vector<uint8_t>& out, std::vector<StateSection>* index) {
    if (index != nullptr) index->clear();
    const uint64_t size = state_size();
    const bool delta = out.size() >= size && std::memcmp(out.data(), state_magic, 4) == 0 &&
                       read_u32(&out[4]) == state_version && read_u32(&out[8]) == session_id &&
                       read_u32(&out[12]) == load_count;
    const uint32_t base = delta ? read_u32(&out[16]) : 0;

    // Room for the tail too (and for the frame number netplay appends), so that appending never
    // moves the 28 MB already written. The room is made for a tail larger than this one (the
    // sound queue and the FIFO at their limits, twice the deferred writes), so that a tail that
    // grows from frame to frame does not move and fault in the whole state again; room never
    // written costs address space only.
    const uint64_t deferred = pending_culling_high.size() + pending_polygon.size();
    const uint64_t tail = tail_fixed_bytes + sound_queue.size() + 8 * deferred + 4 * texture_fifo.size();
    if (out.capacity() < size + tail + 16) {
        const uint64_t largest_tail = tail_fixed_bytes + std::max<uint64_t>(sound_queue.size(), max_state_sound_bytes) +
                                      16 * deferred + 4 * std::max<uint64_t>(texture_fifo.size(), max_state_fifo_words);
        out.reserve(size + largest_tail + 16);
    }
    out.resize(size);

    uint8_t* state = out.data();
    std::memcpy(state, state_magic, 4);
    const uint32_t header[5] = {state_version, session_id, load_count, change_stamp, 0};
    std::memcpy(state + 4, header, sizeof header);

    const std::vector<uint8_t>* whole[3] = {&ram, &backup, &security};
    for (int m = 0; m < 3; ++m) {
        const StateMemory& memory = state_memories[m];
        if (index != nullptr) index->push_back({memory.name, memory.offset});
        copy_memory(state + memory.offset, whole[m]->data(), whole[m]->size(), memory.size);
    }
    for (int i = 0; i < region_count; ++i) {
        const StateMemory& memory = state_memories[first_region_memory + i];
        const TrackedRegion& region = regions[i];
        if (index != nullptr) index->push_back({memory.name, memory.offset});
        if (!delta) {
            copy_memory(state + memory.offset, region.data, region.length, memory.size);
            continue;
        }
        const uint64_t length_here = std::min(region.length, memory.size);
        for (uint64_t page = 0; page < region.stamps.size() && page * page_size < length_here; ++page) {
            if (region.stamps[page] <= base) continue;
            const uint64_t at = page * page_size;
            std::memcpy(state + memory.offset + at, region.data + at, std::min<uint64_t>(page_size, length_here - at));
        }
    }

    StateWriter writer{out, index};
    write_state_rest(writer);
    if (index != nullptr) index->push_back({"end", out.size()});
    ++change_stamp;
}

bool Tarsus::load_state(const uint8_t* buffer, uint64_t length) {
    const uint64_t size = state_size();
    if (!loaded() || buffer == nullptr || length < size || std::memcmp(buffer, state_magic, 4) != 0 ||
        read_u32(buffer + 4) != state_version)
        return false;

    // The tail is read and checked first, over the board's own tail kept aside: a refused
    // state puts that back and leaves the board as it was; the memories are copied only after.
    std::vector<uint8_t> kept;
    StateWriter keeper{kept};
    write_state_rest(keeper);
    StateReader reader{true, buffer + size, buffer + length};
    if (!read_state_rest(reader) || reader.position != reader.end) {
        StateReader back{true, kept.data(), kept.data() + kept.size()};
        Load io{back, true};
        transfer_tail(io, *this);
        return false;
    }

    const bool same = read_u32(buffer + 8) == session_id && read_u32(buffer + 12) == load_count;
    const uint32_t base = read_u32(buffer + 16);

    std::vector<uint8_t>* whole[3] = {&ram, &backup, &security};
    for (int m = 0; m < 3; ++m) {
        const StateMemory& memory = state_memories[m];
        std::memcpy(whole[m]->data(), buffer + memory.offset, std::min<uint64_t>(whole[m]->size(), memory.size));
    }

    textures_loaded = false;
    for (int i = 0; i < region_count; ++i) {
        const StateMemory& memory = state_memories[first_region_memory + i];
        TrackedRegion& region = regions[i];
        const uint64_t length_here = std::min(region.length, memory.size);
        for (uint64_t page = 0; page < region.stamps.size() && page * page_size < length_here; ++page) {
            const uint64_t at = page * page_size;
            const uint64_t n = std::min<uint64_t>(page_size, length_here - at);
            const uint8_t* from = buffer + memory.offset + at;
            if (same ? region.stamps[page] <= base : std::memcmp(region.data + at, from, n) == 0) continue;
            std::memcpy(region.data + at, from, n);
            region.stamps[page] = change_stamp;
            if (i != region_texture_ram) continue;
            // A texture page is one row of texels: consecutive rows grow one rectangle.
            const uint32_t row = uint32_t(page);
            if (!uploads.empty() && uploads.back().x == 0 && uploads.back().width == texture_sheet_size &&
                uploads.back().y + uploads.back().height == row)
                ++uploads.back().height;
            else
                uploads.push_back({0, row, texture_sheet_size, 1});
            textures_loaded = true;
        }
    }

    // A state carries the error flag without its text: the board's own text is of another run.
    if (cpu.error)
        std::snprintf(cpu.error_text, sizeof cpu.error_text, "%s", "an error in the saved state");
    else
        cpu.error_text[0] = '\0';
    set_rom_bank(rom_bank);
    if (cpu.rec != nullptr) cpu.rec->revalidate();
    if (textures_loaded) ++upload_count;
    return true;
}

}  // namespace tk
