// The dudodiiler: the game's PowerPC program translated ahead of time, as a whole, into
// native x86-64 code through sljit, and entered by the run loop at every guest address that it
// offers (ppc::Dudodiiler).
//
// What the native code keeps identical to the interpreter: registers, memory, the order of bus
// accesses, cycle counts and the instruction at which every interrupt and decrementer event is
// taken. It gets there by running whole blocks of instructions at a time: a block is entered
// only when neither the end of the run nor the decrementer event can fall inside it, so its
// cycles are accounted once; a block that would cross one declines, and the interpreter runs up
// to the next block. While any compiled word in RAM differs from the word that was compiled, no
// native code is entered at all.
//
// The operations are implemented, by group, in:
//   discovery.cpp         the known set, code discovery, spin-loop detection
//   compile.cpp           construction, the compile driver, its statistics, the switches
//   translate_rows.cpp    the rows of the instruction table that translate natively
//   translate.cpp         the program's layout: blocks, continuations, exits (translator.h)
//   translate_integer.cpp integer, rotate and condition-register instructions
//   translate_branch.cpp  branches
//   translate_memory.cpp  loads and stores with their RAM fast paths and bus calls
//   translate_float.cpp   floating-point instructions
//   runtime.cpp           entering, write tracking and the calls the native code makes (runtime.h)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_dudodiiler.h"
#include "cpu/ppc_instructions.h"

namespace ppcrec {

// What `compile` reports.
struct Stats {
    uint64_t instructions = 0;  // discovered and compiled
    uint64_t native = 0;        // of those, translated natively rather than as interpreter calls
    uint64_t code_bytes = 0;    // of the generated code block
    double milliseconds = 0;    // the compilation's elapsed time
};

// "dudodiiled N instructions (N native) to N KB of native code in N ms\n", which the host
// prints after a successful compilation.
std::string stats_line(const Stats& stats);

// A polling loop of loads and compares closed by a branch back that leaves CTR alone. Every
// iteration does the same as the one before, so whole iterations can be skipped (spin_skip).
struct SpinLoad {
    uint8_t base;  // rA; 0 reads as zero
    int16_t displacement;
    uint8_t size;  // bytes: 4, 2 or 1
};

struct SpinLoop {
    uint32_t start = 0;   // guest address of the first instruction
    uint32_t length = 0;  // instructions, the closing branch included
    std::vector<SpinLoad> loads;
    uint8_t armed = 0;  // set by the native code whenever execution passes the start
};

// True for exactly the instructions that the interpreter implements.
bool is_known(uint32_t word);
// True for the instructions that only read and write registers: they can neither branch, trap,
// access memory or special registers nor fail, so an interpreter call needs no addresses.
bool needs_no_pc(uint32_t word);
// True for the rows of the instruction table that translate natively, for all their words or
// for some (add without OE, mfspr of LR or CTR, ...); the rest are interpreter calls.
bool has_native_form(const ppc::Instruction& row);

// Read at program start (and again whenever a test calls it): QZ3_REC_PROFILE turns on the
// count of interpreter calls by opcode, printed at exit; QZ3_REC_CALLS translates every
// instruction as an interpreter call. QZ3_REC_SPINS is read by each compilation.
void init_env();
bool profiling();
bool calls_only();
// The 30 largest interpreter-call counts, "opcode %2d/%4d %12llu\n" each, to stderr.
void print_profile();

class Rec final : public ppc::Dudodiiler {
public:
    static constexpr size_t missed_limit = 512;
    // Longest run of instructions accounted as one block; a block that the end of a run or a
    // decrementer event would cut is left to the interpreter, so blocks stay short.
    static constexpr uint32_t max_block = 32;

    Rec();
    ~Rec() override;
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;

    // Compiles the image as the code of guest addresses 0 up to its size (at most main RAM),
    // from the entry addresses, the exception vectors and the code found at run time: every
    // missed entry that the image holds an instruction at, with RAM holding the same word (the
    // code that ran there is the image's), is kept as an entry of this and of later compilations
    // for as long as that still holds; the missed-entry list then starts again. On success the previous code is
    // released, the dudodiiler is enabled and every compiled word is compared with RAM. Fails
    // only when sljit cannot create a compiler or cannot get executable memory; the
    // dudodiiler is then disabled.
    bool compile(ppc::Cpu& cpu, const std::vector<uint32_t>& image, const uint32_t* entries, size_t entry_count,
                 Stats* stats);
    // The word addresses reachable from the entries and the vectors 0x100-0x1400, ascending.
    static std::vector<uint32_t> discover(const std::vector<uint32_t>& image, uint32_t lowest, uint32_t end,
                                          std::span<const uint32_t> entries);

    // --- ppc::Dudodiiler (runtime.cpp) -------------------------------------------------------
    bool enter(ppc::Cpu& cpu) override;
    void note_write(uint32_t address) override;
    void revalidate() override;

    // The missed entries that a compilation of the same image would now take in as code.
    size_t targets_to_compile() const;
    // The entries found at run time so far.
    const std::vector<uint32_t>& found_entries() const { return found_entries_; }

    // The native entry of a compiled word, or null.
    const void* entry_of(uint32_t address) const;
    bool is_enabled() const { return enabled_; }
    uint32_t modified_count() const { return modified_count_; }
    bool is_modified(uint32_t address) const;
    // The address of the lowest compiled word that RAM no longer holds, when the program has
    // run as compiled since the last revalidation and then changed; told once per compilation,
    // -1 otherwise. The boot's copy of the program into RAM is no change: until it is whole,
    // the program has never run as compiled.
    int64_t take_stale_change();
    const std::vector<std::unique_ptr<SpinLoop>>& spin_loops() const { return spin_loops_; }

    // `enter` calls, kept for inspection; nothing in the system reads them.
    struct Counts {
        uint64_t entered = 0;
        uint64_t declined_stale = 0;  // not enabled, or a compiled word is modified
        uint64_t declined_range = 0;  // at or beyond the compiled range
        uint64_t missed = 0;          // no entry: the word was never found
        uint64_t declined_short = 0;  // the run's end or the decrementer event falls inside the
                                      // block, or it needs round-to-nearest and FPSCR has not
        uint64_t native_cycles = 0;   // cycles that native code ran
    };
    Counts counts;
    std::vector<uint32_t> missed_entries;  // the first missed_limit missed addresses, each once
    // Tests: compile fails as it does when sljit gets no executable memory.
    bool no_executable_memory = false;

private:
    friend class Translator;
    friend const void* lookup_entry(Rec* rec);
    using EntryFunction = void (*)(ppc::Cpu* cpu, const void* native);

    void detect_spin_loops(const std::vector<uint32_t>& image, const std::vector<uint32_t>& words);
    void release_code();
    // Whether a missed entry is code of the image that ran as it stands there.
    bool takes_in(uint32_t address, const std::vector<uint32_t>& image) const;

    ppc::Cpu* cpu_ = nullptr;
    std::vector<const void*> entries_;  // per guest word of the range: its native entry or null
    bool enabled_ = false;
    void* code_ = nullptr;
    EntryFunction entry_function_ = nullptr;
    std::vector<uint8_t> flags_;      // per word: 1 when compiled (compiled_flags points here)
    std::vector<uint32_t> snapshot_;  // per word: the image word as compiled
    std::vector<uint8_t> modified_;   // per word: compiled, and RAM differs from the snapshot
    uint32_t modified_count_ = 0;     // read by the native code through its address
    bool been_current_ = false;       // the count was 0 since the last revalidation
    bool stale_told_ = false;         // take_stale_change reported this compilation's change
    std::vector<uint8_t> remaining_;  // per compiled word: instructions from it to its block's end
    // Per compiled word: entering there needs FPSCR RN 0, since the block tested it earlier.
    std::vector<uint8_t> tests_rounding_;
    std::vector<std::unique_ptr<SpinLoop>> spin_loops_;  // in the order of their closing branches
    std::vector<uint32_t> found_entries_;                // code found through missed entries
};

}  // namespace ppcrec
