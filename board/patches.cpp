// Program patches: the FREE PLAY patch and the descriptor's patch table, both rewriting the fixed
// program ROM before the game boots, both checked against the expected program first and
// recorded so that they can be undone exactly.
//
// Offsets are code offsets (from the descriptor's code_offset). The ROM holds host-order words,
// so the byte at code offset o is the ROM byte at (code_offset + o) XOR 3, and the word at o is
// the big-endian word of the bytes o to o + 3.
#include <algorithm>
#include <cstring>

#include "board/tarsus.h"

namespace tk {
namespace {

constexpr char press_start_text[] = "PRESS START BUTTON   ";
constexpr char free_play_text[] = "     FREE PLAY       ";
constexpr char credit_text[] = "CREDIT";
constexpr uint64_t notice_length = sizeof free_play_text - 1;  // 21
constexpr uint8_t no_op[4] = {0x60, 0x00, 0x00, 0x00};         // the PowerPC no-op 0x60000000

// The program as code offsets over the fixed ROM.
struct Program {
    std::vector<uint8_t>& rom;
    uint64_t base;

    // Bytes [offset, offset + n) lie inside the ROM, whole words included.
    bool has(uint64_t offset, uint64_t n) const {
        uint64_t end = base + offset + n;
        return n != 0 && ((end + 3) & ~uint64_t(3)) <= rom.size();
    }
    uint8_t& byte(uint64_t offset) { return rom[(base + offset) ^ 3]; }
    uint32_t word(uint64_t offset) {
        return uint32_t(byte(offset)) << 24 | uint32_t(byte(offset + 1)) << 16 | uint32_t(byte(offset + 2)) << 8 |
               byte(offset + 3);
    }
    void set_word(uint64_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) byte(offset + i) = uint8_t(value >> (24 - 8 * i));
    }
    bool word_is(uint64_t offset, uint32_t expected) { return has(offset, 4) && word(offset) == expected; }
    bool text_is(uint64_t offset, const char* text) {
        uint64_t n = std::strlen(text);
        if (!has(offset, n)) return false;
        for (uint64_t i = 0; i < n; ++i)
            if (byte(offset + i) != uint8_t(text[i])) return false;
        return true;
    }
    // Replaces bytes, recording the old ones.
    PatchedSpan replace(uint64_t offset, const uint8_t* bytes, uint64_t n) {
        PatchedSpan span{offset, std::vector<uint8_t>(n)};
        for (uint64_t i = 0; i < n; ++i) {
            span.old_bytes[i] = byte(offset + i);
            byte(offset + i) = bytes[i];
        }
        return span;
    }
};

}  // namespace

uint64_t Tarsus::patch_free_play() {
    if (!free_play_undo.empty()) return free_play_undo.size();
    if (desc == nullptr || desc->free_play_text == 0) return 0;
    Program program{fixed_rom, desc->code_offset};
    if (!program.text_is(desc->press_start_text, press_start_text) ||
        !program.text_is(desc->free_play_text, free_play_text) || !program.text_is(desc->credit_text, credit_text) ||
        !program.word_is(desc->free_play_check_at, desc->free_play_check_word) ||
        !program.word_is(desc->free_play_call_at, desc->free_play_call_word))
        return 0;
    const std::vector<uint8_t> blank(notice_length, ' ');
    free_play_undo.push_back(program.replace(desc->free_play_text, blank.data(), notice_length));
    free_play_undo.push_back(program.replace(desc->free_play_call_at, no_op, sizeof no_op));
    return free_play_undo.size();
}

void Tarsus::unpatch_free_play() {
    if (desc != nullptr) {
        Program program{fixed_rom, desc->code_offset};
        for (const PatchedSpan& span : free_play_undo)
            if (program.has(span.offset, span.old_bytes.size()))
                program.replace(span.offset, span.old_bytes.data(), span.old_bytes.size());
    }
    free_play_undo.clear();
}

uint64_t Tarsus::apply_patches(bool on, bool extra, bool variant) {
    const PatchTable* table = desc != nullptr ? desc->patch_table : nullptr;
    if (on && !patches.empty() && extra == patch_extra && variant == patch_variant) return patches.size();

    if (!patches.empty()) {  // removal, or another choice of options
        Program program{fixed_rom, desc != nullptr ? desc->code_offset : 0};
        for (auto p = patches.rbegin(); p != patches.rend(); ++p)
            if (program.has(p->offset, 4)) program.set_word(p->offset, p->word);
        if (table != nullptr && table->ram_start < table->ram_end && table->ram_end <= ram.size())
            std::fill(ram.begin() + table->ram_start, ram.begin() + table->ram_end, 0);
        patches.clear();
    }
    patch_extra = patch_variant = false;
    if (!on || table == nullptr || uint64_t(desc->code_offset) + desc->code_length > fixed_rom.size()) return 0;

    Program program{fixed_rom, desc->code_offset};
    for (uint64_t i = 0; i < table->check_count; ++i)
        if (!program.word_is(table->checks[i].offset, table->checks[i].word)) return 0;
    const uint64_t n = std::min(variant ? table->variant_word_count : table->word_count, table->word_count);
    for (uint64_t i = 0; i < n; ++i)
        if (!program.word_is(table->words[i].offset, table->words[i].old_word)) return 0;
    for (uint64_t i = 0; i < n; ++i) {
        patches.push_back({table->words[i].offset, table->words[i].old_word});
        program.set_word(table->words[i].offset, table->words[i].new_word);
    }
    patch_variant = variant;

    // The extra words go in all together or not at all; the option counts as applied only
    // when they did.
    bool extra_fits = extra;
    for (uint64_t i = 0; extra_fits && i < table->extra_count; ++i)
        extra_fits = program.word_is(table->extra[i].offset, table->extra[i].old_word);
    if (extra_fits) {
        for (uint64_t i = 0; i < table->extra_count; ++i) {
            patches.push_back({table->extra[i].offset, table->extra[i].old_word});
            program.set_word(table->extra[i].offset, table->extra[i].new_word);
        }
        patch_extra = true;
    }
    return patches.size();
}

}  // namespace tk
