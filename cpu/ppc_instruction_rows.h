// The rows of the instruction table, in opcode order, for the core's tables that are keyed by
// them and built when the core is compiled: the decode table and the dudodiiler's translations.
// Everything outside the core reads the rows through instruction_table().
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "cpu/ppc_handlers.h"
#include "cpu/ppc_instructions.h"

namespace ppc {
namespace rows_detail {

using namespace flag;

inline constexpr uint32_t alu = no_pc;
inline constexpr uint32_t alu_rc = no_pc | record;
inline constexpr uint32_t alu_oe = no_pc | record | overflow;
inline constexpr uint32_t alu_oe_ca = no_pc | record | overflow | carry;
inline constexpr uint32_t ld = load;
inline constexpr uint32_t ld_u = load | update;
inline constexpr uint32_t st = store;
inline constexpr uint32_t st_u = store | update;
inline constexpr uint32_t fp = floating | no_pc | record;
inline constexpr uint32_t fp_class = fp | sets_fprf;
inline constexpr uint32_t fp_ld = floating | load;
inline constexpr uint32_t fp_ld_u = floating | load | update;
inline constexpr uint32_t fp_st = floating | store;
inline constexpr uint32_t fp_st_u = floating | store | update;
inline constexpr uint32_t none = 0;

inline constexpr Instruction rows[] = {
    {3, 0, Form::primary, "twi", op_twi, trap},
    {7, 0, Form::primary, "mulli", op_mulli, alu},
    {8, 0, Form::primary, "subfic", op_subfic, alu | carry},
    {10, 0, Form::primary, "cmpli", op_cmpli, alu},
    {11, 0, Form::primary, "cmpi", op_cmpi, alu},
    {12, 0, Form::primary, "addic", op_addic, alu | carry},
    {13, 0, Form::primary, "addic.", op_addic_rc, alu | carry | sets_cr0},
    {14, 0, Form::primary, "addi", op_addi, alu},
    {15, 0, Form::primary, "addis", op_addis, alu},
    {16, 0, Form::primary, "bc", op_bc, branch | link | absolute, Target::bd},
    {17, 0, Form::primary, "sc", op_sc, trap},
    {18, 0, Form::primary, "b", op_b, branch | link | absolute, Target::li},

    {19, 0, Form::x, "mcrf", op_mcrf, alu},
    {19, 16, Form::x, "bclr", op_bclr, branch | link, Target::lr},
    {19, 33, Form::x, "crnor", op_crnor, alu},
    {19, 50, Form::x, "rfi", op_rfi, branch, Target::srr0},
    {19, 129, Form::x, "crandc", op_crandc, alu},
    {19, 150, Form::x, "isync", op_no_effect, none},
    {19, 193, Form::x, "crxor", op_crxor, alu},
    {19, 225, Form::x, "crnand", op_crnand, alu},
    {19, 257, Form::x, "crand", op_crand, alu},
    {19, 289, Form::x, "creqv", op_creqv, alu},
    {19, 417, Form::x, "crorc", op_crorc, alu},
    {19, 449, Form::x, "cror", op_cror, alu},
    {19, 528, Form::x, "bcctr", op_bcctr, branch | link, Target::ctr},

    {20, 0, Form::primary, "rlwimi", op_rlwimi, alu_rc},
    {21, 0, Form::primary, "rlwinm", op_rlwinm, alu_rc},
    {23, 0, Form::primary, "rlwnm", op_rlwnm, alu_rc},
    {24, 0, Form::primary, "ori", op_ori, alu},
    {25, 0, Form::primary, "oris", op_oris, alu},
    {26, 0, Form::primary, "xori", op_xori, alu},
    {27, 0, Form::primary, "xoris", op_xoris, alu},
    {28, 0, Form::primary, "andi.", op_andi_rc, alu | sets_cr0},
    {29, 0, Form::primary, "andis.", op_andis_rc, alu | sets_cr0},

    {31, 0, Form::x, "cmp", op_cmp, alu},
    {31, 4, Form::x, "tw", op_tw, trap},
    {31, 8, Form::xo, "subfc", op_subfc, alu_oe_ca},
    {31, 10, Form::xo, "addc", op_addc, alu_oe_ca},
    {31, 11, Form::x, "mulhwu", op_mulhwu, alu_rc},
    {31, 19, Form::x, "mfcr", op_mfcr, alu},
    {31, 20, Form::x, "lwarx", op_lwarx, ld},
    {31, 23, Form::x, "lwzx", op_lwzx, ld},
    {31, 24, Form::x, "slw", op_slw, alu_rc},
    {31, 26, Form::x, "cntlzw", op_cntlzw, alu_rc},
    {31, 28, Form::x, "and", op_and, alu_rc},
    {31, 32, Form::x, "cmpl", op_cmpl, alu},
    {31, 40, Form::xo, "subf", op_subf, alu_oe},
    {31, 54, Form::x, "dcbst", op_no_effect, none},
    {31, 55, Form::x, "lwzux", op_lwzux, ld_u},
    {31, 60, Form::x, "andc", op_andc, alu_rc},
    {31, 75, Form::x, "mulhw", op_mulhw, alu_rc},
    {31, 83, Form::x, "mfmsr", op_mfmsr, none},
    {31, 86, Form::x, "dcbf", op_no_effect, none},
    {31, 87, Form::x, "lbzx", op_lbzx, ld},
    {31, 104, Form::xo, "neg", op_neg, alu_oe},
    {31, 119, Form::x, "lbzux", op_lbzux, ld_u},
    {31, 124, Form::x, "nor", op_nor, alu_rc},
    {31, 136, Form::xo, "subfe", op_subfe, alu_oe_ca},
    {31, 138, Form::xo, "adde", op_adde, alu_oe_ca},
    {31, 144, Form::x, "mtcrf", op_mtcrf, alu},
    {31, 146, Form::x, "mtmsr", op_mtmsr, none},
    {31, 150, Form::x, "stwcx.", op_stwcx, st | sets_cr0},
    {31, 151, Form::x, "stwx", op_stwx, st},
    {31, 183, Form::x, "stwux", op_stwux, st_u},
    {31, 200, Form::xo, "subfze", op_subfze, alu_oe_ca},
    {31, 202, Form::xo, "addze", op_addze, alu_oe_ca},
    {31, 210, Form::x, "mtsr", op_mtsr, none},
    {31, 215, Form::x, "stbx", op_stbx, st},
    {31, 232, Form::xo, "subfme", op_subfme, alu_oe_ca},
    {31, 234, Form::xo, "addme", op_addme, alu_oe_ca},
    {31, 235, Form::xo, "mullw", op_mullw, alu_oe},
    {31, 242, Form::x, "mtsrin", op_mtsrin, none},
    {31, 246, Form::x, "dcbtst", op_no_effect, none},
    {31, 247, Form::x, "stbux", op_stbux, st_u},
    {31, 266, Form::xo, "add", op_add, alu_oe},
    {31, 278, Form::x, "dcbt", op_no_effect, none},
    {31, 279, Form::x, "lhzx", op_lhzx, ld},
    {31, 284, Form::x, "eqv", op_eqv, alu_rc},
    {31, 306, Form::x, "tlbie", op_no_effect, none},
    {31, 311, Form::x, "lhzux", op_lhzux, ld_u},
    {31, 316, Form::x, "xor", op_xor, alu_rc},
    {31, 339, Form::x, "mfspr", op_mfspr, none},
    {31, 343, Form::x, "lhax", op_lhax, ld},
    {31, 370, Form::x, "tlbia", op_no_effect, none},
    {31, 371, Form::x, "mftb", op_mftb, none},
    {31, 375, Form::x, "lhaux", op_lhaux, ld_u},
    {31, 407, Form::x, "sthx", op_sthx, st},
    {31, 412, Form::x, "orc", op_orc, alu_rc},
    {31, 439, Form::x, "sthux", op_sthux, st_u},
    {31, 444, Form::x, "or", op_or, alu_rc},
    {31, 459, Form::xo, "divwu", op_divwu, alu_oe},
    {31, 467, Form::x, "mtspr", op_mtspr, none},
    {31, 470, Form::x, "dcbi", op_no_effect, none},
    {31, 476, Form::x, "nand", op_nand, alu_rc},
    {31, 491, Form::xo, "divw", op_divw, alu_oe},
    {31, 512, Form::x, "mcrxr", op_mcrxr, alu},
    {31, 533, Form::x, "lswx", op_lswx, ld},
    {31, 534, Form::x, "lwbrx", op_lwbrx, ld},
    {31, 535, Form::x, "lfsx", op_lfsx, fp_ld},
    {31, 536, Form::x, "srw", op_srw, alu_rc},
    {31, 540, Form::x, "and", op_and, alu_rc},  // an undocumented second encoding of and
    {31, 566, Form::x, "tlbsync", op_no_effect, none},
    {31, 567, Form::x, "lfsux", op_lfsux, fp_ld_u},
    {31, 595, Form::x, "mfsr", op_mfsr, none},
    {31, 597, Form::x, "lswi", op_lswi, ld},
    {31, 598, Form::x, "sync", op_no_effect, none},
    {31, 599, Form::x, "lfdx", op_lfdx, fp_ld},
    {31, 631, Form::x, "lfdux", op_lfdux, fp_ld_u},
    {31, 659, Form::x, "mfsrin", op_mfsrin, none},
    {31, 661, Form::x, "stswx", op_stswx, st},
    {31, 662, Form::x, "stwbrx", op_stwbrx, st},
    {31, 663, Form::x, "stfsx", op_stfsx, fp_st},
    {31, 695, Form::x, "stfsux", op_stfsux, fp_st_u},
    {31, 725, Form::x, "stswi", op_stswi, st},
    {31, 727, Form::x, "stfdx", op_stfdx, fp_st},
    {31, 758, Form::x, "dcba", op_no_effect, none},
    {31, 759, Form::x, "stfdux", op_stfdux, fp_st_u},
    {31, 790, Form::x, "lhbrx", op_lhbrx, ld},
    {31, 792, Form::x, "sraw", op_sraw, alu_rc | carry},
    {31, 824, Form::x, "srawi", op_srawi, alu_rc | carry},
    {31, 854, Form::x, "eieio", op_no_effect, none},
    {31, 918, Form::x, "sthbrx", op_sthbrx, st},
    {31, 922, Form::x, "extsh", op_extsh, alu_rc},
    {31, 954, Form::x, "extsb", op_extsb, alu_rc},
    {31, 982, Form::x, "icbi", op_no_effect, none},
    {31, 983, Form::x, "stfiwx", op_stfiwx, fp_st},
    {31, 1014, Form::x, "dcbz", op_no_effect, none},

    {32, 0, Form::primary, "lwz", op_lwz, ld},
    {33, 0, Form::primary, "lwzu", op_lwzu, ld_u},
    {34, 0, Form::primary, "lbz", op_lbz, ld},
    {35, 0, Form::primary, "lbzu", op_lbzu, ld_u},
    {36, 0, Form::primary, "stw", op_stw, st},
    {37, 0, Form::primary, "stwu", op_stwu, st_u},
    {38, 0, Form::primary, "stb", op_stb, st},
    {39, 0, Form::primary, "stbu", op_stbu, st_u},
    {40, 0, Form::primary, "lhz", op_lhz, ld},
    {41, 0, Form::primary, "lhzu", op_lhzu, ld_u},
    {42, 0, Form::primary, "lha", op_lha, ld},
    {43, 0, Form::primary, "lhau", op_lhau, ld_u},
    {44, 0, Form::primary, "sth", op_sth, st},
    {45, 0, Form::primary, "sthu", op_sthu, st_u},
    {46, 0, Form::primary, "lmw", op_lmw, ld},
    {47, 0, Form::primary, "stmw", op_stmw, st},
    {48, 0, Form::primary, "lfs", op_lfs, fp_ld},
    {49, 0, Form::primary, "lfsu", op_lfsu, fp_ld_u},
    {50, 0, Form::primary, "lfd", op_lfd, fp_ld},
    {51, 0, Form::primary, "lfdu", op_lfdu, fp_ld_u},
    {52, 0, Form::primary, "stfs", op_stfs, fp_st},
    {53, 0, Form::primary, "stfsu", op_stfsu, fp_st_u},
    {54, 0, Form::primary, "stfd", op_stfd, fp_st},
    {55, 0, Form::primary, "stfdu", op_stfdu, fp_st_u},

    {59, 18, Form::x, "fdivs", op_fdivs, fp_class},
    {59, 20, Form::x, "fsubs", op_fsubs, fp_class},
    {59, 21, Form::x, "fadds", op_fadds, fp_class},
    {59, 22, Form::x, "fsqrts", op_fsqrts, fp_class},
    {59, 24, Form::x, "fres", op_fres, fp_class},
    {59, 25, Form::a, "fmuls", op_fmuls, fp_class},
    {59, 28, Form::a, "fmsubs", op_fmsubs, fp_class},
    {59, 29, Form::a, "fmadds", op_fmadds, fp_class},
    {59, 30, Form::a, "fnmsubs", op_fnmsubs, fp_class},
    {59, 31, Form::a, "fnmadds", op_fnmadds, fp_class},

    {63, 0, Form::x, "fcmpu", op_fcmpu, floating | no_pc | sets_fprf},
    {63, 12, Form::x, "frsp", op_frsp, fp_class},
    {63, 14, Form::x, "fctiw", op_fctiw, fp},
    {63, 15, Form::x, "fctiwz", op_fctiwz, fp},
    {63, 18, Form::x, "fdiv", op_fdiv, fp_class},
    {63, 20, Form::x, "fsub", op_fsub, fp_class},
    {63, 21, Form::x, "fadd", op_fadd, fp_class},
    {63, 22, Form::x, "fsqrt", op_fsqrt, fp_class},
    {63, 23, Form::a, "fsel", op_fsel, fp},
    {63, 25, Form::a, "fmul", op_fmul, fp_class},
    {63, 26, Form::x, "frsqrte", op_frsqrte, fp_class},
    {63, 28, Form::a, "fmsub", op_fmsub, fp_class},
    {63, 29, Form::a, "fmadd", op_fmadd, fp_class},
    {63, 30, Form::a, "fnmsub", op_fnmsub, fp_class},
    {63, 31, Form::a, "fnmadd", op_fnmadd, fp_class},
    {63, 32, Form::x, "fcmpo", op_fcmpo, floating | no_pc | sets_fprf},
    {63, 38, Form::x, "mtfsb1", op_mtfsb1, fp},
    {63, 40, Form::x, "fneg", op_fneg, fp},
    {63, 64, Form::x, "mcrfs", op_mcrfs, floating | no_pc},
    {63, 70, Form::x, "mtfsb0", op_mtfsb0, fp},
    {63, 72, Form::x, "fmr", op_fmr, fp},
    {63, 134, Form::x, "mtfsfi", op_mtfsfi, fp},
    {63, 136, Form::x, "fnabs", op_fnabs, fp},
    {63, 264, Form::x, "fabs", op_fabs, fp},
    {63, 583, Form::x, "mffs", op_mffs, fp},
    {63, 711, Form::x, "mtfsf", op_mtfsf, fp},
};

// Not constexpr: reaching them while a table is built at compile time stops the build.
inline void no_row_has_this_name() {}
inline void two_entries_name_one_row() {}

}  // namespace rows_detail

inline constexpr std::span<const Instruction> instruction_rows = rows_detail::rows;
inline constexpr size_t instruction_count = std::size(rows_detail::rows);

// The row's place in the table.
inline size_t row_index(const Instruction& row) { return size_t(&row - instruction_rows.data()); }

// A table keyed by row names (each entry's `name`), as one entry per row: the entry that names
// the row, or null. An entry names every row of its name; a name that no row has, or two
// entries naming one row, stop the build.
template <typename Entry, size_t n>
constexpr std::array<const Entry*, instruction_count> by_row(const Entry (&entries)[n]) {
    std::array<const Entry*, instruction_count> per_row{};
    for (const Entry& entry : entries) {
        bool named = false;
        for (size_t i = 0; i < instruction_count; ++i) {
            if (std::string_view(instruction_rows[i].name) != std::string_view(entry.name)) continue;
            if (per_row[i] != nullptr) rows_detail::two_entries_name_one_row();
            per_row[i] = &entry;
            named = true;
        }
        if (!named) rows_detail::no_row_has_this_name();
    }
    return per_row;
}

}  // namespace ppc
