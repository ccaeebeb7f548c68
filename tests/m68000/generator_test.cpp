// The handler generator's renaming of the families' latch names to the record's fields.
#include <gtest/gtest.h>

#include "m68000/gen/handler_writer.h"

namespace m68kgen {
namespace {

TEST(Generator, latch_names_become_record_fields) {
    const struct {
        const char* code;
        const char* expected;
    } rows[] = {
        {"alu_output = test_result;", "alu_result = condition;"},
        {"register_mask &= register_mask - 1;", "word_temp &= word_temp - 1;"},
        {"operand_high = u16(operand >> 16);", "alu_extra = u16(data_temp >> 16);"},
        {"byte_latch = u8(regs[register_select]);", "byte_temp = u8(regs[register_index]);"},
        // Longer names, members of other objects and literals keep theirs.
        {"alu_outputs = x.alu_out + p->operand;", "alu_outputs = x.alu_out + p->operand;"},
        {"const char* s = \"operand\"; char c = 'x';", "const char* s = \"operand\"; char c = 'x';"},
        {"my_operand = operand2;", "my_operand = operand2;"},
    };
    for (const auto& row : rows) EXPECT_EQ(with_record_names(row.code), row.expected) << row.code;
}

}  // namespace
}  // namespace m68kgen
