// The translator's context for one compilation: the layout of the program's native code and
// the translation of each instruction. Private to the dudodiiler.
//
// Register use in the generated code, for the whole run of native code:
//   S0  the CPU record            S1  main RAM's base
//   S2  the distance, in cycles, from the cycles left at the start of the current block down
//       to the event floor (runtime.h); a block of n instructions runs only while it is above n
// R0-R3 and FR0-FR2 are scratch within one instruction; the event floor is kept on the stack.
// S3-S5 and R4-R6 hold, inside one block, the guest registers that it uses most, and FR3-FR10
// its most used floating registers: loaded when
// the block is entered, stored back to the record before every exit and before every call out
// (and loaded again after it), so that the record is the truth wherever anything else looks at
// it. The cycles left are stored only on the way out (exact cycles left = S2 + the floor - the
// instructions run so far in the block).
//
// Layout: the prologue; the blocks in address order, each word's code at its label, the hot
// paths falling through; then everything that runs seldom (bus calls, interpreter calls, exits,
// each word's checked entry); then the shared tails (leave, chain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "sljitLir.h"

#include "cpu/ppc_cpu.h"
#include "cpu/ppc_instruction_rows.h"
#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/rec.h"

namespace ppcrec {

inline constexpr sljit_s32 reg_cpu = SLJIT_S0;
inline constexpr sljit_s32 reg_ram = SLJIT_S1;
inline constexpr sljit_s32 reg_distance = SLJIT_S2;
// The host registers that hold guest registers inside a block.
inline constexpr sljit_s32 cache_registers[] = {SLJIT_S3, SLJIT_S4, SLJIT_S5, SLJIT_R4, SLJIT_R5, SLJIT_R6};
inline constexpr uint32_t cache_size = std::size(cache_registers);
inline constexpr sljit_s32 float_cache_registers[] = {SLJIT_FR3, SLJIT_FR4, SLJIT_FR5, SLJIT_FR6,
                                                      SLJIT_FR7, SLJIT_FR8, SLJIT_FR9, SLJIT_FR(10)};
inline constexpr uint32_t float_cache_size = std::size(float_cache_registers);

// Fields of the record that the native code reads and writes.
inline constexpr size_t off_gpr = offsetof(ppc::Cpu, gpr);
inline constexpr size_t off_fpr = offsetof(ppc::Cpu, fpr);
inline constexpr size_t off_cr = offsetof(ppc::Cpu, cr);
inline constexpr size_t off_xer = offsetof(ppc::Cpu, xer);
inline constexpr size_t off_lr = offsetof(ppc::Cpu, lr);
inline constexpr size_t off_ctr = offsetof(ppc::Cpu, ctr);
inline constexpr size_t off_fpscr = offsetof(ppc::Cpu, fpscr);
inline constexpr size_t off_pc = offsetof(ppc::Cpu, pc);
inline constexpr size_t off_next_pc = offsetof(ppc::Cpu, next_pc);
inline constexpr size_t off_dec_event = offsetof(ppc::Cpu, dec_event);
inline constexpr size_t off_cycles_left = offsetof(ppc::Cpu, cycles_left);
inline constexpr size_t off_ram = offsetof(ppc::Cpu, ram);

// An sljit operand: the argument and its word (offset, immediate or shift).
struct Operand {
    sljit_s32 arg;
    sljit_sw w = 0;
};

class Translator {
public:
    Translator(sljit_compiler* compiler, Rec& rec, const std::vector<uint32_t>& image,
               const std::vector<uint32_t>& words, bool calls_only);

    // Emits everything; sljit latches any failure in the compiler.
    void emit_program();
    // After generation: the entry table.
    void fill_entries();
    uint64_t native_count() const { return native_; }

    // Appends the code of the instruction at the current position (its label is placed).
    void translate(uint32_t address, uint32_t word);

    // Whether some words of the row translate natively (the others are interpreter calls).
    static bool has_native_form(const ppc::Instruction& row) { return native_rows_[ppc::row_index(row)] != nullptr; }

private:
    enum class Width : uint8_t { byte, half, word };
    // What an emitter needs to know of its row beyond the row's flags and form (translate_rows.cpp
    // fills it in); the comments name the emitters that read each field.
    struct How {
        sljit_s32 op = 0;           // the host operation: logic, shifts, extends, float arithmetic and moves
        sljit_s32 then = 0;         // float arithmetic: the multiply-add forms' operation that adds frB
        Width width = Width::word;  // loads and stores
        bool shifted = false;       // logic immediates: the immediate is the upper half
        bool complement = false;    // logic, CR logic: rB first complemented; float moves: the sign bit
        bool invert = false;        // logic, CR logic: the result complemented; float arithmetic: negated
        bool is_signed = false;     // compares: signed; loads: the half sign-extended
        bool reversed = false;      // loads and stores: byte-reversed
        bool single = false;        // float arithmetic: the result rounded to single precision
    };
    using Emitter = void (Translator::*)(uint32_t w, const ppc::Instruction& row, const How& how);
    // Which words of a row translate natively; null: all of them.
    using Accepts = bool (*)(const ppc::Instruction& row, uint32_t address, uint32_t word);
    // A row's native translation, keyed by the row's name (an entry serves every row of its name).
    struct Native {
        const char* name;
        Emitter emit;
        How how = {};
        Accepts accepts = nullptr;
    };
    // A word's row (null: unknown) and its native translation (null: an interpreter call).
    struct Decoded {
        const ppc::Instruction* row = nullptr;
        const Native* native = nullptr;
    };
    // The guest registers that a block holds in host registers: guest[k] in cache_registers[k].
    struct Cache {
        uint8_t count = 0;
        uint8_t guest[cache_size] = {};
        uint32_t written = 0;  // of those, a mask of the ones its native code may write
        // The same for floating registers: float_guest[k] in float_cache_registers[k].
        uint8_t float_count = 0;
        uint8_t float_guest[float_cache_size] = {};
        uint32_t float_written = 0;
    };
    enum class Kind : uint8_t {
        native,      // native code that goes on to the next word
        branch,      // native code that ends the block
        call,        // an interpreter call with the addresses stored; ends the block
        call_no_pc,  // an interpreter call of a register-only instruction
    };

    // --- translate_rows.cpp: the rows that translate natively --------------------------------
    static const Native natives_[];
    static const std::array<const Native*, ppc::instruction_count> native_rows_;  // per row

    // --- translate.cpp: layout, blocks, continuations ----------------------------------------
    Decoded decode(uint32_t address, uint32_t word) const;
    Kind kind_of(const Decoded& decoded) const;
    void plan_blocks();
    void emit_prologue();
    void emit_block(uint32_t first, uint32_t count);
    // The block's most used registers (used at least twice), and which of them it may write.
    Cache plan_cache(uint32_t first, uint32_t count) const;
    // Host registers from the record, or back into it (the ones the block may have written).
    void load_cache(const Cache& cache);
    void flush_cache(const Cache& cache);
    // The current block's, where it leaves or calls out.
    void flush() { flush_cache(cache_); }
    void reload() { load_cache(cache_); }
    void emit_checked_entries();
    void emit_tails();
    bool compiled(uint32_t address) const;
    // The block's cycles leave the distance: from here on the distance is the next block's.
    void account_block();
    // Cycles left before the current instruction, into a register.
    void exact_cycles(sljit_s32 reg);
    void store_addresses(uint32_t current, uint32_t next);
    // The event floor and the distance from the record's cycles left (scratch: R2, R3).
    void load_floor();
    // The first continuation, after the block is accounted: on to `next` natively when the
    // block there can run, otherwise out with the addresses (current, next).
    void continue_to(uint32_t current, uint32_t next, bool may_fall);
    // Out to the run loop with the addresses (current, next), from a jump or from here.
    void exit_to(sljit_jump* from, uint32_t current, uint32_t next);
    // An indirect branch to the address in R0 (zero-extended), after the block is accounted.
    void branch_indirect(uint32_t current);
    // The current instruction as an interpreter call (of either kind).
    void interpreter_call(uint32_t word);
    // After a call out in the middle of a block (R0: resume's result): back to `rejoin` when
    // the rest of the block can still run, otherwise out.
    void after_call_out(sljit_label* rejoin, int32_t bias, uint32_t block_length, const Cache& cache);

    // Seldom-run code, emitted after all blocks.
    void later(std::function<void()> code) { cold_.push_back(std::move(code)); }
    // The slow path of the current instruction, reached by the jumps `from`: the addresses and
    // the exact cycles are stored, R0 and R2 as they were at the jump are kept at [SP] and
    // [SP + 8], `call` makes the call (it may use them), then the second continuation back to
    // `rejoin`, or out to the run loop when there is none.
    void call_out(std::vector<sljit_jump*> from, sljit_label* rejoin, std::function<void()> call);
    // The current (register-only) instruction on the interpreter, from `from`, back to `rejoin`.
    void interpret_instead(sljit_jump* from, sljit_label* rejoin);

    // --- sljit shorthands ---------------------------------------------------------------------
    static Operand reg(sljit_s32 r) { return {r, 0}; }
    static Operand imm(sljit_sw value) { return {SLJIT_IMM, value}; }
    // An immediate of a 32-bit operation, as sljit wants it: sign-extended.
    static Operand imm32(uint32_t value) { return {SLJIT_IMM, sljit_sw(int32_t(value))}; }
    static Operand field(size_t offset) { return {SLJIT_MEM1(SLJIT_S0), sljit_sw(offset)}; }
    // The guest register where the code being emitted finds it: a host register inside a block
    // that holds it, otherwise (and always in cold code) the record.
    Operand gpr(uint32_t r) const;
    static Operand gpr_field(uint32_t r);
    Operand fpr(uint32_t r) const;
    static Operand fpr_field(uint32_t r);
    // A floating register's 64 bits into or from an integer register, wherever it is held.
    void fpr_bits_to(sljit_s32 target, uint32_t r);
    void fpr_bits_from(uint32_t r, sljit_s32 source);
    void bits_into(Operand floating, sljit_s32 source);
    static Operand cr(uint32_t field);
    static Operand stack(sljit_sw offset) { return {SLJIT_MEM1(SLJIT_SP), offset}; }
    static Operand floor_slot() { return stack(16); }
    void op1(sljit_s32 op, Operand dst, Operand src);
    void op2(sljit_s32 op, Operand dst, Operand a, Operand b);
    void op2u(sljit_s32 op, Operand a, Operand b);
    void fop1(sljit_s32 op, Operand dst, Operand src);
    void fop2(sljit_s32 op, Operand dst, Operand a, Operand b);
    sljit_jump* cmp(sljit_s32 type, Operand a, Operand b);
    sljit_jump* jump(sljit_s32 type) { return sljit_emit_jump(c_, type); }
    sljit_label* here() { return sljit_emit_label(c_); }
    void call(const void* function, sljit_s32 arg_types);
    void to_body(sljit_jump* jump, uint32_t target) { direct_.push_back({jump, target}); }

    // --- translate_integer.cpp ----------------------------------------------------------------
    // The CR field from comparing a with b (signed or not) and XER SO; R1, R2 scratch.
    void compare_into_cr(uint32_t field, Operand a, Operand b, bool is_signed);
    // CR0 from the 32-bit value in `value` (R0 or R3), as a recording form sets it.
    void record(sljit_s32 value);
    void set_carry_from_flags();  // XER CA from the host carry
    // rS rotated left by rB or by the SH field, under the MB-ME mask; rlwimi inserts into rA.
    void rotate(uint32_t w, bool by_rb, bool insert);
    // rD from the operation on a and b, and CR0 for the recording form.
    void arith(uint32_t w, sljit_s32 op, Operand a, Operand b);
    void e_mulli(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_addi(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_addis(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_addic(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_logic_immediate(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_compare(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_rlwimi(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_rlwinm(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_rlwnm(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_add(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_subf(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_neg(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_mullw(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_logic(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_shift(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_srawi(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_extend(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_cr_logic(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_mfspr(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_mtspr(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_nothing(uint32_t w, const ppc::Instruction& row, const How& how);

    // --- translate_branch.cpp ------------------------------------------------------------------
    // Jumps to `not_taken` when the bc condition fails (CTR decremented first unless BO 4).
    void branch_condition(uint32_t w, std::vector<sljit_jump*>& not_taken);
    void fall_through(uint32_t current, const std::vector<sljit_jump*>& not_taken);
    void e_b(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_bc(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_bclr(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_bcctr(uint32_t w, const ppc::Instruction& row, const How& how);

    // --- translate_memory.cpp ------------------------------------------------------------------
    // The effective address into R0.
    void effective_address(uint32_t w, bool indexed, bool update);
    // Reads the width at the address in R0 into R2 on the fast path, through the bus otherwise;
    // `finish` then writes the value (in the register it is given) and, for the update forms,
    // the address (in the operand it is given).
    using Finish = std::function<void(sljit_s32 value, Operand address)>;
    void load(Width width, const Finish& finish);
    // Writes R2 at the address in R0, then the update register, reporting compiled words.
    void store(uint32_t w, Width width, bool update);
    // The bus trampoline of a width.
    static const void* bus_read(Width width);
    static const void* bus_write(Width width);
    void e_load(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_store(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_load_float(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_store_float(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_store_float_word(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_load_double(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_store_double(uint32_t w, const ppc::Instruction& row, const How& how);

    // --- translate_float.cpp -------------------------------------------------------------------
    // Whether FPRF, as the instruction at the current address leaves it, is overwritten by a
    // later instruction of the block before anything can see it.
    bool fprf_overwritten() const;
    void e_float_arith(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_float_move(uint32_t w, const ppc::Instruction& row, const How& how);
    void e_fcmpu(uint32_t w, const ppc::Instruction& row, const How& how);

    sljit_compiler* c_;
    Rec& rec_;
    const std::vector<uint32_t>& image_;
    const std::vector<uint32_t>& words_;
    bool calls_only_;
    uint32_t range_;                     // bytes
    std::vector<sljit_label*> bodies_;   // per word: its code
    std::vector<sljit_label*> checked_;  // per word: its checked entry (the entry table's)
    std::vector<uint8_t> heads_;         // per word: a block starts here
    std::vector<uint8_t> index_;         // per word: its place in its block
    std::vector<sljit_label*> inner_;    // per word: its code with its block's registers loaded
    std::vector<uint32_t> block_of_;     // per word: its block's index in caches_
    std::vector<Cache> caches_;          // per block
    Cache cache_;                        // the block being emitted
    int8_t host_of_[32] = {};            // per guest register: its place in cache_, or -1
    int8_t float_host_of_[32] = {};      // per floating register: its place in cache_, or -1
    bool cold_code_ = false;             // cold code is being emitted: registers are in the record
    // Spin loops that are one block, by the address of their closing branch; and per word
    // inside such a loop (its start aside), the loop.
    std::unordered_map<uint32_t, SpinLoop*> spins_;
    std::unordered_map<uint32_t, SpinLoop*> inside_spin_;
    struct Direct {
        sljit_jump* jump;
        uint32_t target;
    };
    std::vector<Direct> direct_;            // to a word's code
    std::vector<Direct> to_checked_;        // to a word's checked entry
    std::vector<Direct> to_inner_;          // to a word's code, its block's registers in place
    std::vector<sljit_jump*> to_leave_;     // the record is complete: return
    std::vector<sljit_jump*> to_flush_;     // store the cycles left (S2 + S3), then return
    std::vector<sljit_jump*> to_chain_;     // the record is complete: look up the next address
    std::vector<sljit_jump*> to_dispatch_;  // R0 holds resume_chain or resume_leave
    std::vector<std::function<void()>> cold_;
    uint64_t native_ = 0;

    // The instruction being translated and its block.
    uint32_t address_ = 0;
    uint32_t block_first_ = 0;
    uint32_t block_length_ = 0;
    uint32_t block_index_ = 0;
    bool accounted_ = false;
    // FPSCR RN was found 0 earlier in the block, and no interpreter call has run since: the
    // floating-point instructions need not test it again. A word entered with this set has its
    // checked entry test RN instead (Rec::tests_rounding_).
    bool rounding_known_ = false;
};

}  // namespace ppcrec
