// The names that the instruction families give to the processor's scratch latches, and the field
// of the record (m68000/m68000_record.h) that each one is. One latch has one field: a family that
// names a latch its own way uses that name in its descriptions, and the handler generator writes
// the record's field in its place.
#pragma once

namespace m68000_latches {

struct alias {
    const char* name;   // as a family's descriptions write it
    const char* field;  // the record's field
};

inline constexpr alias aliases[] = {
    {"alu_output", "alu_result"},    // flow control and MOVEM
    {"alu_out", "alu_result"},       // byte and word moves
    {"test_result", "condition"},    // flow control and MOVEM
    {"micro_test", "condition"},     // multiply, divide, BCD and Scc
    {"register_mask", "word_temp"},  // flow control and MOVEM
    {"movem_mask", "word_temp"},     // multiply, divide, BCD and Scc
    {"register_select", "register_index"},
    {"operand", "data_temp"},          // immediate operations: the 32-bit operand latch
    {"alu_input", "data_temp"},        // quick arithmetic and compares: the 32-bit second operand
    {"high_word", "alu_extra"},        // immediate operations
    {"operand_high", "alu_extra"},     // logic
    {"immediate_low", "alu_operand"},  // logic
    {"immediate_high", "word_temp"},   // logic
    {"alu_shift", "alu_extra"},        // multiply and divide
    {"alu_operand_b", "alu_operand"},  // single-operand operations
    {"byte_latch", "byte_temp"},       // multiply, divide, BCD and Scc
};

}  // namespace m68000_latches
