// Whole programs assembled through the fixture pipeline: control flow, exceptions and
// interrupts, run until they reach their closing branch to themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/cpu/harness.h"
#include "tests/support/files.h"

namespace ppctest {
namespace {

constexpr uint32_t branch_to_self = 0x48000000;

TEST(Programs, control_flow) {
    Harness harness;
    std::string error;
    ASSERT_TRUE(harness.machine().load_file(0x1000, qz3test::fixture_path("ppc_control_flow.bin").string(), error))
        << error;
    ppc::Cpu& cpu = harness.cpu();
    cpu.run(200000);
    ASSERT_EQ(cpu.error, 0) << cpu.error_text;
    EXPECT_EQ(harness.peek32(cpu.next_pc), branch_to_self) << "did not reach the end";
    EXPECT_EQ(harness.peek32(0x7000), 610u);
    EXPECT_EQ(harness.peek32(0x7004), 5050u);
    EXPECT_EQ(harness.peek32(0x7008), 1111u);
    EXPECT_EQ(harness.peek32(0x700C), 111u);
    std::vector<uint8_t> text = harness.machine().dump(0x7010, 11);
    EXPECT_EQ(std::string(text.begin(), text.end()), "hello world");
    EXPECT_EQ(cpu.gpr[1], 0x100000u);  // every frame popped
    EXPECT_EQ(cpu.total_cycles, 200000u);
}

// RAM and ROM, plus a device: a 32-bit store to 0xF0000000 drives the external interrupt line.
class DeviceBus : public ppctool::FlatBus {
public:
    ppc::Cpu* cpu = nullptr;
    void write32(uint32_t address, uint32_t value) override {
        if (address == 0xF0000000)
            cpu->set_external_interrupt(value != 0);
        else
            FlatBus::write32(address, value);
    }
};

TEST(Programs, exceptions_and_interrupts) {
    DeviceBus bus;
    ppc::Cpu cpu;
    bus.cpu = &cpu;
    cpu.attach(&bus, bus.ram.data(), bus.rom.data());
    cpu.set_clocks(0x71202, 2, 66000000, 0xF0000000);
    cpu.reset();
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(qz3test::load_words(qz3test::fixture_path("ppc_exceptions.bin"), words, error)) << error;
    std::memcpy(bus.ram.data(), words.data(), words.size() * 4);
    cpu.pc = cpu.next_pc = 0x1000;
    cpu.msr = 0;  // vectors in low memory, interrupts off

    cpu.run(20000);
    ASSERT_EQ(cpu.error, 0) << cpu.error_text;
    uint32_t at_end;
    std::memcpy(&at_end, &bus.ram[cpu.next_pc], 4);
    EXPECT_EQ(at_end, branch_to_self) << "did not reach the end";
    EXPECT_EQ(cpu.gpr[20], 2u);     // system calls
    EXPECT_EQ(cpu.gpr[24], 0x42u);  // seen by the handler
    EXPECT_EQ(cpu.gpr[21], 2u);     // traps, each resumed after itself
    EXPECT_EQ(cpu.gpr[22], 3u);     // decrementer interrupts
    EXPECT_EQ(cpu.gpr[23], 1u);     // one external interrupt, taken inside the store
    EXPECT_EQ(cpu.gpr[25], 1u);     // and the program went on after it
    EXPECT_EQ(cpu.gpr[26], 0u);
    EXPECT_EQ(cpu.pending, 0u);
}

}  // namespace
}  // namespace ppctest
