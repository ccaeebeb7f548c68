// Small programs assembled from the sources beside this file, run from reset.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/support/files.h"

namespace m68ktest {
namespace {

void load(machine& m, const char* fixture) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(qz3test::read_file(qz3test::fixture_path(fixture), image, error)) << error;
    for (size_t i = 0; i < image.size(); ++i) m.bus.byte(uint32_t(i)) = image[i];
}

void run_for(machine& m, int slices, int32_t length = 256) {
    for (int i = 0; i < slices; ++i) {
        m.cpu.cycles_requested = length;
        m.cpu.cycles = length;
        m.cpu.run();
        m.bus.slice_start += uint64_t(length);
    }
}

std::vector<uint16_t> writes_to(const machine& m, uint32_t address) {
    std::vector<uint16_t> data;
    for (const bus_access& a : m.bus.log)
        if (a.write && a.address == address) data.push_back(a.data);
    return data;
}

TEST(Programs, stop_waits_for_each_interrupt_and_rte_returns_to_it) {
    const struct {
        const char* fixture;
        uint16_t loop_sr;  // the main loop's status word: what STOP loaded
        uint32_t usp;
    } rows[] = {
        {"m68000_stop_loop.bin", 0x2000, 0},
        // STOP #0 leaves S clear: the processor still waits, and every interrupt still runs on
        // the supervisor stack.
        {"m68000_stop_user_loop.bin", 0x0000, 0x6000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        machine m;
        load(m, row.fixture);
        int acknowledged = 0;
        // Like the sound chip, the line drops when its interrupt is taken.
        m.cpu.acknowledge_hook = [&](int32_t line, uint32_t) {
            ++acknowledged;
            m.cpu.set_input_line(line, 0);
        };
        run_for(m, 4);
        EXPECT_EQ(m.cpu.state, 766);  // stopped
        for (int i = 0; i < 5; ++i) {
            m.cpu.set_input_line(1, 1);
            run_for(m, 4);
            EXPECT_EQ(m.cpu.state, 766);
        }
        EXPECT_EQ(acknowledged, 5);
        EXPECT_EQ(writes_to(m, 0x3002), std::vector<uint16_t>(5, 0x2100));  // under the level's mask
        EXPECT_EQ(writes_to(m, 0x3000), std::vector<uint16_t>(5, row.loop_sr));
        // Each pass through the loop leaves its TRAP frame on the stack.
        EXPECT_EQ(m.cpu.regs[16], 0x8000u - 5 * 6);
        EXPECT_EQ(m.cpu.regs[15], row.usp);
        EXPECT_EQ(m.cpu.not_built_state, 0);
    }
}

TEST(Programs, trap_chk_and_trapv_handlers_return_where_they_were_called) {
    machine m;
    load(m, "m68000_traps.bin");
    run_for(m, 8);
    EXPECT_EQ(m.cpu.not_built_state, 0);
    EXPECT_EQ(m.cpu.state, 766);
    EXPECT_EQ(m.bus.word(0x3000), 0x2700);
    EXPECT_EQ(m.bus.word(0x3002), 0x2715);
    EXPECT_EQ(m.bus.word(0x3004), 0x2704);  // Z: D0 is 0
    EXPECT_EQ(m.bus.word(0x3006), 0x2706);
    EXPECT_EQ(m.cpu.regs[16], 0x8000u);
    EXPECT_EQ(m.cpu.sr, 0x2700);
}

}  // namespace
}  // namespace m68ktest
