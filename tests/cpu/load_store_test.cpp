// Loads and stores: the fast paths to RAM against the bus, byte order, update forms, string,
// multiple and byte-reversed moves, the reservation, the store watch and the reports of writes
// into compiled code.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "cpu/ppc_memory.h"
#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"
#include "tests/cpu/single_nan_patterns.h"

namespace ppctest {
namespace {

using Access = ppctool::FlatBus::Access;

class LoadStore : public ::testing::Test {
protected:
    Harness harness;

    // Runs one instruction with the bus log on and returns what reached the bus.
    std::vector<Access> bus_accesses(const std::string& text, const Regs& in) {
        uint32_t word = encode(text);
        harness.restart();
        harness.set(in);
        harness.bus().log.clear();
        harness.bus().logging = true;
        harness.execute(word);
        harness.bus().logging = false;
        return harness.bus().log;
    }

    void write_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
        std::string error;
        ASSERT_TRUE(harness.machine().load(address, bytes, error)) << error;
    }

    std::vector<uint8_t> read_bytes(uint32_t address, uint32_t length) {
        return harness.machine().dump(address, length);
    }
};

TEST_F(LoadStore, aligned_ram_accesses_take_the_fast_path_and_the_rest_the_bus) {
    struct Row {
        std::string text;
        uint32_t address;         // in r4
        std::vector<Access> bus;  // what the bus must see
    };
    const Row rows[] = {
        {"lwz r3,0(r4)", 0x7FFFFC, {}},
        {"lwz r3,0(r4)", 0x7FFFFE, {{'r', 32, 0x7FFFFE, 0xFFFF}}},
        {"lwz r3,0(r4)", 0x2001, {{'r', 32, 0x2001, 0}}},
        {"lwz r3,0(r4)", 0xFFF00000, {{'r', 32, 0xFFF00000, 0}}},
        {"lhz r3,0(r4)", 0x7FFFFE, {}},
        {"lhz r3,0(r4)", 0x2001, {{'r', 16, 0x2001, 0}}},
        {"lbz r3,0(r4)", 0x7FFFFF, {}},
        {"lbz r3,0(r4)", 0x800000, {{'r', 8, 0x800000, 0xFF}}},
        {"lfd f1,0(r4)", 0x7FFFF4, {}},
        {"lfd f1,0(r4)", 0x7FFFF8, {{'r', 64, 0x7FFFF8, 0}}},
        {"lfd f1,0(r4)", 0x2004, {}},
        {"lfd f1,0(r4)", 0x2002, {{'r', 64, 0x2002, 0}}},
        {"stw r3,0(r4)", 0x2000, {}},
        {"stw r3,0(r4)", 0x2002, {{'w', 32, 0x2002, 0}}},
        {"sth r3,0(r4)", 0x2003, {{'w', 16, 0x2003, 0}}},
        {"stb r3,0(r4)", 0xF0000000, {{'w', 8, 0xF0000000, 0}}},
        {"stfd f1,0(r4)", 0x7FFFF8, {{'w', 64, 0x7FFFF8, 0}}},
        {"lmw r30,0(r4)", 0x2002, {{'r', 32, 0x2002, 0}, {'r', 32, 0x2006, 0}}},
    };
    for (const Row& row : rows) {
        std::vector<Access> seen = bus_accesses(row.text, {{"r4", row.address}});
        EXPECT_EQ(seen, row.bus) << row.text << " at " << std::hex << row.address;
    }
}

TEST_F(LoadStore, ram_holds_host_order_words) {
    harness.restart();
    ppc::Cpu& cpu = harness.cpu();
    // A byte at guest A lives at host A XOR 3, a half at A XOR 2.
    cpu.store8(0x1001, 0x12);
    EXPECT_EQ(harness.bus().ram[0x1002], 0x12);
    uint16_t half = 0xBEEF;
    std::memcpy(&harness.bus().ram[0x1000], &half, 2);
    EXPECT_EQ(cpu.load16(0x1002), 0xBEEF);

    run_cases(harness,
              {
                  {"stw r3,0(r4)", {{"r3", 0x12345678}, {"r4", 0x2000}}, {{"@2000", 0x12345678}}},
                  {"lbz r3,1(r4)", {{"r4", 0x2000}, {"@2000", 0x12345678}}, {{"r3", 0x34}}},
                  {"lhz r3,2(r4)", {{"r4", 0x2000}, {"@2000", 0x12345678}}, {{"r3", 0x5678}}},
                  {"sth r3,2(r4)", {{"r3", 0xABCD}, {"r4", 0x2000}, {"@2000", 0x12345678}}, {{"@2000", 0x1234ABCD}}},
                  {"stb r3,0(r4)", {{"r3", 0xAB}, {"r4", 0x2000}, {"@2000", 0x12345678}}, {{"@2000", 0xAB345678}}},
                  {"lha r3,0(r4)", {{"r4", 0x2000}, {"@2000", 0x80017FFF}}, {{"r3", 0xFFFF8001}}},
                  {"lha r3,2(r4)", {{"r4", 0x2000}, {"@2000", 0x80017FFF}}, {{"r3", 0x7FFF}}},
                  {"lwz r3,-4(r4)", {{"r4", 0x2004}, {"@2000", 0x11223344}}, {{"r3", 0x11223344}}},
                  {"lwz r3,0x2000(0)", {{"r0", 0x100}, {"@2000", 0x11223344}}, {{"r3", 0x11223344}}},
              });
}

TEST_F(LoadStore, update_and_indexed_forms) {
    const Regs memory = {{"@2000", 0x11111111}, {"@2008", 0x22222222}, {"@200C", 0x80FF3344}};
    auto with = [&](Regs regs) {
        regs.insert(regs.end(), memory.begin(), memory.end());
        return regs;
    };
    run_cases(
        harness,
        {
            {"lwzu r3,8(r4)", with({{"r4", 0x2000}}), {{"r3", 0x22222222}, {"r4", 0x2008}}},
            {"lwzx r3,r4,r5", with({{"r4", 0x2000}, {"r5", 8}}), {{"r3", 0x22222222}, {"r4", 0x2000}}},
            {"lwzx r3,0,r5", with({{"r0", 4}, {"r5", 0x2008}}), {{"r3", 0x22222222}}},
            {"lwzux r3,r4,r5", with({{"r4", 0x2000}, {"r5", 8}}), {{"r3", 0x22222222}, {"r4", 0x2008}}},
            {"lbzu r3,1(r4)", with({{"r4", 0x200B}}), {{"r3", 0x80}, {"r4", 0x200C}}},
            {"lbzux r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xD}}), {{"r3", 0xFF}, {"r4", 0x200D}}},
            {"lhzu r3,12(r4)", with({{"r4", 0x2000}}), {{"r3", 0x80FF}, {"r4", 0x200C}}},
            {"lhzux r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xE}}), {{"r3", 0x3344}, {"r4", 0x200E}}},
            {"lhau r3,12(r4)", with({{"r4", 0x2000}}), {{"r3", 0xFFFF80FF}, {"r4", 0x200C}}},
            {"lhax r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xC}}), {{"r3", 0xFFFF80FF}}},
            {"lhaux r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xC}}), {{"r3", 0xFFFF80FF}, {"r4", 0x200C}}},
            {"lbzx r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xF}}), {{"r3", 0x44}}},
            {"lhzx r3,r4,r5", with({{"r4", 0x2000}, {"r5", 0xC}}), {{"r3", 0x80FF}}},
            {"stwu r3,-8(r4)", {{"r3", 7}, {"r4", 0x2008}}, {{"@2000", 7}, {"r4", 0x2000}}},
            // The value is read before the update writes rA.
            {"stwu r4,4(r4)", {{"r4", 0x2000}}, {{"@2004", 0x2000}, {"r4", 0x2004}}},
            {"stwx r3,r4,r5", {{"r3", 9}, {"r4", 0x2000}, {"r5", 4}}, {{"@2004", 9}, {"r4", 0x2000}}},
            {"stwux r3,r4,r5", {{"r3", 9}, {"r4", 0x2000}, {"r5", 4}}, {{"@2004", 9}, {"r4", 0x2004}}},
            {"stbu r3,3(r4)", {{"r3", 0x1AB}, {"r4", 0x2000}, {"@2000", 0}}, {{"@2000", 0xAB}, {"r4", 0x2003}}},
            {"stbx r3,r4,r5", {{"r3", 0xCD}, {"r4", 0x2000}, {"r5", 1}, {"@2000", 0}}, {{"@2000", 0x00CD0000}}},
            {"stbux r3,r4,r5",
             {{"r3", 0xCD}, {"r4", 0x2000}, {"r5", 1}, {"@2000", 0}},
             {{"@2000", 0x00CD0000}, {"r4", 0x2001}}},
            {"sthu r3,2(r4)", {{"r3", 0x12345}, {"r4", 0x2000}, {"@2000", 0}}, {{"@2000", 0x2345}, {"r4", 0x2002}}},
            {"sthx r3,r4,r5", {{"r3", 0xBEEF}, {"r4", 0x2000}, {"r5", 0}, {"@2000", 0}}, {{"@2000", 0xBEEF0000}}},
            {"sthux r3,r4,r5",
             {{"r3", 0xBEEF}, {"r4", 0x2000}, {"r5", 2}, {"@2000", 0}},
             {{"@2000", 0xBEEF}, {"r4", 0x2002}}},
        });
}

TEST_F(LoadStore, byte_reversed_forms) {
    run_cases(harness,
              {
                  {"lhbrx r3,r4,r5", {{"r4", 0x2000}, {"r5", 0}, {"@2000", 0x12345678}}, {{"r3", 0x3412}}},
                  {"lwbrx r3,r4,r5", {{"r4", 0x2000}, {"r5", 0}, {"@2000", 0x12345678}}, {{"r3", 0x78563412}}},
                  {"sthbrx r3,r4,r5", {{"r3", 0x1234}, {"r4", 0x2000}, {"r5", 2}, {"@2000", 0}}, {{"@2000", 0x3412}}},
                  {"stwbrx r3,r4,r5", {{"r3", 0x12345678}, {"r4", 0x2000}, {"r5", 0}}, {{"@2000", 0x78563412}}},
              });
}

TEST_F(LoadStore, multiple_word_moves) {
    run_cases(harness, {
                           {"lmw r29,0(r4)",
                            {{"r4", 0x2000}, {"r28", 5}, {"@2000", 1}, {"@2004", 2}, {"@2008", 3}},
                            {{"r28", 5}, {"r29", 1}, {"r30", 2}, {"r31", 3}}},
                           {"stmw r30,4(r4)",
                            {{"r4", 0x2000}, {"r30", 0xA}, {"r31", 0xB}, {"@2000", 0}, {"@200C", 0}},
                            {{"@2000", 0}, {"@2004", 0xA}, {"@2008", 0xB}, {"@200C", 0}}},
                       });
}

TEST_F(LoadStore, string_moves_wrap_registers_and_fill_from_the_top) {
    const Regs bytes = {{"@2000", 0x01020304}, {"@2004", 0x05060708}, {"@2008", 0x090A0B0C}};
    auto with = [&](Regs regs) {
        regs.insert(regs.end(), bytes.begin(), bytes.end());
        return regs;
    };
    run_cases(
        harness,
        {
            {"lswi r5,r4,7",
             with({{"r4", 0x2000}, {"r6", 0xFFFFFFFF}, {"r7", 0x77}}),
             {{"r5", 0x01020304}, {"r6", 0x05060700}, {"r7", 0x77}}},
            {"lswi r31,r4,8", with({{"r4", 0x2000}}), {{"r31", 0x01020304}, {"r0", 0x05060708}}},
            // NB 0 moves 32 bytes: r3 to r10.
            {"lswi r3,r20,32",
             with({{"r20", 0x2000}, {"r11", 0x11}}),
             {{"r3", 0x01020304}, {"r4", 0x05060708}, {"r5", 0x090A0B0C}, {"r6", 0}, {"r10", 0}, {"r11", 0x11}}},
            {"lswx r5,r4,r7", with({{"r4", 0x2000}, {"r7", 1}, {"xer", 5}}), {{"r5", 0x02030405}, {"r6", 0x06000000}}},
            // A byte count of 0 moves nothing.
            {"lswx r5,r4,r7", with({{"r4", 0x2000}, {"r5", 0x55}, {"r7", 0}, {"xer", 0xE0000000}}), {{"r5", 0x55}}},
            {"stswi r5,r4,6",
             {{"r4", 0x2000}, {"r5", 0xAABBCCDD}, {"r6", 0x11223344}, {"@2004", 0x99999999}},
             {{"@2000", 0xAABBCCDD}, {"@2004", 0x11229999}}},
            {"stswx r5,r4,r7",
             {{"r4", 0x2000}, {"r7", 2}, {"r5", 0xAABBCCDD}, {"xer", 3}, {"@2000", 0}, {"@2004", 0}},
             {{"@2000", 0x0000AABB}, {"@2004", 0xCC000000}}},
        });
}

TEST_F(LoadStore, floating_point_moves) {
    run_cases(
        harness,
        {
            {"lfs f1,0(r4)", {{"r4", 0x2000}, {"@2000", 0x3FC00000}}, {{"f1", bits(1.5)}}},
            {"lfsu f1,4(r4)", {{"r4", 0x1FFC}, {"@2000", 0xC0000000}}, {{"f1", bits(-2.0)}, {"r4", 0x2000}}},
            {"lfsx f1,r4,r5", {{"r4", 0x2000}, {"r5", 0}, {"@2000", 0x3FC00000}}, {{"f1", bits(1.5)}}},
            {"lfsux f1,r4,r5",
             {{"r4", 0x1000}, {"r5", 0x1000}, {"@2000", 0x3FC00000}},
             {{"f1", bits(1.5)}, {"r4", 0x2000}}},
            {"stfs f1,0(r4)", {{"r4", 0x2000}, {"f1", bits(1.1)}}, {{"@2000", 0x3F8CCCCD}}},
            {"stfsu f1,4(r4)", {{"r4", 0x1FFC}, {"f1", bits(1.5)}}, {{"@2000", 0x3FC00000}, {"r4", 0x2000}}},
            {"stfsx f1,r4,r5", {{"r4", 0x2000}, {"r5", 4}, {"f1", bits(1.5)}}, {{"@2004", 0x3FC00000}}},
            {"stfsux f1,r4,r5",
             {{"r4", 0x2000}, {"r5", 4}, {"f1", bits(1.5)}},
             {{"@2004", 0x3FC00000}, {"r4", 0x2004}}},
            {"lfd f1,0(r4)",
             {{"r4", 0x2000}, {"@2000", 0x40091EB8}, {"@2004", 0x51EB851F}},
             {{"f1", 0x40091EB851EB851F}}},
            {"lfdu f1,8(r4)", {{"r4", 0x1FF8}, {"@2000", 1}, {"@2004", 2}}, {{"f1", 0x100000002}, {"r4", 0x2000}}},
            {"lfdx f1,r4,r5", {{"r4", 0x2000}, {"r5", 0}, {"@2000", 1}, {"@2004", 2}}, {{"f1", 0x100000002}}},
            {"lfdux f1,r4,r5",
             {{"r4", 0x1000}, {"r5", 0x1000}, {"@2000", 1}, {"@2004", 2}},
             {{"f1", 0x100000002}, {"r4", 0x2000}}},
            {"stfd f1,0(r4)",
             {{"r4", 0x2000}, {"f1", 0x123456789ABCDEF0}},
             {{"@2000", 0x12345678}, {"@2004", 0x9ABCDEF0}}},
            {"stfdu f1,8(r4)", {{"r4", 0x1FF8}, {"f1", 0x1122334455667788}}, {{"@2000", 0x11223344}, {"r4", 0x2000}}},
            {"stfdx f1,r4,r5", {{"r4", 0x2000}, {"r5", 8}, {"f1", 0x1122334455667788}}, {{"@200C", 0x55667788}}},
            {"stfdux f1,r4,r5",
             {{"r4", 0x2000}, {"r5", 8}, {"f1", 0x1122334455667788}},
             {{"@2008", 0x11223344}, {"r4", 0x2008}}},
            {"stfiwx f1,r4,r5", {{"r4", 0x2000}, {"r5", 0}, {"f1", 0x123456789ABCDEF0}}, {{"@2000", 0x9ABCDEF0}}},
        });
}

// lfs widens a single's bits as they are, NaNs included, and stfs narrows them back, so a
// four-byte copy through a floating register keeps every pattern.
TEST_F(LoadStore, singles_keep_their_bits_through_lfs_and_stfs) {
    std::vector<Case> cases;
    for (const SinglePattern& p : single_patterns) {
        cases.push_back({"lfs f1,0(r4)", {{"r4", 0x2000}, {"@2000", p.single}}, {{"f1", p.widened}}});
        cases.push_back({"stfs f1,4(r4)", {{"r4", 0x2000}, {"f1", p.widened}}, {{"@2004", p.single}}});
        cases.push_back({"stfsx f1,r4,r5", {{"r4", 0x2000}, {"r5", 8}, {"f1", p.widened}}, {{"@2008", p.single}}});
    }
    run_cases(harness, cases);
}

TEST_F(LoadStore, reservation_is_not_tied_to_its_address) {
    run_cases(harness, {
                           {"lwarx r3,0,r4", {{"r4", 0x2000}, {"@2000", 0x55}}, {{"r3", 0x55}}},
                           {"stwcx. r5,0,r6", {{"r5", 1}, {"r6", 0x3000}, {"@3000", 0}}, {{"@3000", 0}, {"cr0", 0}}},
                           {"stwcx. r5,0,r6",
                            {{"r5", 1}, {"r6", 0x3000}, {"@3000", 0}, {"xer", 0x80000000}},
                            {{"@3000", 0}, {"cr0", 1}}},
                       });
    harness.restart();
    harness.set({{"r4", 0x2000}, {"r5", 0xAB}, {"r6", 0x3000}, {"@3000", 0}});
    harness.place({encode("lwarx r3,0,r4"), encode("stwcx. r5,0,r6"), encode("stwcx. r5,0,r4")});
    harness.cpu().run(1);
    EXPECT_EQ(harness.cpu().reserve, 1u);
    EXPECT_EQ(harness.cpu().reserve_address, 0x2000u);
    harness.cpu().run(1);  // another address: stores and succeeds
    EXPECT_EQ(harness.peek32(0x3000), 0xABu);
    EXPECT_EQ(harness.cpu().cr[0], 2);
    EXPECT_EQ(harness.cpu().reserve, 0u);
    EXPECT_EQ(harness.cpu().reserve_address, 0u);
    harness.poke32(0x2000, 0x55);
    harness.cpu().run(1);  // the reservation is gone: nothing stored
    EXPECT_EQ(harness.peek32(0x2000), 0x55u);
    EXPECT_EQ(harness.cpu().cr[0], 0);
}

TEST_F(LoadStore, cache_instructions_change_nothing) {
    for (const char* text :
         {"dcbz 0,r4", "dcbz r4,r5", "dcbf 0,r4", "dcbi 0,r4", "dcbst 0,r4", "dcbt 0,r4", "dcbtst 0,r4", "dcba 0,r4",
          "icbi 0,r4", "sync", "eieio", "isync", "tlbie r4", "tlbia", "tlbsync"}) {
        harness.restart();
        harness.set({{"r4", 0x2000}, {"r5", 0x20}, {"@2000", 0x12345678}, {"@2020", 0x12345678}});
        ppc::Cpu before = harness.cpu();
        harness.execute(encode(text));
        EXPECT_EQ(harness.peek32(0x2000), 0x12345678u) << text;
        EXPECT_EQ(harness.peek32(0x2020), 0x12345678u) << text;
        EXPECT_EQ(std::memcmp(before.gpr, harness.cpu().gpr, sizeof before.gpr), 0) << text;
        EXPECT_EQ(harness.cpu().error, 0) << text;
    }
}

TEST_F(LoadStore, store_watch_reports_stores_to_its_word) {
    struct Row {
        std::string text;
        Regs in;
        std::string report;
    };
    const std::vector<Row> rows = {
        {"stb r3,1(r4)", {{"r3", 0x1234}}, "store8 00002001 = 34 at PC 00001000 (LR 00000ABC)\n"},
        {"sth r3,2(r4)", {{"r3", 0x12345}}, "store16 00002002 = 2345 at PC 00001000 (LR 00000ABC)\n"},
        {"stw r3,0(r4)", {{"r3", 0xDEADBEEF}}, "store32 00002000 = DEADBEEF at PC 00001000 (LR 00000ABC)\n"},
        {"stw r3,4(r4)", {{"r3", 1}}, ""},
        {"stwbrx r3,0,r4", {{"r3", 0x11223344}}, "store32 00002000 = 44332211 at PC 00001000 (LR 00000ABC)\n"},
        {"stmw r30,-4(r4)", {{"r30", 1}, {"r31", 2}}, "store32 00002000 = 2 at PC 00001000 (LR 00000ABC)\n"},
        {"stswi r3,r4,2",
         {{"r3", 0xAABB0000}},
         "store8 00002000 = AA at PC 00001000 (LR 00000ABC)\nstore8 00002001 = BB at PC 00001000 (LR 00000ABC)\n"},
        {"stfs f1,0(r4)", {{"f1", bits(1.5)}}, "store32 00002000 = 3FC00000 at PC 00001000 (LR 00000ABC)\n"},
        {"stfiwx f1,0,r4", {{"f1", 7}}, "store32 00002000 = 7 at PC 00001000 (LR 00000ABC)\n"},
        {"stfd f1,0(r4)", {{"f1", 7}}, ""},   // 64-bit stores are not watched
        {"stwcx. r3,0,r4", {{"r3", 5}}, ""},  // no reservation: no store
        {"sth r3,3(r4)",
         {{"r3", 0xABCD}},
         "store16 00002003 = ABCD at PC 00001000 (LR 00000ABC)\n"},  // through the bus
    };
    for (const Row& row : rows) {
        uint32_t word = encode(row.text);
        harness.restart();
        harness.cpu().store_watch = 0x2000;
        harness.set({{"r4", 0x2000}, {"lr", 0xABC}});
        harness.set(row.in);
        ::testing::internal::CaptureStderr();
        harness.execute(word);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.report) << row.text;
    }
}

// A dudodiiler that says words 0x2000-0x2007 hold compiled code, and records what it hears.
class RecordingDudodiiler : public ppc::Dudodiiler {
public:
    RecordingDudodiiler() {
        flags.assign(0x3000 / 4, 0);
        flags[0x2000 / 4] = 1;
        flags[0x2004 / 4] = 1;
        compiled_range = 0x3000;
        compiled_flags = flags.data();
    }
    bool enter(ppc::Cpu&) override { return false; }
    void note_write(uint32_t address) override { writes.push_back(address); }
    void revalidate() override {}

    std::vector<uint8_t> flags;
    std::vector<uint32_t> writes;
};

TEST_F(LoadStore, fast_stores_into_compiled_words_are_reported) {
    struct Row {
        std::string text;
        uint32_t address;  // in r4
        std::vector<uint32_t> reported;
    };
    const Row rows[] = {
        {"stw r3,0(r4)", 0x2000, {0x2000}},
        {"stw r3,0(r4)", 0x2008, {}},
        {"stb r3,0(r4)", 0x2003, {0x2003}},
        {"sth r3,0(r4)", 0x2006, {0x2006}},
        {"stfd f1,0(r4)", 0x1FFC, {0x2000}},  // both words are checked
        {"stfd f1,0(r4)", 0x2000, {0x2000, 0x2004}},
        {"stw r3,0(r4)", 0x4000, {}},  // beyond the compiled range
        {"stw r3,0(r4)", 0x2001, {}},  // through the bus: the board reports those
        {"stmw r30,0(r4)", 0x1FFC, {0x2000}},
        {"stswi r3,r4,2", 0x2002, {0x2002, 0x2003}},
    };
    RecordingDudodiiler rec;
    for (const Row& row : rows) {
        uint32_t word = encode(row.text);
        harness.restart();
        harness.cpu().rec = &rec;
        rec.writes.clear();
        harness.set({{"r4", row.address}});
        harness.execute(word);
        EXPECT_EQ(rec.writes, row.reported) << row.text << " at " << std::hex << row.address;
    }
}

}  // namespace
}  // namespace ppctest
