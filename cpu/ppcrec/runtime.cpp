// The run-time side: entering native code, write tracking, and the calls that the native code
// makes, with the profile of interpreter calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/ppc_fields.h"
#include "cpu/ppcrec/rec.h"
#include "cpu/ppcrec/runtime.h"

namespace ppcrec {

namespace {

bool profile_switch = false;
bool calls_switch = false;

// Interpreter calls by primary opcode and, for 19, 31, 59 and 63, the extended opcode.
constexpr size_t profile_slots = 64 * 1024;
uint64_t profile_counts[profile_slots];

size_t profile_slot(uint32_t word) {
    uint32_t primary = ppc::field::opcode(word);
    bool grouped = primary == 19 || primary == 31 || primary == 59 || primary == 63;
    return primary * 1024 + (grouped ? ppc::field::extended(word) : 0);
}

uint32_t ram_word(const ppc::Cpu& cpu, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, cpu.ram + size_t(index) * 4, 4);
    return value;
}

[[maybe_unused]] const bool switches_read_at_start = (init_env(), true);

}  // namespace

void init_env() {
    profile_switch = std::getenv("QZ3_REC_PROFILE") != nullptr;
    calls_switch = std::getenv("QZ3_REC_CALLS") != nullptr;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(print_profile);
    }
}

bool profiling() { return profile_switch; }
bool calls_only() { return calls_switch; }

void print_profile() {
    if (!profile_switch) return;
    std::vector<std::pair<uint64_t, size_t>> counts;
    for (size_t slot = 0; slot < profile_slots; ++slot)
        if (profile_counts[slot] != 0) counts.emplace_back(profile_counts[slot], slot);
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (counts.size() > 30) counts.resize(30);
    for (const auto& [count, slot] : counts)
        std::fprintf(stderr, "opcode %2d/%4d %12llu\n", int(slot / 1024), int(slot % 1024),
                     static_cast<unsigned long long>(count));
}

// --- ppc::Dudodiiler -------------------------------------------------------------------------

bool Rec::enter(ppc::Cpu& cpu) {
    if (!enabled_ || modified_count_ != 0) {
        ++counts.declined_stale;
        return false;
    }
    uint32_t address = cpu.next_pc;
    if (address >= compiled_range) {
        ++counts.declined_range;
        return false;
    }
    // An address with its low bits set has no entry: its instructions are the aligned words,
    // but its addresses are not theirs.
    const void* native = (address & 3) == 0 ? entries_[address / 4] : nullptr;
    if (native == nullptr) {
        ++counts.missed;
        if (missed_entries.size() < missed_limit &&
            std::find(missed_entries.begin(), missed_entries.end(), address) == missed_entries.end())
            missed_entries.push_back(address);
        return false;
    }
    if (cpu.cycles_left - event_floor(cpu) <= int32_t(remaining_[address / 4]) ||
        (tests_rounding_[address / 4] && (cpu.fpscr & 3) != 0)) {
        ++counts.declined_short;
        return false;
    }
    ++counts.entered;
    int32_t before = cpu.cycles_left;
    entry_function_(&cpu, native);
    counts.native_cycles += uint64_t(before - cpu.cycles_left);
    return true;
}

void Rec::note_write(uint32_t address) {
    uint32_t index = address / 4;
    if (address >= compiled_range || !flags_[index]) return;
    uint8_t modified = ram_word(*cpu_, index) != snapshot_[index];
    if (modified != modified_[index]) {
        modified_[index] = modified;
        modified ? ++modified_count_ : --modified_count_;
        if (modified_count_ == 0) been_current_ = true;
    }
}

void Rec::revalidate() {
    modified_count_ = 0;
    been_current_ = true;
    size_t count = compiled_range / 4;
    if (cpu_ == nullptr || cpu_->ram == nullptr) {
        std::fill(modified_.begin(), modified_.end(), 0);
        return;
    }
    // Runs that match the snapshot whole are the common case and cost one comparison.
    constexpr size_t run = 256;
    for (size_t first = 0; first < count; first += run) {
        size_t last = std::min(count, first + run);
        if (std::memcmp(cpu_->ram + first * 4, snapshot_.data() + first, (last - first) * 4) == 0) {
            std::fill(modified_.begin() + ptrdiff_t(first), modified_.begin() + ptrdiff_t(last), 0);
            continue;
        }
        for (size_t i = first; i < last; ++i) {
            uint8_t modified = flags_[i] && ram_word(*cpu_, uint32_t(i)) != snapshot_[i];
            modified_[i] = modified;
            modified_count_ += modified;
        }
    }
    been_current_ = modified_count_ == 0;
}

const void* Rec::entry_of(uint32_t address) const {
    return address < compiled_range && (address & 3) == 0 ? entries_[address / 4] : nullptr;
}

bool Rec::is_modified(uint32_t address) const { return address < compiled_range && modified_[address / 4] != 0; }

int64_t Rec::take_stale_change() {
    if (!enabled_ || stale_told_ || !been_current_ || modified_count_ == 0) return -1;
    stale_told_ = true;
    const auto first = std::find(modified_.begin(), modified_.end(), uint8_t(1));
    return first == modified_.end() ? -1 : int64_t(first - modified_.begin()) * 4;
}

// --- the calls of the native code --------------------------------------------------------------

const void* lookup_entry(Rec* rec) {
    const ppc::Cpu& cpu = *rec->cpu_;
    uint32_t address = cpu.next_pc;
    if (!rec->enabled_ || rec->modified_count_ != 0 || cpu.error || cpu.cycles_left <= 0 ||
        address >= rec->compiled_range || (address & 3) != 0)
        return nullptr;
    return rec->entries_[address / 4];
}

uint32_t bus_read8(ppc::Cpu* cpu, uint32_t address) { return cpu->bus->read8(address) & 0xFFu; }
uint32_t bus_read16(ppc::Cpu* cpu, uint32_t address) { return cpu->bus->read16(address) & 0xFFFFu; }
uint32_t bus_read32(ppc::Cpu* cpu, uint32_t address) { return cpu->bus->read32(address); }
void bus_write8(ppc::Cpu* cpu, uint32_t address, uint32_t value) { cpu->bus->write8(address, uint8_t(value)); }
void bus_write16(ppc::Cpu* cpu, uint32_t address, uint32_t value) { cpu->bus->write16(address, uint16_t(value)); }
void bus_write32(ppc::Cpu* cpu, uint32_t address, uint32_t value) { cpu->bus->write32(address, value); }

void note_write_call(Rec* rec, uint32_t address) { rec->note_write(address); }

void raise_dec(ppc::Cpu* cpu) {
    cpu->pending |= ppc::pending_decrementer;
    cpu->check_interrupts();
}

uint32_t check_pc(ppc::Cpu* cpu, uint32_t address) { return cpu->check_pc(address) ? 1 : 0; }

void interpret_one(ppc::Cpu* cpu, uint32_t word) {
    if (profile_switch) ++profile_counts[profile_slot(word)];
    cpu->execute(word);
}

// Whole iterations that would only repeat the last one are skipped, ending before the
// decrementer event and leaving at least one cycle, so the loop runs on from its start.
void spin_skip(ppc::Cpu* cpu, const SpinLoop* loop) {
    for (const SpinLoad& load : loop->loads) {
        uint32_t address = (load.base != 0 ? cpu->gpr[load.base] : 0) + uint32_t(int32_t(load.displacement));
        if (address > ppc::ram_size - 1 || address % load.size != 0) return;
    }
    int32_t c = cpu->cycles_left;
    int32_t n = int32_t(loop->length);
    if (n >= c) return;
    int32_t k = (c - 1) / n;
    int32_t d = cpu->dec_event;
    if (d < c && d >= std::max(0, c - n * k)) k = (c - d - 1) / n;
    if (k > 0) cpu->cycles_left = c - n * k;
}

int32_t resume(ppc::Cpu* cpu, Rec* rec, uint32_t next) {
    int32_t cycles = --cpu->cycles_left;
    if (cycles == cpu->dec_event) {
        raise_dec(cpu);
        return resume_chain;
    }
    // A modified compiled word may be the next one: the interpreter must fetch it from RAM.
    if (cycles <= 0 || cpu->error || rec->modified_count() != 0) return resume_leave;
    if (cpu->next_pc != next) return resume_chain;
    return event_floor(*cpu);
}

int32_t interpret_and_resume(ppc::Cpu* cpu, Rec* rec, uint32_t word, uint32_t next) {
    interpret_one(cpu, word);
    return resume(cpu, rec, next);
}

}  // namespace ppcrec
