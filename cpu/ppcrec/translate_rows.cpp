// The rows of the instruction table that translate natively, by name: each row's emitter, what
// the emitter needs to know of it, and which of its words it takes (the others, and every row not
// named here, are interpreter calls). A name that no row has stops the build.
#include "cpu/ppc_fields.h"
#include "cpu/ppc_instruction_rows.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

using namespace ppc::field;

namespace {

bool without_oe(const ppc::Instruction&, uint32_t, uint32_t word) { return !oe(word); }

bool without_rc(const ppc::Instruction&, uint32_t, uint32_t word) { return !rc(word); }

bool lr_or_ctr(const ppc::Instruction&, uint32_t, uint32_t word) { return spr(word) == 8 || spr(word) == 9; }

// A target outside the program ranges is the interpreter's: it latches the error only when the
// branch is taken.
bool target_in_program(const ppc::Instruction& row, uint32_t address, uint32_t word) {
    return ppc::is_program_address(ppc::direct_target(row, address, word).value_or(address));
}

}  // namespace

using T = Translator;

constexpr T::Native T::natives_[] = {
    // Integer arithmetic, compares and logic.
    {"mulli", &T::e_mulli},
    {"addi", &T::e_addi},
    {"addis", &T::e_addis},
    {"addic", &T::e_addic},
    {"addic.", &T::e_addic},
    {"add", &T::e_add, {}, without_oe},
    {"subf", &T::e_subf, {}, without_oe},
    {"neg", &T::e_neg, {}, without_oe},
    {"mullw", &T::e_mullw, {}, without_oe},
    {"cmpi", &T::e_compare, {.is_signed = true}},
    {"cmpli", &T::e_compare},
    {"cmp", &T::e_compare, {.is_signed = true}},
    {"cmpl", &T::e_compare},
    {"ori", &T::e_logic_immediate, {.op = SLJIT_OR32}},
    {"oris", &T::e_logic_immediate, {.op = SLJIT_OR32, .shifted = true}},
    {"xori", &T::e_logic_immediate, {.op = SLJIT_XOR32}},
    {"xoris", &T::e_logic_immediate, {.op = SLJIT_XOR32, .shifted = true}},
    {"andi.", &T::e_logic_immediate, {.op = SLJIT_AND32}},
    {"andis.", &T::e_logic_immediate, {.op = SLJIT_AND32, .shifted = true}},
    {"and", &T::e_logic, {.op = SLJIT_AND32}},
    {"andc", &T::e_logic, {.op = SLJIT_AND32, .complement = true}},
    {"nand", &T::e_logic, {.op = SLJIT_AND32, .invert = true}},
    {"or", &T::e_logic, {.op = SLJIT_OR32}},
    {"orc", &T::e_logic, {.op = SLJIT_OR32, .complement = true}},
    {"nor", &T::e_logic, {.op = SLJIT_OR32, .invert = true}},
    {"xor", &T::e_logic, {.op = SLJIT_XOR32}},
    {"eqv", &T::e_logic, {.op = SLJIT_XOR32, .invert = true}},
    {"rlwimi", &T::e_rlwimi},
    {"rlwinm", &T::e_rlwinm},
    {"rlwnm", &T::e_rlwnm},
    {"slw", &T::e_shift, {.op = SLJIT_SHL}},
    {"srw", &T::e_shift, {.op = SLJIT_LSHR}},
    {"srawi", &T::e_srawi},
    {"extsh", &T::e_extend, {.op = SLJIT_MOV32_S16}},
    {"extsb", &T::e_extend, {.op = SLJIT_MOV32_S8}},

    // Condition-register logic, LR and CTR moves, and the instructions that change nothing the
    // core models.
    {"crand", &T::e_cr_logic, {.op = SLJIT_AND32}},
    {"crandc", &T::e_cr_logic, {.op = SLJIT_AND32, .complement = true}},
    {"crnand", &T::e_cr_logic, {.op = SLJIT_AND32, .invert = true}},
    {"cror", &T::e_cr_logic, {.op = SLJIT_OR32}},
    {"crorc", &T::e_cr_logic, {.op = SLJIT_OR32, .complement = true}},
    {"crnor", &T::e_cr_logic, {.op = SLJIT_OR32, .invert = true}},
    {"crxor", &T::e_cr_logic, {.op = SLJIT_XOR32}},
    {"creqv", &T::e_cr_logic, {.op = SLJIT_XOR32, .invert = true}},
    {"mfspr", &T::e_mfspr, {}, lr_or_ctr},
    {"mtspr", &T::e_mtspr, {}, lr_or_ctr},
    {"isync", &T::e_nothing},
    {"sync", &T::e_nothing},
    {"eieio", &T::e_nothing},
    {"dcbst", &T::e_nothing},
    {"dcbf", &T::e_nothing},
    {"dcbt", &T::e_nothing},
    {"dcbtst", &T::e_nothing},
    {"dcbi", &T::e_nothing},
    {"dcba", &T::e_nothing},
    {"dcbz", &T::e_nothing},
    {"icbi", &T::e_nothing},
    {"tlbie", &T::e_nothing},
    {"tlbia", &T::e_nothing},
    {"tlbsync", &T::e_nothing},

    // Branches.
    {"b", &T::e_b, {}, target_in_program},
    {"bc", &T::e_bc, {}, target_in_program},
    {"bclr", &T::e_bclr},
    {"bcctr", &T::e_bcctr},

    // Loads and stores.
    {"lwz", &T::e_load},
    {"lwzu", &T::e_load},
    {"lwzx", &T::e_load},
    {"lwzux", &T::e_load},
    {"lbz", &T::e_load, {.width = Width::byte}},
    {"lbzu", &T::e_load, {.width = Width::byte}},
    {"lbzx", &T::e_load, {.width = Width::byte}},
    {"lbzux", &T::e_load, {.width = Width::byte}},
    {"lhz", &T::e_load, {.width = Width::half}},
    {"lhzu", &T::e_load, {.width = Width::half}},
    {"lhzx", &T::e_load, {.width = Width::half}},
    {"lhzux", &T::e_load, {.width = Width::half}},
    {"lha", &T::e_load, {.width = Width::half, .is_signed = true}},
    {"lhau", &T::e_load, {.width = Width::half, .is_signed = true}},
    {"lhax", &T::e_load, {.width = Width::half, .is_signed = true}},
    {"lhaux", &T::e_load, {.width = Width::half, .is_signed = true}},
    {"lwbrx", &T::e_load, {.reversed = true}},
    {"lhbrx", &T::e_load, {.width = Width::half, .reversed = true}},
    {"stw", &T::e_store},
    {"stwu", &T::e_store},
    {"stwx", &T::e_store},
    {"stwux", &T::e_store},
    {"stb", &T::e_store, {.width = Width::byte}},
    {"stbu", &T::e_store, {.width = Width::byte}},
    {"stbx", &T::e_store, {.width = Width::byte}},
    {"stbux", &T::e_store, {.width = Width::byte}},
    {"sth", &T::e_store, {.width = Width::half}},
    {"sthu", &T::e_store, {.width = Width::half}},
    {"sthx", &T::e_store, {.width = Width::half}},
    {"sthux", &T::e_store, {.width = Width::half}},
    {"stwbrx", &T::e_store, {.reversed = true}},
    {"sthbrx", &T::e_store, {.width = Width::half, .reversed = true}},
    {"lfs", &T::e_load_float},
    {"lfsu", &T::e_load_float},
    {"lfsx", &T::e_load_float},
    {"lfsux", &T::e_load_float},
    {"lfd", &T::e_load_double},
    {"lfdu", &T::e_load_double},
    {"lfdx", &T::e_load_double},
    {"lfdux", &T::e_load_double},
    {"stfs", &T::e_store_float},
    {"stfsu", &T::e_store_float},
    {"stfsx", &T::e_store_float},
    {"stfsux", &T::e_store_float},
    {"stfiwx", &T::e_store_float_word},
    {"stfd", &T::e_store_double},
    {"stfdu", &T::e_store_double},
    {"stfdx", &T::e_store_double},
    {"stfdux", &T::e_store_double},

    // Floating point, without Rc: CR1 is the interpreter's.
    {"fadd", &T::e_float_arith, {.op = SLJIT_ADD_F64}, without_rc},
    {"fsub", &T::e_float_arith, {.op = SLJIT_SUB_F64}, without_rc},
    {"fmul", &T::e_float_arith, {.op = SLJIT_MUL_F64}, without_rc},
    {"fdiv", &T::e_float_arith, {.op = SLJIT_DIV_F64}, without_rc},
    {"fmadd", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_ADD_F64}, without_rc},
    {"fmsub", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_SUB_F64}, without_rc},
    {"fnmadd", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_ADD_F64, .invert = true}, without_rc},
    {"fnmsub", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_SUB_F64, .invert = true}, without_rc},
    {"fadds", &T::e_float_arith, {.op = SLJIT_ADD_F64, .single = true}, without_rc},
    {"fsubs", &T::e_float_arith, {.op = SLJIT_SUB_F64, .single = true}, without_rc},
    {"fmuls", &T::e_float_arith, {.op = SLJIT_MUL_F64, .single = true}, without_rc},
    {"fdivs", &T::e_float_arith, {.op = SLJIT_DIV_F64, .single = true}, without_rc},
    {"fmadds", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_ADD_F64, .single = true}, without_rc},
    {"fmsubs", &T::e_float_arith, {.op = SLJIT_MUL_F64, .then = SLJIT_SUB_F64, .single = true}, without_rc},
    {"fnmadds",
     &T::e_float_arith,
     {.op = SLJIT_MUL_F64, .then = SLJIT_ADD_F64, .invert = true, .single = true},
     without_rc},
    {"fnmsubs",
     &T::e_float_arith,
     {.op = SLJIT_MUL_F64, .then = SLJIT_SUB_F64, .invert = true, .single = true},
     without_rc},
    {"fmr", &T::e_float_move, {}, without_rc},
    {"fneg", &T::e_float_move, {.op = SLJIT_XOR}, without_rc},
    {"fabs", &T::e_float_move, {.op = SLJIT_AND, .complement = true}, without_rc},
    {"fnabs", &T::e_float_move, {.op = SLJIT_OR}, without_rc},
    {"fcmpu", &T::e_fcmpu, {}, without_rc},
};

constexpr std::array<const T::Native*, ppc::instruction_count> T::native_rows_ = ppc::by_row(natives_);

bool has_native_form(const ppc::Instruction& row) { return Translator::has_native_form(row); }

}  // namespace ppcrec
