// ADDQ, SUBQ, CMP, CMPA, CMPM and CMPI. The quick value comes from opcode_constant, which the end
// of the previous instruction derived from this opcode; it and CMPI's immediate wait in
// alu_input, the high word of a long memory operand in alu_extra.
#include "m68000/descriptions/alu_forms.h"

namespace m68kgen {
namespace {

constexpr ea compare_sources[] = {ea::dreg,   ea::areg, ea::ind,  ea::postinc, ea::predec,  ea::adisp,
                                  ea::aindex, ea::absw, ea::absl, ea::pcdisp,  ea::pcindex, ea::imm};

const immediate_latch immediate{"alu_input", ""};

const std::string take_quick = "alu_input = u32(i32(i16(opcode_constant)));\n";

// ADDQ and SUBQ. To Dn: the byte and word forms sample before the final prefetch, the long form
// does its high half after it (2 + 2 idle cycles). To An: all 32 bits whatever the size, flags
// only in alu_flags, timed as the long form to Dn. To memory: a read-modify-write.
sequence quick(alu_kind kind, alu_kind address_kind, ea mode, op_size size) {
    if (mode == ea::dreg || mode == ea::areg) {
        const bool address = mode == ea::areg;
        const std::string reg = address ? "address_register(opcode)" : "data_register(opcode)";
        const alu_kind k = address ? address_kind : kind;
        if (!address && size != op_size::l)
            return sample_first_end(take_quick +
                                    alu_step(k, bits(size), "u16(" + reg + ")", "u16(alu_input)", half::whole) +
                                    write_register(size, reg, "alu_result"));
        return prefetch_first_end(take_quick + alu_step(k, 16, "u16(" + reg + ")", "u16(alu_input)", half::low) +
                                      write_register(op_size::w, reg, "alu_result"),
                                  alu_step(k, 16, "u16(" + reg + " >> 16)", "u16(alu_input >> 16)", half::high),
                                  write_register_high(reg, "alu_result"), 4);
    }
    const int width = bits(size);
    const rmw_alu alu = [kind, width](const std::string& d, half h) {
        if (h == half::high) return alu_step(kind, width, d, "u16(alu_input >> 16)", h);
        return take_quick + alu_step(kind, width, d, "u16(alu_input)", h);
    };
    return {effective_address(mode, size), read_modify_write(mode, size, alu, "alu_extra")};
}

// The comparison of register reg with a source whose words are low and high: one step for a
// byte or word, two for a long, merged into sr once. A word source of CMPA is sign-extended.
std::string comparison(const std::string& reg, op_size size, const std::string& low, const std::string& high) {
    if (size != op_size::l) return alu_step(alu_kind::compare, bits(size), "u16(" + reg + ")", low, half::whole);
    return alu_step(alu_kind::compare, 16, "u16(" + reg + ")", low, half::low) +
           alu_step(alu_kind::compare, 16, "u16(" + reg + " >> 16)", high, half::high);
}

// CMP.B and CMP.W sample before the final prefetch; CMP.L and CMPA compare before it and sample
// after it, with 2 idle cycles at the end.
sequence compare(ea mode, op_size size, bool address) {
    const operand_words source = source_operand(mode, size, immediate, "alu_extra");
    if (address) {
        const std::string sign = "u16(" + source.low + " & 0x8000 ? 0xffff : 0)";
        const std::string work = comparison("address_register(opcode >> 9)", op_size::l, source.low,
                                            size == op_size::w ? sign : source.high);
        return {source.steps, prefetch_first_end(work, "", "", 2)};
    }
    const std::string work = comparison("data_register(opcode >> 9)", size, source.low, source.high);
    if (size != op_size::l) return {source.steps, sample_first_end(work)};
    return {source.steps, prefetch_first_end(work, "", "", 2)};
}

// CMPM (Ay)+,(Ax)+: Ay steps before each of its reads, Ax is read after it and steps after its
// last read, so one register used for both is read at successive addresses. The source waits in
// alu_input, a long destination's high word in alu_extra. The sample comes before the prefetch.
sequence compare_memory(op_size size) {
    const std::string ay = "address_register(opcode)";
    const std::string ax = "address_register(opcode >> 9)";
    const std::string finish = "next_opcode = ir;\nsample_interrupt();\n" + ax +
                               " += " + register_step(size, "opcode >> 9") + ";\nnext_address = pc + 2;\n";
    const sequence prefetch =
        read_word(space::program, "pc", {.then = "irc = data_in = bus_result;\nend_instruction();"});
    if (size != op_size::l) {
        const bool byte = size == op_size::b;
        auto read = [byte](std::string address, access_options options) {
            return byte ? read_byte(space::data, std::move(address), std::move(options))
                        : read_word(space::data, std::move(address), std::move(options));
        };
        return {code("pc = next_address;\ntemp_address = " + ay + ";\n" + ay + " += " + register_step(size) + ";"),
                read("temp_address", {.then = "alu_input = bus_result;"}),
                code("ir = irc;\ntemp_address = " + ax + ";"),
                read("temp_address", {}),
                code(finish + alu_step(alu_kind::compare, bits(size), "bus_result", "u16(alu_input)", half::whole)),
                prefetch};
    }
    return {code("pc = next_address;\ntemp_address = " + ay + ";\n" + ay + " += 2;"),
            read_word(space::data, "temp_address", {.then = "alu_input = u32(bus_result) << 16;"}),
            code(ay + " += 2;"),
            read_word(space::data, "temp_address + 2", {.then = "alu_input |= bus_result;"}),
            code("ir = irc;\ntemp_address = " + ax + ";"),
            read_word(space::data, "temp_address", {.then = "alu_extra = bus_result;"}),
            read_word(space::data, "temp_address + 2", {}),
            code(finish + alu_step(alu_kind::compare, 16, "bus_result", "u16(alu_input)", half::low) +
                 alu_step(alu_kind::compare, 16, "alu_extra", "u16(alu_input >> 16)", half::high)),
            prefetch};
}

// CMPI: the immediate first, then the destination's extension words and operand. To Dn a long
// compares before its final prefetch and samples after it (2 idle cycles); every other form
// samples before it.
sequence compare_immediate(ea mode, op_size size) {
    const sequence fetch = immediate_fetch(size, immediate, "data_in");
    const std::string low = "u16(alu_input)";
    const std::string high = "u16(alu_input >> 16)";
    if (mode == ea::dreg) {
        const std::string dn = "data_register(opcode)";
        if (size != op_size::l) return {fetch, sample_first_end(comparison(dn, size, low, high))};
        return {fetch, prefetch_first_end(comparison(dn, size, low, high), "", "", 2)};
    }
    const operand_words destination = operand_reads(mode, size, "alu_extra");
    std::string work;
    if (size != op_size::l)
        work = alu_step(alu_kind::compare, bits(size), destination.low, low, half::whole);
    else
        work = alu_step(alu_kind::compare, 16, destination.low, low, half::low) +
               alu_step(alu_kind::compare, 16, destination.high, high, half::high);
    return {fetch, effective_address(mode, size), destination.steps, sample_first_end(work)};
}

}  // namespace

void describe_quick_compare(family& f) {
    f.preamble(alu_preamble);
    for (const op_size size : all_sizes) {
        const std::string size_token = std::string("_") + token(size) + "_";
        for (const ea mode : data_alterable_modes)
            f.state("cmpi" + size_token + "imm_" + token(mode), compare_immediate(mode, size));
        for (const ea mode :
             {ea::dreg, ea::areg, ea::ind, ea::postinc, ea::predec, ea::adisp, ea::aindex, ea::absw, ea::absl}) {
            if (mode == ea::areg && size == op_size::b) continue;
            f.state("addq" + size_token + "quick_" + token(mode),
                    quick(alu_kind::add, alu_kind::address_add, mode, size));
            f.state("subq" + size_token + "quick_" + token(mode),
                    quick(alu_kind::sub, alu_kind::address_sub, mode, size));
        }
        for (const ea mode : compare_sources) {
            if (mode == ea::areg && size == op_size::b) continue;
            f.state("cmp" + size_token + token(mode) + "_dreg", compare(mode, size, false));
            if (size != op_size::b) f.state("cmpa" + size_token + token(mode) + "_areg", compare(mode, size, true));
        }
        f.state("cmpm" + size_token + "postinc_postinc", compare_memory(size));
    }
}

}  // namespace m68kgen
