#include "tests/cpu/twin.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace ppctest {

void InterruptBus::write32(uint32_t address, uint32_t value) {
    if (address == interrupt_port && cpu != nullptr) {
        if (logging) log.push_back({'w', 32, address, value});
        cpu->set_external_interrupt(value != 0);
        return;
    }
    FlatBus::write32(address, value);
}

Side::Side() {
    bus.cpu = &cpu;
    restart();
}

void Side::restart() {
    cpu = ppc::Cpu{};
    cpu.attach(&bus, bus.ram.data(), bus.rom.data());
    cpu.set_clocks(0x71202, 2, 66000000, 0xF0000000);
    cpu.reset();
    cpu.msr = 0;
}

Twin::Twin()
    : interpreted_(std::make_unique<Side>()),
      native_(std::make_unique<Side>()),
      rec_(std::make_unique<ppcrec::Rec>()) {}

void Twin::restart() {
    for (Side* side : {interpreted_.get(), native_.get()}) {
        // Where programs, their data and their stores lie; the data area itself is always
        // written whole.
        std::memset(side->bus.ram.data(), 0, 0x10000);
        std::memset(side->bus.ram.data() + 0xF0000, 0, 0x10000);
        std::memset(side->bus.ram.data() + 0x110000, 0, 0x10000);
        std::memset(side->bus.ram.data() + 0x7F0000, 0, 0x10000);
        side->bus.log.clear();
        side->restart();
    }
    watched_.clear();
}

void Twin::place(uint32_t address, const std::vector<uint32_t>& words) {
    if (words.empty()) return;  // memcpy takes no null source, even for no bytes
    for (Side* side : {interpreted_.get(), native_.get()})
        std::memcpy(side->bus.ram.data() + address, words.data(), words.size() * 4);
}

bool Twin::compile(uint32_t image_end, const std::vector<uint32_t>& entries, ppcrec::Stats* stats) {
    std::vector<uint32_t> image(image_end / 4);
    if (!image.empty()) std::memcpy(image.data(), native_->bus.ram.data(), image.size() * 4);
    // Each case compiles a program of its own: what the previous one missed is not its code.
    rec_->missed_entries.clear();
    if (!rec_->compile(native_->cpu, image, entries.data(), entries.size(), stats)) return false;
    native_->cpu.rec = rec_.get();
    return true;
}

std::string Twin::run(int32_t budget) {
    uint32_t used_interpreted = interpreted_->cpu.run(budget);
    uint32_t used_native = native_->cpu.run(budget);
    std::ostringstream out;
    if (used_interpreted != used_native)
        out << "cycles used " << used_interpreted << " interpreted, " << used_native << " native; ";
    out << record_difference(interpreted_->cpu, native_->cpu);
    for (auto [from, to] : watched_) {
        const uint8_t* a = interpreted_->bus.ram.data();
        const uint8_t* b = native_->bus.ram.data();
        if (std::memcmp(a + from, b + from, to - from) != 0) {
            uint32_t at = from;
            while (a[at] == b[at]) ++at;
            char text[96];
            std::snprintf(text, sizeof text, "RAM differs from %06X (host byte %02X interpreted, %02X native); ",
                          at & ~3u, a[at], b[at]);
            out << text;
        }
    }
    const auto& log_a = interpreted_->bus.log;
    const auto& log_b = native_->bus.log;
    if (log_a != log_b) {
        size_t at = 0;
        while (at < log_a.size() && at < log_b.size() && log_a[at] == log_b[at]) ++at;
        out << "bus logs differ at access " << at << " of " << log_a.size() << "/" << log_b.size();
        if (at < log_b.size())
            out << " (native " << log_b[at].kind << log_b[at].bits << " " << std::hex << log_b[at].address << std::dec
                << ")";
        if (at < log_a.size())
            out << " (interpreted " << log_a[at].kind << log_a[at].bits << " " << std::hex << log_a[at].address
                << std::dec << ")";
        out << "; ";
    }
    interpreted_->bus.log.clear();
    native_->bus.log.clear();
    return out.str();
}

std::string record_difference(const ppc::Cpu& a, const ppc::Cpu& b) {
    std::ostringstream out;
    auto field = [&](const char* name, uint64_t x, uint64_t y) {
        if (x != y) out << name << " " << std::hex << x << " interpreted, " << y << " native" << std::dec << "; ";
    };
    for (int i = 0; i < 32; ++i) {
        field(("r" + std::to_string(i)).c_str(), a.gpr[i], b.gpr[i]);
        field(("f" + std::to_string(i)).c_str(), std::bit_cast<uint64_t>(a.fpr[i]), std::bit_cast<uint64_t>(b.fpr[i]));
    }
    field("cr", a.cr_word(), b.cr_word());
    field("xer", a.xer, b.xer);
    field("lr", a.lr, b.lr);
    field("ctr", a.ctr, b.ctr);
    field("msr", a.msr, b.msr);
    field("fpscr", a.fpscr, b.fpscr);
    field("pc", a.pc, b.pc);
    field("next_pc", a.next_pc, b.next_pc);
    field("srr0", a.srr0, b.srr0);
    field("srr1", a.srr1, b.srr1);
    field("pending", a.pending, b.pending);
    field("time_base", a.time_base, b.time_base);
    field("dec", a.dec, b.dec);
    field("tick_remainder", uint32_t(a.tick_remainder), uint32_t(b.tick_remainder));
    field("dec_event", uint32_t(a.dec_event), uint32_t(b.dec_event));
    field("total_cycles", a.total_cycles, b.total_cycles);
    field("reserve", a.reserve, b.reserve);
    field("reserve_address", a.reserve_address, b.reserve_address);
    if (std::strcmp(a.error_text, b.error_text) != 0 || a.error != b.error)
        out << "error \"" << a.error_text << "\" interpreted, \"" << b.error_text << "\" native; ";
    // Whatever the list above misses: the whole record, pointers aside.
    ppc::Cpu x = a, y = b;
    x.rec = y.rec = nullptr;
    x.bus = y.bus = nullptr;
    x.ram = y.ram = x.fixed_rom = y.fixed_rom = nullptr;
    if (out.str().empty() && !(x == y)) out << "records differ in a special register; ";
    return out.str();
}

}  // namespace ppctest
