#include "tests/cpu/harness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "tests/cpu/assembler.h"

namespace ppctest {

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }
double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

Harness::Harness() : machine_(std::make_unique<ppctool::Machine>()) { restart(); }

void Harness::restart() {
    machine_->restart();
    cpu().pc = cpu().next_pc = code_address;
}

void Harness::set(const Regs& regs) {
    for (const Reg& reg : regs) {
        std::string error;
        if (reg.name.starts_with("@"))
            poke32(uint32_t(std::stoul(reg.name.substr(1), nullptr, 16)), uint32_t(reg.value));
        else if (reg.name == "error")
            cpu().error = uint8_t(reg.value);
        else if (!ppctool::set_register(cpu(), reg.name, reg.value, error))
            ADD_FAILURE() << error;
    }
}

uint64_t Harness::get(const std::string& name) {
    if (name.starts_with("@")) return peek32(uint32_t(std::stoul(name.substr(1), nullptr, 16)));
    if (name == "error") return cpu().error;
    uint64_t value = 0;
    std::string error;
    if (!ppctool::get_register(cpu(), name, value, error)) ADD_FAILURE() << error;
    return value;
}

void Harness::expect(const Regs& regs, const std::string& context) {
    for (const Reg& reg : regs) {
        uint64_t value = get(reg.name);
        EXPECT_EQ(value, reg.value) << context << ": " << reg.name << " is 0x" << std::hex << value << ", expected 0x"
                                    << reg.value;
    }
}

void Harness::place(const std::vector<uint32_t>& words, uint32_t address) {
    for (size_t i = 0; i < words.size(); ++i) poke32(address + uint32_t(4 * i), words[i]);
}

void Harness::execute(uint32_t word) {
    place({word});
    cpu().run(1);
}

uint32_t Harness::peek32(uint32_t address) {
    uint32_t value;
    std::memcpy(&value, &bus().ram[address], 4);
    return value;
}

void Harness::poke32(uint32_t address, uint32_t value) { std::memcpy(&bus().ram[address], &value, 4); }

void run_cases(Harness& harness, const std::vector<Case>& cases) {
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(c.text);
    std::vector<uint32_t> words = encode_all(texts);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        harness.restart();
        harness.set(c.in);
        harness.execute(words[i]);
        std::string context = "row " + std::to_string(i) + " (" + c.text + ")";
        harness.expect(c.out, context);
        bool error_expected = false;
        for (const Reg& reg : c.out) error_expected |= reg.name == "error";
        if (!error_expected) {
            EXPECT_EQ(harness.cpu().error, 0) << context << ": " << harness.cpu().error_text;
        }
    }
}

}  // namespace ppctest
