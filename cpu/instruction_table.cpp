// The instruction table, and the decode table built from it at compile time.
#include "cpu/ppc_instructions.h"

#include "cpu/ppc_dispatch.h"
#include "cpu/ppc_fields.h"
#include "cpu/ppc_instruction_rows.h"

namespace ppc {
namespace {

using rows_detail::rows;

constexpr int group_of(uint32_t primary) {
    switch (primary) {
    case 19: return 0;
    case 31: return 1;
    case 59: return 2;
    case 63: return 3;
    default: return -1;
    }
}

// Not constexpr: reaching them while the table is built at compile time stops the build.
void two_rows_claim_one_slot() {}
void a_branch_row_without_its_target() {}

constexpr void claim(DecodeTable& table, uint32_t slot, uint16_t row) {
    if (table.rows[slot] != decode_no_row) two_rows_claim_one_slot();
    table.rows[slot] = row;
    table.handlers[slot] = rows[row].handler;
}

constexpr DecodeTable build_decode_table() {
    DecodeTable table{};
    for (int slot = 0; slot < decode_slots; ++slot) {
        table.handlers[slot] = op_invalid;
        table.rows[slot] = decode_no_row;
    }
    for (uint32_t op = 0; op < 64; ++op) {
        int group = group_of(op);
        table.primary[op] = group < 0 ? op : (64 + uint32_t(group) * 1024) | (0x3FFu << 16);
    }
    for (uint16_t row = 0; row < instruction_count; ++row) {
        const Instruction& r = rows[row];
        if (((r.flags & flag::branch) != 0) != (r.target != Target::none)) a_branch_row_without_its_target();
        uint32_t first = table.primary[r.primary] & 0xFFFF;
        switch (r.form) {
        case Form::primary: claim(table, first, row); break;
        case Form::x: claim(table, first + r.extended, row); break;
        case Form::xo:
            claim(table, first + r.extended, row);
            claim(table, first + (r.extended | 0x200), row);
            break;
        case Form::a:
            for (uint32_t c = 0; c < 32; ++c) claim(table, first + ((c << 5) | r.extended), row);
            break;
        }
    }
    return table;
}

}  // namespace

constinit const DecodeTable decode_table = build_decode_table();

std::span<const Instruction> instruction_table() { return instruction_rows; }

const Instruction* find_instruction(uint32_t word) {
    uint16_t row = decode_table.rows[decode_slot(word)];
    return row == decode_no_row ? nullptr : &rows[row];
}

std::string instruction_name(uint32_t word) {
    const Instruction* row = find_instruction(word);
    if (row == nullptr) return "invalid";
    std::string name = row->name;
    if ((row->flags & flag::overflow) && field::oe(word)) name += 'o';
    if ((row->flags & flag::record) && field::rc(word)) name += '.';
    if ((row->flags & flag::link) && field::lk(word)) name += 'l';
    if ((row->flags & flag::absolute) && field::aa(word)) name += 'a';
    return name;
}

}  // namespace ppc
