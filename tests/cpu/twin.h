// Two PowerPC machines set up alike, one on the interpreter and one through the dudodiiler,
// run alike and compared: records, RAM, bus accesses, cycles and pending bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/ppc_cpu.h"
#include "cpu/ppcrec/rec.h"
#include "tools/ppc_machine.h"

namespace ppctest {

// RAM, ROM and one device: a 32-bit store to interrupt_port drives the external interrupt line
// (nonzero raises it). Every access that reaches the bus is logged.
class InterruptBus : public ppctool::FlatBus {
public:
    static constexpr uint32_t interrupt_port = 0xF0000000;
    InterruptBus() { logging = true; }
    void write32(uint32_t address, uint32_t value) override;
};

struct Side {
    InterruptBus bus;
    ppc::Cpu cpu;
    Side();
    void restart();  // a fresh record after reset, MSR 0 (vectors in RAM); memory is kept
};

class Twin {
public:
    Twin();

    Side& interpreted() { return *interpreted_; }
    Side& native() { return *native_; }
    ppcrec::Rec& rec() { return *rec_; }

    // Fresh records on both sides, RAM cleared where the random programs lie and store (the
    // data area aside, which they fill whole), the logs emptied, no range watched.
    void restart();
    void place(uint32_t address, const std::vector<uint32_t>& words);
    // Both records get the same change.
    template <typename F>
    void set(F&& change) {
        change(interpreted_->cpu);
        change(native_->cpu);
    }
    // Compiles RAM [0, image_end) of the native side from the entries and attaches it.
    bool compile(uint32_t image_end, const std::vector<uint32_t>& entries, ppcrec::Stats* stats = nullptr);

    // Runs both sides for the budget; "" when they agree, otherwise what differs. RAM is
    // compared in the ranges given to watch().
    std::string run(int32_t budget);
    void watch(uint32_t from, uint32_t to) { watched_.push_back({from, to}); }

private:
    std::unique_ptr<Side> interpreted_, native_;
    std::unique_ptr<ppcrec::Rec> rec_;
    std::vector<std::pair<uint32_t, uint32_t>> watched_;
};

// What differs between two records, field by field (pointers aside); "" when nothing.
std::string record_difference(const ppc::Cpu& a, const ppc::Cpu& b);

}  // namespace ppctest
