#include "tests/m68000/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include <malloc.h>

#include "m68000/m68000_states.h"
#include "tests/support/files.h"

namespace m68ktest {

std::string describe(const bus_access& a) { return "@" + std::to_string(a.start) + " " + access_line(a); }

std::string access_line(const bus_access& a) {
    static const char* const spaces[] = {"data", "program", "cpu"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %06x %04x %04x", a.write ? "w" : "r",
                  a.space >= 0 && a.space <= 2 ? spaces[a.space] : "?", unsigned(a.address), unsigned(a.mask),
                  unsigned(a.data));
    return text;
}

std::vector<std::string> access_lines(const std::vector<bus_access>& log) {
    std::vector<std::string> lines;
    for (const bus_access& a : log) lines.push_back(access_line(a));
    return lines;
}

void PrintTo(const bus_access& access, std::ostream* out) { *out << describe(access); }

#ifdef __GLIBC__
// The tests copy records, each with its 128 KB table of opcode states, by the thousand. Left to
// itself the allocator gives such blocks back to the system as they are freed, and every return
// is an unmapping that flushes the address translations of every core, which costs more than
// the runs. Kept, they are reused.
[[maybe_unused]] const bool memory_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();
#endif

// --- the recording bus

recording_bus::recording_bus() : memory_(0x1000000, 0), journaled_(0x1000000, false) {}

uint16_t recording_bus::read_word(int32_t space, uint32_t address, uint16_t mask) {
    uint16_t value;
    if (space == 2) {
        // The interrupt acknowledge: the autovector of the level, as the sound board answers.
        value = uint16_t(0x18 + ((address >> 1) & 7));
    } else {
        value = word(address);
    }
    record(false, space, address, mask, value);
    return value;
}

void recording_bus::write_word(uint32_t address, uint16_t data, uint16_t mask) {
    record(true, 0, address, mask, data);
    for (uint32_t lane = 0; lane < 2; ++lane) {
        if (!(mask & (lane == 0 ? 0xff00 : 0x00ff))) continue;
        const uint32_t at = (address + lane) & 0xffffff;
        if (!journaled_[at]) {
            journaled_[at] = true;
            journal_.emplace_back(at, memory_[at]);
        }
        memory_[at] = uint8_t(lane == 0 ? data >> 8 : data);
    }
}

void recording_bus::record(bool write, int32_t space, uint32_t address, uint16_t mask, uint16_t data) {
    const uint64_t elapsed = cpu_ ? uint64_t(int64_t(cpu_->cycles_requested) - *cpu_->cycle_counter) : 0;
    log.push_back({slice_start + elapsed, write, space, address, mask, data});
    if (log.size() - 1 == raise_at_ && cpu_) cpu_->set_input_line(raise_level_, 1);
}

uint16_t recording_bus::word(uint32_t address) const {
    return uint16_t(memory_[address & 0xffffff] << 8 | memory_[(address + 1) & 0xffffff]);
}

void recording_bus::set_word(uint32_t address, uint16_t value) {
    byte(address) = uint8_t(value >> 8);
    byte(address + 1) = uint8_t(value);
}

void recording_bus::set_long(uint32_t address, uint32_t value) {
    set_word(address, uint16_t(value >> 16));
    set_word(address + 2, uint16_t(value));
}

void recording_bus::fill_random(std::mt19937& rng) {
    for (size_t i = 0; i < memory_.size(); i += 4) {
        const uint32_t r = rng();
        for (size_t b = 0; b < 4; ++b) memory_[i + b] = uint8_t(r >> (8 * b));
    }
}

void recording_bus::raise_during(size_t access, int32_t level) {
    raise_at_ = access;
    raise_level_ = level;
}

void recording_bus::start_journal() {
    for (const auto& [address, before] : journal_) journaled_[address] = false;
    journal_.clear();
}

void recording_bus::roll_back() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
        memory_[it->first] = it->second;
        journaled_[it->first] = false;
    }
    journal_.clear();
}

std::map<uint32_t, uint8_t> recording_bus::written() const {
    std::map<uint32_t, uint8_t> bytes;
    for (const auto& [address, before] : journal_) bytes[address] = memory_[address];
    return bytes;
}

// --- the machine

machine::machine() : cpu(&bus, 11289600) {
    bus.attach(&cpu);
    cpu.start();
    cpu.reset();
}

void set_boundary(m68000_device& cpu, uint32_t address, uint16_t opcode, uint16_t next_word) {
    cpu.pc = address + 2;
    cpu.next_address = address + 4;
    cpu.ir = cpu.next_opcode = cpu.opcode = opcode;
    cpu.irc = cpu.data_in = next_word;
    cpu.predecode_constant();
    cpu.state = cpu.opcode_states[opcode];
    cpu.resume_step = 0;
    cpu.pending_state = (cpu.sr & 0x8000) ? m68000_record::trace_state : 0;
}

void place_instruction(machine& m, uint32_t address, std::initializer_list<uint16_t> words) {
    place_words(m, address, std::vector<uint16_t>(words));
}

void place_words(machine& m, uint32_t address, const std::vector<uint16_t>& words) {
    uint32_t at = address;
    for (uint16_t w : words) {
        m.bus.set_word(at, w);
        at += 2;
    }
    set_boundary(m.cpu, address, words[0], words.size() > 1 ? words[1] : 0);
}

void set_sr(m68000_device& cpu, uint16_t sr) {
    cpu.sr = uint16_t(sr & 0xa71f);
    cpu.select_stack_pointer();
    cpu.update_interrupt_state();
}

// --- programs

bool load_program(machine& m, const char* file, uint32_t address, std::string& error) {
    std::vector<uint8_t> image;
    if (!qz3test::read_file(qz3test::fixture_path(file), image, error)) return false;
    for (size_t i = 0; i < image.size(); ++i) m.bus.byte(address + uint32_t(i)) = image[i];
    return true;
}

bool run_until_stop(machine& m, uint32_t entry, const std::vector<int32_t>& slices, uint64_t limit) {
    m68000_device& cpu = m.cpu;
    const m68000_record::exec_state stopped = cpu.opcode_states[0x4e72];
    set_boundary(cpu, entry, m.bus.word(entry), m.bus.word(entry + 2));
    m.bus.slice_start = 0;
    for (size_t next = 0; m.bus.slice_start < limit;) {
        const int32_t length = slices[std::min(next++, slices.size() - 1)];
        cpu.cycles_requested = length;
        cpu.cycles = length;
        cpu.run();
        m.bus.slice_start += uint64_t(length);
        if (cpu.state == m68000_record::halted_state) return false;
        if (cpu.state == stopped) return true;
    }
    return false;
}

// --- running to the next boundary

run_result run_instruction(machine& m, const std::vector<int32_t>& slices, uint64_t limit) {
    m68000_device& cpu = m.cpu;
    m.bus.log.clear();
    m.bus.slice_start = 0;

    // The run loop calls the instruction hook before the full handler of every state from 6 up.
    // The first call is the instruction itself (when it is such a state); states 6-9 that follow
    // it are exception sequences and run on. At a state of 10 or above the next instruction is
    // about to begin: the hook notes the time and puts the processor into the halted state for
    // that one call, which ends the slice without an access; the state is put back afterwards.
    bool start_call = cpu.state >= m68000_record::illegal_state;
    bool reached = false;
    uint64_t reached_at = 0;
    m68000_record::exec_state next_state = 0;
    cpu.instruction_hook = [&](uint32_t) {
        if (start_call) {
            start_call = false;
            return;
        }
        if (reached || cpu.state < 10) return;
        reached = true;
        reached_at = m.bus.slice_start + uint64_t(cpu.cycles_requested - cpu.cycles);
        next_state = cpu.state;
        cpu.state = m68000_record::halted_state;
    };

    size_t next_slice = 0;
    bool halted = false;
    while (!reached && !halted && m.bus.slice_start < limit) {
        const int32_t length = slices[std::min(next_slice++, slices.size() - 1)];
        cpu.cycles_requested = length;
        cpu.cycles = length;
        cpu.run();
        m.bus.slice_start += uint64_t(length);
        // A halt ends the run once nothing is owed: the record is then the same in any slicing.
        halted = !reached && cpu.state == m68000_record::halted_state && cpu.cycles_owed == 0;
    }
    cpu.instruction_hook = nullptr;
    if (reached) cpu.state = next_state;

    run_result result;
    result.log = m.bus.log;
    result.boundary = reached;
    result.halted = halted;
    if (reached)
        result.cycles = reached_at;
    else if (halted)
        result.cycles = result.log.empty() ? 0 : result.log.back().start + 4;
    else
        result.cycles = m.bus.slice_start;
    result.record = cpu;
    result.memory = m.bus.written();
    return result;
}

run_result run_whole(machine& m, uint64_t limit) { return run_instruction(m, {int32_t(limit)}, limit); }

void vectors_to_handlers(machine& m) {
    for (uint32_t vector = 0; vector < 256; ++vector) {
        m.bus.set_long(4 * vector, handler_address(vector));
        m.bus.set_word(handler_address(vector), 0x4e71);
        m.bus.set_word(handler_address(vector) + 2, 0x4e71);
    }
    m.cpu.regs[16] = 0x8000;
}

namespace {

// The log in bus order: each access as its token, the cycles without an access between two
// accesses and after the last one as a gap token.
template <typename Access, typename Gap>
std::string bus_order(const run_result& run, Access access_token, Gap gap_token) {
    std::string tokens;
    uint64_t free_from = 0;  // the end of the previous access
    auto add = [&](const std::string& token) { tokens += (tokens.empty() ? "" : " ") + token; };
    for (const bus_access& a : run.log) {
        if (a.start > free_from) add(gap_token(a.start - free_from));
        add(access_token(a));
        free_from = a.start + 4;
    }
    if (run.cycles > free_from) add(gap_token(run.cycles - free_from));
    return tokens;
}

// The seven words of the frame at sp, read through word(address).
template <typename Word>
address_error_frame error_frame_at(uint32_t sp, Word word) {
    address_error_frame frame;
    frame.status = word(sp);
    frame.address = uint32_t(word(sp + 2)) << 16 | word(sp + 4);
    frame.instruction = word(sp + 6);
    frame.sr = word(sp + 8);
    frame.pc = uint32_t(word(sp + 10)) << 16 | word(sp + 12);
    return frame;
}

}  // namespace

std::string bus_sequence(const run_result& run) {
    return bus_order(
        run, [](const bus_access& a) { return a.write                            ? "w"
                                              : a.space == 1 && a.mask == 0xffff ? "p"
                                                                                 : "r"; },
        [](uint64_t cycles) { return "i" + std::to_string(cycles); });
}

std::string bus_tokens(const run_result& run) {
    return bus_order(
        run,
        [](const bus_access& a) {
            return a.space == 1 ? "P" : a.write ? (a.mask == 0xffff ? "W" : "w") : (a.mask == 0xffff ? "R" : "r");
        },
        [](uint64_t cycles) { return "+" + std::to_string(cycles); });
}

address_error_frame read_address_error_frame(const machine& m) {
    return error_frame_at(m.cpu.regs[16], [&](uint32_t at) { return m.bus.word(at); });
}

address_error_frame read_address_error_frame(const run_result& run) {
    auto byte = [&](uint32_t at) {
        const auto written = run.memory.find(at);
        return written == run.memory.end() ? 0u : unsigned(written->second);
    };
    return error_frame_at(run.record.regs[16], [&](uint32_t at) { return uint16_t(byte(at) << 8 | byte(at + 1)); });
}

// --- the resume property

std::string record_differences(const m68000_record& a, const m68000_record& b) {
    std::string names;
    auto check = [&](bool same, const char* name) {
        if (!same) names += std::string(names.empty() ? "" : " ") + name;
    };
#define QZ3_FIELD(f) check(a.f == b.f, #f)
    QZ3_FIELD(interrupt_mixer);
    QZ3_FIELD(opcode_states);
    QZ3_FIELD(full_handlers);
    QZ3_FIELD(partial_handlers);
    QZ3_FIELD(data_space);
    QZ3_FIELD(program_space);
    QZ3_FIELD(cpu_space);
    for (int i = 0; i < 17; ++i) check(a.regs[i] == b.regs[i], ("regs[" + std::to_string(i) + "]").c_str());
    QZ3_FIELD(instruction_address);
    QZ3_FIELD(pc);
    QZ3_FIELD(next_address);
    QZ3_FIELD(temp_address);
    QZ3_FIELD(bus_address);
    QZ3_FIELD(data_temp);
    QZ3_FIELD(vector_address);
    QZ3_FIELD(sp_index);
    QZ3_FIELD(cycles);
    QZ3_FIELD(cycles_owed);
    QZ3_FIELD(condition);
    QZ3_FIELD(register_index);
    QZ3_FIELD(alu_flags);
    QZ3_FIELD(sr);
    QZ3_FIELD(popped_sr);
    QZ3_FIELD(data_in);
    QZ3_FIELD(data_out);
    QZ3_FIELD(bus_result);
    QZ3_FIELD(irc);
    QZ3_FIELD(ir);
    QZ3_FIELD(next_opcode);
    QZ3_FIELD(opcode_constant);
    QZ3_FIELD(alu_result);
    QZ3_FIELD(alu_extra);
    QZ3_FIELD(alu_operand);
    QZ3_FIELD(word_temp);
    QZ3_FIELD(opcode);
    QZ3_FIELD(access_type);
    QZ3_FIELD(fault_status);
    QZ3_FIELD(byte_temp);
    QZ3_FIELD(input_lines);
    QZ3_FIELD(nmi_pending);
    QZ3_FIELD(interrupt_level);
    QZ3_FIELD(pending_interrupt);
    QZ3_FIELD(nmi_via_line_32);
    QZ3_FIELD(skip_acknowledge);
    QZ3_FIELD(state);
    QZ3_FIELD(resume_step);
    QZ3_FIELD(pending_state);
    QZ3_FIELD(post_run_mode);
    QZ3_FIELD(post_run_cycles);
    QZ3_FIELD(not_built_state);
    QZ3_FIELD(unknown_resume_steps);
#undef QZ3_FIELD
    return names;
}

namespace {

void expect_same_run(const run_result& whole, const run_result& other, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(other.boundary, whole.boundary);
    EXPECT_EQ(other.halted, whole.halted);
    EXPECT_EQ(other.cycles, whole.cycles);
    EXPECT_EQ(other.log, whole.log);
    EXPECT_TRUE(other.record == whole.record)
        << "fields that differ: " << record_differences(whole.record, other.record);
    EXPECT_EQ(other.memory, whole.memory);
}

}  // namespace

run_result expect_resumable(machine& m, const std::string& what) {
    SCOPED_TRACE(what);
    const m68000_record start = m.cpu;
    m.bus.start_journal();
    auto restart = [&] {
        m.bus.roll_back();
        static_cast<m68000_record&>(m.cpu) = start;
    };

    const run_result whole = run_whole(m);
    EXPECT_TRUE(whole.boundary || whole.halted) << "no instruction boundary within the limit";
    if (!whole.boundary && !whole.halted) {
        restart();
        return whole;
    }
    for (size_t k = 0; k < whole.log.size(); ++k) {
        restart();
        const int32_t first = int32_t(whole.log[k].start + 4);
        expect_same_run(whole, run_instruction(m, {first, 100000}), "slice ending at access " + std::to_string(k));
    }
    restart();
    // A halt comes after the last access that its run's cycles count, by up to the longest
    // internal wait and two faulting accesses.
    expect_same_run(whole, run_instruction(m, {1}, whole.cycles + (whole.halted ? 256 : 64)), "slices of one cycle");
    restart();
    return whole;
}

// --- random situations

void randomise(machine& m, std::mt19937& rng, m68000_record::exec_state state) {
    m68000_device& cpu = m.cpu;
    auto random16 = [&] { return uint16_t(rng()); };

    // Every vector leads to a NOP between 0x400 and 0x1000, so that an exception ends at the
    // boundary of its handler's first instruction rather than in a chain of exceptions.
    for (uint32_t vector = 0; vector < 0x400; vector += 4) {
        const uint32_t handler = 0x400 + (rng() % 0xc00 & ~1u);
        m.bus.set_long(vector, handler);
        m.bus.set_word(handler, 0x4e71);
    }

    for (int i = 0; i < 16; ++i) cpu.regs[i] = rng();
    // Small values now and then, so that counts, bounds and zero tests see their edges.
    for (int i = 0; i < 8; ++i)
        if (rng() % 4 == 0) cpu.regs[i] = rng() % 4 == 0 ? 0 : rng() % 17;
    cpu.regs[16] = rng() & 0x00fffffe;
    cpu.input_lines = cpu.interrupt_level = cpu.nmi_pending = 0;
    cpu.nmi_via_line_32 = false;
    set_sr(cpu, random16());
    if (rng() % 4 == 0) cpu.set_input_line(int32_t(1 + rng() % 7), 1);
    if (rng() % 4 == 0)
        m.bus.raise_during(rng() % 8, int32_t(1 + rng() % 7));
    else
        m.bus.no_raise();
    for (uint16_t* latch : {&cpu.alu_result, &cpu.alu_extra, &cpu.alu_operand, &cpu.word_temp}) *latch = random16();
    cpu.data_temp = rng();
    cpu.condition = int32_t(rng());

    const uint32_t address = 0x1000 + (rng() % 0xffd000 & ~1u);
    uint16_t opcode = random16();
    if (state >= 10) {
        const m68000_device::decode_entry& entry = m68000_device::decode_entries[state - 10];
        do opcode = uint16_t(entry.value | (random16() & ~entry.mask));
        while (cpu.opcode_states[opcode] != state);
    }
    const uint16_t next_word = random16();
    m.bus.set_word(address, opcode);
    m.bus.set_word(address + 2, next_word);
    for (uint32_t at = address + 4; at < address + 12; at += 2) m.bus.set_word(at, random16());
    set_boundary(cpu, address, opcode, next_word);

    if (state < 10) {
        cpu.state = state;
        switch (state) {
        case m68000_record::bus_error_state:
        case m68000_record::address_error_state: {
            static const uint16_t types[] = {0x11, 0x12, 0x01};
            cpu.access_type = types[rng() % 3];
            cpu.bus_address = rng() | (state == m68000_record::address_error_state ? 1 : 0);
            break;
        }
        case m68000_record::interrupt_state: {
            const uint32_t level = 1 + rng() % 7;
            cpu.set_input_line(int32_t(level), 1);
            cpu.pending_state = level << 24 | m68000_record::interrupt_state;
            break;
        }
        default: break;
        }
    }
}

}  // namespace m68ktest
