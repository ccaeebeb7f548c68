// The layout of the program's native code: which words are native (translate_rows.cpp says which
// rows), the blocks, the prologue, the continuations between blocks, the exits and the shared
// tails.
#include <cassert>

#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/runtime.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

Translator::Translator(sljit_compiler* compiler, Rec& rec, const std::vector<uint32_t>& image,
                       const std::vector<uint32_t>& words, bool calls_only)
    : c_(compiler), rec_(rec), image_(image), words_(words), calls_only_(calls_only), range_(rec.compiled_range) {}

// --- which instructions are native --------------------------------------------------------------

Translator::Decoded Translator::decode(uint32_t address, uint32_t word) const {
    const ppc::Instruction* row = ppc::find_instruction(word);
    if (row == nullptr) return {};
    const Native* native = native_rows_[ppc::row_index(*row)];
    if (native != nullptr && native->accepts != nullptr && !native->accepts(*row, address, word)) native = nullptr;
    return {row, native};
}

Translator::Kind Translator::kind_of(const Decoded& decoded) const {
    if (calls_only_ || decoded.native == nullptr) {
        bool no_pc = decoded.row != nullptr && (decoded.row->flags & ppc::flag::no_pc);
        return no_pc ? Kind::call_no_pc : Kind::call;
    }
    return (decoded.row->flags & ppc::flag::branch) ? Kind::branch : Kind::native;
}

bool Translator::compiled(uint32_t address) const { return address < range_ && rec_.flags_[address / 4] != 0; }

// --- the program ---------------------------------------------------------------------------------

// A block starts at every branch target, after every instruction that ends one, after a word
// that is not compiled, at every spin loop's start, and every max_block instructions.
void Translator::plan_blocks() {
    size_t count = range_ / 4;
    heads_.assign(count, 0);
    index_.assign(count, 0);
    auto mark = [&](uint32_t address) {
        if (compiled(address)) heads_[address / 4] = 1;
    };
    for (uint32_t address : words_) {
        uint32_t word = image_[address / 4];
        if (!compiled(address - 4)) heads_[address / 4] = 1;
        Decoded decoded = decode(address, word);
        if (decoded.row != nullptr)
            if (auto target = ppc::direct_target(*decoded.row, address, word)) mark(*target);
        Kind kind = kind_of(decoded);
        if (kind == Kind::branch || kind == Kind::call) mark(address + 4);
    }
    for (const auto& loop : rec_.spin_loops_) mark(loop->start);

    uint32_t run = 0;
    for (uint32_t address : words_) {
        uint32_t i = address / 4;
        if (heads_[i] || run == Rec::max_block) {
            heads_[i] = 1;
            run = 0;
        }
        index_[i] = uint8_t(run++);
    }
    for (size_t k = words_.size(); k-- > 0;) {
        uint32_t i = words_[k] / 4;
        bool continues = i + 1 < count && rec_.flags_[i + 1] && !heads_[i + 1];
        rec_.remaining_[i] = uint8_t(continues ? rec_.remaining_[i + 1] + 1 : 1);
    }

    // Skipping iterations is right only when the one that just ended ran whole, from the
    // loop's start, without a call out: so only a loop that is one block is skipped, its armed
    // byte is set at its start and cleared wherever else its block is entered.
    for (const auto& loop : rec_.spin_loops_) {
        if (rec_.remaining_[loop->start / 4] != loop->length) continue;
        spins_[loop->start + 4 * (loop->length - 1)] = loop.get();
        for (uint32_t k = 1; k < loop->length; ++k) inside_spin_[loop->start + 4 * k] = loop.get();
    }
}

void Translator::emit_program() {
    size_t count = range_ / 4;
    bodies_.assign(count, nullptr);
    checked_.assign(count, nullptr);
    inner_.assign(count, nullptr);
    block_of_.assign(count, 0);
    caches_.clear();
    plan_blocks();
    emit_prologue();
    for (size_t k = 0; k < words_.size();) {
        uint32_t first = words_[k];
        uint32_t length = rec_.remaining_[first / 4];
        emit_block(first, length);
        k += length;
    }
    // Cold code may queue more cold code, which may move the vector: each piece is taken out
    // before it runs.
    cold_code_ = true;
    for (size_t k = 0; k < cold_.size(); ++k) {
        std::function<void()> code = std::move(cold_[k]);
        code();
    }
    emit_checked_entries();
    emit_tails();
}

void Translator::fill_entries() {
    for (uint32_t address : words_)
        rec_.entries_[address / 4] = reinterpret_cast<const void*>(sljit_get_label_addr(checked_[address / 4]));
}

// The entry function (CPU record, native address): the registers of the whole run, then the
// address given, which is a word's checked entry.
void Translator::emit_prologue() {
    sljit_emit_enter(c_, 0, SLJIT_ARGS2V(P, P_R), 7 | SLJIT_ENTER_FLOAT(11), 6, 32);
    op1(SLJIT_MOV_P, reg(reg_ram), field(off_ram));
    load_floor();
    sljit_emit_ijump(c_, SLJIT_JUMP, SLJIT_R1, 0);
}

void Translator::emit_block(uint32_t first, uint32_t count) {
    block_first_ = first;
    block_length_ = count;
    accounted_ = false;
    rounding_known_ = false;
    cache_ = plan_cache(first, count);
    std::fill(std::begin(host_of_), std::end(host_of_), int8_t(-1));
    for (uint32_t k = 0; k < cache_.count; ++k) host_of_[cache_.guest[k]] = int8_t(k);
    std::fill(std::begin(float_host_of_), std::end(float_host_of_), int8_t(-1));
    for (uint32_t k = 0; k < cache_.float_count; ++k) float_host_of_[cache_.float_guest[k]] = int8_t(k);
    uint32_t block = uint32_t(caches_.size());
    caches_.push_back(cache_);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t address = first + 4 * k;
        uint32_t word = image_[address / 4];
        address_ = address;
        block_index_ = k;
        block_of_[address / 4] = block;
        bodies_[address / 4] = here();
        rec_.tests_rounding_[address / 4] = rounding_known_;
        if (k == 0) reload();
        inner_[address / 4] = here();
        if (k == 0) {
            auto spin = spins_.find(first + 4 * (count - 1));
            if (spin != spins_.end()) op1(SLJIT_MOV_U8, {SLJIT_MEM0(), sljit_sw(&spin->second->armed)}, imm(1));
        }
        Kind kind = kind_of(decode(address, word));
        if (kind == Kind::branch || kind == Kind::call) {
            assert(k + 1 == count);
            account_block();
        }
        translate(address, word);
    }
    if (!accounted_) {
        account_block();
        continue_to(address_, address_ + 4, true);
    }
}

void Translator::translate(uint32_t address, uint32_t word) {
    Decoded decoded = calls_only_ ? Decoded{} : decode(address, word);
    if (decoded.native == nullptr) {
        interpreter_call(word);
        return;
    }
    ++native_;
    (this->*decoded.native->emit)(word, *decoded.row, decoded.native->how);
}

// Only native code uses the host registers: a register that only interpreter calls use would
// cost a store and a load around each of them.
Translator::Cache Translator::plan_cache(uint32_t first, uint32_t count) const {
    Cache cache;
    if (calls_only_) return cache;
    uint32_t uses[32] = {}, float_uses[32] = {};
    uint32_t written = 0, float_written = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t address = first + 4 * k;
        uint32_t word = image_[address / 4];
        Decoded decoded = decode(address, word);
        if (decoded.native == nullptr) continue;
        const ppc::Instruction& row = *decoded.row;
        // Branches and condition-register logic name bits and BO, not registers.
        if ((row.flags & ppc::flag::branch) || row.primary == 19) continue;
        bool float_memory = (row.flags & ppc::flag::floating) && (row.flags & (ppc::flag::load | ppc::flag::store));
        uint32_t d = ppc::field::rd(word), a = ppc::field::ra(word), b = ppc::field::rb(word);
        if (row.flags & ppc::flag::floating) {
            // Native floating point writes frD only.
            ++float_uses[d];
            if (!(row.flags & ppc::flag::store)) float_written |= 1u << d;
            if (!float_memory) {
                ++float_uses[a];
                ++float_uses[b];
                if (row.form == ppc::Form::a) ++float_uses[ppc::field::frc(word)];
                continue;
            }
        }
        // Every native write goes to rD or rA; a floating access's rD is a floating register.
        ++uses[a];
        written |= 1u << a;
        if (!float_memory) {
            ++uses[d];
            written |= 1u << d;
        }
        if (row.form == ppc::Form::x || row.form == ppc::Form::xo || row.primary == 23) ++uses[b];
    }
    for (uint32_t k = 0; k < cache_size; ++k) {
        uint32_t best = 32;
        for (uint32_t r = 0; r < 32; ++r)
            if (uses[r] >= 2 && (best == 32 || uses[r] > uses[best])) best = r;
        if (best == 32) break;
        cache.guest[cache.count++] = uint8_t(best);
        if (written & (1u << best)) cache.written |= 1u << best;
        uses[best] = 0;
    }
    for (uint32_t k = 0; k < float_cache_size; ++k) {
        uint32_t best = 32;
        for (uint32_t r = 0; r < 32; ++r)
            if (float_uses[r] >= 2 && (best == 32 || float_uses[r] > float_uses[best])) best = r;
        if (best == 32) break;
        cache.float_guest[cache.float_count++] = uint8_t(best);
        if (float_written & (1u << best)) cache.float_written |= 1u << best;
        float_uses[best] = 0;
    }
    return cache;
}

void Translator::load_cache(const Cache& cache) {
    for (uint32_t k = 0; k < cache.count; ++k) op1(SLJIT_MOV32, reg(cache_registers[k]), gpr_field(cache.guest[k]));
    for (uint32_t k = 0; k < cache.float_count; ++k)
        fop1(SLJIT_MOV_F64, reg(float_cache_registers[k]), fpr_field(cache.float_guest[k]));
}

void Translator::flush_cache(const Cache& cache) {
    for (uint32_t k = 0; k < cache.count; ++k)
        if (cache.written & (1u << cache.guest[k]))
            op1(SLJIT_MOV32, gpr_field(cache.guest[k]), reg(cache_registers[k]));
    for (uint32_t k = 0; k < cache.float_count; ++k)
        if (cache.float_written & (1u << cache.float_guest[k]))
            fop1(SLJIT_MOV_F64, fpr_field(cache.float_guest[k]), reg(float_cache_registers[k]));
}

// Every word's entry for the run loop and for chaining: the rest of its block must fit above
// the event floor; a word inside a block counts from the block's start.
void Translator::emit_checked_entries() {
    for (uint32_t address : words_) {
        uint32_t i = address / 4;
        checked_[i] = here();
        to_flush_.push_back(cmp(SLJIT_SIG_LESS_EQUAL | SLJIT_32, reg(reg_distance), imm(rec_.remaining_[i])));
        if (rec_.tests_rounding_[i]) {
            op2u(SLJIT_AND32 | SLJIT_SET_Z, field(off_fpscr), imm(3));
            to_flush_.push_back(jump(SLJIT_NOT_ZERO));
        }
        if (index_[i] != 0) op2(SLJIT_ADD32, reg(reg_distance), reg(reg_distance), imm(index_[i]));
        auto spin = inside_spin_.find(address);
        if (spin != inside_spin_.end()) op1(SLJIT_MOV_U8, {SLJIT_MEM0(), sljit_sw(&spin->second->armed)}, imm(0));
        load_cache(caches_[block_of_[i]]);
        to_inner_.push_back({jump(SLJIT_JUMP), address});
    }
}

void Translator::emit_tails() {
    sljit_label* dispatch = here();
    to_chain_.push_back(cmp(SLJIT_EQUAL | SLJIT_32, reg(SLJIT_R0), imm(resume_chain)));
    to_leave_.push_back(jump(SLJIT_JUMP));

    sljit_label* chain = here();
    op1(SLJIT_MOV_P, reg(SLJIT_R0), imm(sljit_sw(&rec_)));
    call(reinterpret_cast<const void*>(&lookup_entry), SLJIT_ARGS1(P, P));
    to_leave_.push_back(cmp(SLJIT_EQUAL, reg(SLJIT_R0), imm(0)));
    load_floor();
    sljit_emit_ijump(c_, SLJIT_JUMP, SLJIT_R0, 0);

    sljit_label* flush = here();
    op2(SLJIT_ADD32, reg(SLJIT_R0), reg(reg_distance), floor_slot());
    op1(SLJIT_MOV32, field(off_cycles_left), reg(SLJIT_R0));
    sljit_label* leave = here();
    sljit_emit_return_void(c_);

    for (sljit_jump* j : to_dispatch_) sljit_set_label(j, dispatch);
    for (sljit_jump* j : to_chain_) sljit_set_label(j, chain);
    for (sljit_jump* j : to_flush_) sljit_set_label(j, flush);
    for (sljit_jump* j : to_leave_) sljit_set_label(j, leave);
    for (const Direct& d : direct_) sljit_set_label(d.jump, bodies_[d.target / 4]);
    for (const Direct& d : to_checked_) sljit_set_label(d.jump, checked_[d.target / 4]);
    for (const Direct& d : to_inner_) sljit_set_label(d.jump, inner_[d.target / 4]);
}

// --- cycles and continuations ------------------------------------------------------------------

void Translator::account_block() {
    op2(SLJIT_SUB32, reg(reg_distance), reg(reg_distance), imm(block_length_));
    accounted_ = true;
}

void Translator::exact_cycles(sljit_s32 target) {
    int32_t bias = accounted_ ? int32_t(block_length_ - block_index_) : -int32_t(block_index_);
    op2(SLJIT_ADD32, reg(target), reg(reg_distance), floor_slot());
    if (bias != 0) op2(SLJIT_ADD32, reg(target), reg(target), imm(bias));
}

void Translator::store_addresses(uint32_t current, uint32_t next) {
    op1(SLJIT_MOV32, field(off_pc), imm(sljit_sw(current)));
    op1(SLJIT_MOV32, field(off_next_pc), imm(sljit_sw(next)));
}

void Translator::load_floor() {
    op1(SLJIT_MOV32, reg(SLJIT_R2), field(off_cycles_left));
    op1(SLJIT_MOV32, reg(SLJIT_R3), field(off_dec_event));
    op1(SLJIT_MOV32, floor_slot(), imm(0));
    sljit_jump* none = cmp(SLJIT_SIG_LESS_EQUAL | SLJIT_32, reg(SLJIT_R3), imm(0));
    sljit_jump* beyond = cmp(SLJIT_SIG_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R3), reg(SLJIT_R2));
    op1(SLJIT_MOV32, floor_slot(), reg(SLJIT_R3));
    sljit_label* done = here();
    sljit_set_label(none, done);
    sljit_set_label(beyond, done);
    op2(SLJIT_SUB32, reg(reg_distance), reg(SLJIT_R2), floor_slot());
}

void Translator::continue_to(uint32_t current, uint32_t next, bool may_fall) {
    if (next == block_first_ && !cold_code_) {
        // Round the same block again: its registers stay where they are.
        to_inner_.push_back(
            {cmp(SLJIT_SIG_GREATER | SLJIT_32, reg(reg_distance), imm(rec_.remaining_[next / 4])), next});
        flush();
        exit_to(nullptr, current, next);
        return;
    }
    flush();
    if (!compiled(next)) {
        exit_to(nullptr, current, next);
        return;
    }
    uint32_t i = next / 4;
    if (!heads_[i]) {
        // Inside a block: through its checked entry, which counts from the block's start.
        store_addresses(current, next);
        to_checked_.push_back({jump(SLJIT_JUMP), next});
        return;
    }
    Operand rest = imm(rec_.remaining_[i]);
    if (may_fall && next == current + 4) {
        exit_to(cmp(SLJIT_SIG_LESS_EQUAL | SLJIT_32, reg(reg_distance), rest), current, next);
        return;
    }
    to_body(cmp(SLJIT_SIG_GREATER | SLJIT_32, reg(reg_distance), rest), next);
    exit_to(nullptr, current, next);
}

void Translator::exit_to(sljit_jump* from, uint32_t current, uint32_t next) {
    if (from == nullptr) from = jump(SLJIT_JUMP);
    later([this, from, current, next] {
        sljit_set_label(from, here());
        store_addresses(current, next);
        to_flush_.push_back(jump(SLJIT_JUMP));
    });
}

void Translator::branch_indirect(uint32_t current) {
    flush();
    op1(SLJIT_MOV32, field(off_pc), imm(sljit_sw(current)));
    op1(SLJIT_MOV32, field(off_next_pc), reg(SLJIT_R0));
    sljit_jump* far = cmp(SLJIT_GREATER_EQUAL, reg(SLJIT_R0), imm(range_));
    op1(SLJIT_MOV_P, reg(SLJIT_R1), imm(sljit_sw(rec_.entries_.data())));
    op1(SLJIT_MOV_P, reg(SLJIT_R1), {SLJIT_MEM2(SLJIT_R1, SLJIT_R0), 1});  // 8 bytes a word
    to_flush_.push_back(cmp(SLJIT_EQUAL, reg(SLJIT_R1), imm(0)));
    to_flush_.push_back(cmp(SLJIT_NOT_EQUAL | SLJIT_32, {SLJIT_MEM0(), sljit_sw(&rec_.modified_count_)}, imm(0)));
    sljit_emit_ijump(c_, SLJIT_JUMP, SLJIT_R1, 0);
    later([this, far] {
        sljit_set_label(far, here());
        op2(SLJIT_SUB32, reg(SLJIT_R1), reg(SLJIT_R0), imm(ppc::ram_size));
        to_flush_.push_back(cmp(SLJIT_GREATER_EQUAL | SLJIT_32, reg(SLJIT_R1), imm(0xFF000000)));
        op1(SLJIT_MOV32, reg(SLJIT_R1), reg(SLJIT_R0));
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        call(reinterpret_cast<const void*>(&check_pc), SLJIT_ARGS2(32, P, 32));
        to_flush_.push_back(jump(SLJIT_JUMP));
    });
}

void Translator::interpreter_call(uint32_t word) {
    rounding_known_ = false;  // it may have written FPSCR
    flush();
    if (needs_no_pc(word)) {
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
        call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
        reload();
        return;
    }
    // Ends its block, which is accounted already.
    uint32_t current = address_;
    store_addresses(current, current + 4);
    exact_cycles(SLJIT_R0);
    op1(SLJIT_MOV32, field(off_cycles_left), reg(SLJIT_R0));
    op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
    op1(SLJIT_MOV_P, reg(SLJIT_R1), imm(sljit_sw(&rec_)));
    op1(SLJIT_MOV32, reg(SLJIT_R2), imm(sljit_sw(word)));
    op1(SLJIT_MOV32, reg(SLJIT_R3), imm(sljit_sw(current + 4)));
    call(reinterpret_cast<const void*>(&interpret_and_resume), SLJIT_ARGS4(32, P, P, 32, 32));
    to_dispatch_.push_back(cmp(SLJIT_SIG_LESS | SLJIT_32, reg(SLJIT_R0), imm(0)));
    op1(SLJIT_MOV32, floor_slot(), reg(SLJIT_R0));
    op2(SLJIT_SUB32, reg(reg_distance), field(off_cycles_left), floor_slot());
    reload();
    continue_to(current, current + 4, true);
}

void Translator::after_call_out(sljit_label* rejoin, int32_t bias, uint32_t block_length, const Cache& cache) {
    to_dispatch_.push_back(cmp(SLJIT_SIG_LESS | SLJIT_32, reg(SLJIT_R0), imm(0)));
    if (rejoin == nullptr) {
        to_leave_.push_back(jump(SLJIT_JUMP));
        return;
    }
    op1(SLJIT_MOV32, floor_slot(), reg(SLJIT_R0));
    // The distance counts from the block's start again, as the hot path's does.
    op2(SLJIT_SUB32, reg(reg_distance), field(off_cycles_left), floor_slot());
    op2(SLJIT_SUB32, reg(reg_distance), reg(reg_distance), imm(bias - 1));
    to_leave_.push_back(cmp(SLJIT_SIG_LESS_EQUAL | SLJIT_32, reg(reg_distance), imm(block_length)));
    load_cache(cache);
    sljit_set_label(jump(SLJIT_JUMP), rejoin);
}

void Translator::call_out(std::vector<sljit_jump*> from, sljit_label* rejoin, std::function<void()> make_call) {
    assert(!accounted_);
    uint32_t current = address_;
    int32_t bias = -int32_t(block_index_);
    uint32_t length = block_length_;
    later([this, from = std::move(from), rejoin, make_call = std::move(make_call), current, bias, length,
           cache = cache_] {
        sljit_label* start = here();
        for (sljit_jump* j : from) sljit_set_label(j, start);
        op1(SLJIT_MOV32, stack(0), reg(SLJIT_R0));
        op1(SLJIT_MOV32, stack(8), reg(SLJIT_R2));
        flush_cache(cache);
        store_addresses(current, current + 4);
        op2(SLJIT_ADD32, reg(SLJIT_R1), reg(reg_distance), floor_slot());
        if (bias != 0) op2(SLJIT_ADD32, reg(SLJIT_R1), reg(SLJIT_R1), imm(bias));
        op1(SLJIT_MOV32, field(off_cycles_left), reg(SLJIT_R1));
        make_call();
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV_P, reg(SLJIT_R1), imm(sljit_sw(&rec_)));
        op1(SLJIT_MOV32, reg(SLJIT_R2), imm(sljit_sw(current + 4)));
        call(reinterpret_cast<const void*>(&resume), SLJIT_ARGS3(32, P, P, 32));
        after_call_out(rejoin, bias, length, cache);
    });
}

void Translator::interpret_instead(sljit_jump* from, sljit_label* rejoin) {
    uint32_t word = image_[address_ / 4];
    later([this, from, rejoin, word, cache = cache_] {
        sljit_set_label(from, here());
        flush_cache(cache);
        op1(SLJIT_MOV_P, reg(SLJIT_R0), reg(reg_cpu));
        op1(SLJIT_MOV32, reg(SLJIT_R1), imm(sljit_sw(word)));
        call(reinterpret_cast<const void*>(&interpret_one), SLJIT_ARGS2V(P, 32));
        load_cache(cache);
        sljit_set_label(jump(SLJIT_JUMP), rejoin);
    });
}

// --- sljit shorthands ----------------------------------------------------------------------------

Operand Translator::gpr(uint32_t r) const {
    if (!cold_code_ && host_of_[r] >= 0) return reg(cache_registers[host_of_[r]]);
    return gpr_field(r);
}

Operand Translator::gpr_field(uint32_t r) { return field(off_gpr + 4 * r); }
Operand Translator::fpr(uint32_t r) const {
    if (!cold_code_ && float_host_of_[r] >= 0) return reg(float_cache_registers[float_host_of_[r]]);
    return fpr_field(r);
}

Operand Translator::fpr_field(uint32_t r) { return field(off_fpr + 8 * r); }

void Translator::fpr_bits_to(sljit_s32 target, uint32_t r) {
    Operand f = fpr(r);
    if (f.arg & SLJIT_MEM)
        op1(SLJIT_MOV, reg(target), f);
    else
        sljit_emit_fcopy(c_, SLJIT_COPY_FROM_F64, f.arg, target);
}

void Translator::fpr_bits_from(uint32_t r, sljit_s32 source) { bits_into(fpr(r), source); }

void Translator::bits_into(Operand floating, sljit_s32 source) {
    if (floating.arg & SLJIT_MEM)
        op1(SLJIT_MOV, floating, reg(source));
    else
        sljit_emit_fcopy(c_, SLJIT_COPY_TO_F64, floating.arg, source);
}
Operand Translator::cr(uint32_t f) { return field(off_cr + f); }

void Translator::op1(sljit_s32 op, Operand dst, Operand src) { sljit_emit_op1(c_, op, dst.arg, dst.w, src.arg, src.w); }

void Translator::op2(sljit_s32 op, Operand dst, Operand a, Operand b) {
    sljit_emit_op2(c_, op, dst.arg, dst.w, a.arg, a.w, b.arg, b.w);
}

void Translator::op2u(sljit_s32 op, Operand a, Operand b) { sljit_emit_op2u(c_, op, a.arg, a.w, b.arg, b.w); }

void Translator::fop1(sljit_s32 op, Operand dst, Operand src) {
    sljit_emit_fop1(c_, op, dst.arg, dst.w, src.arg, src.w);
}

void Translator::fop2(sljit_s32 op, Operand dst, Operand a, Operand b) {
    sljit_emit_fop2(c_, op, dst.arg, dst.w, a.arg, a.w, b.arg, b.w);
}

sljit_jump* Translator::cmp(sljit_s32 type, Operand a, Operand b) {
    return sljit_emit_cmp(c_, type, a.arg, a.w, b.arg, b.w);
}

void Translator::call(const void* function, sljit_s32 arg_types) {
    sljit_emit_icall(c_, SLJIT_CALL, arg_types, SLJIT_IMM, SLJIT_FUNC_ADDR(function));
}

}  // namespace ppcrec
