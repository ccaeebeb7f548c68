// The time base and the decrementer. Both count ticks of tb_divider cycles and are stored only
// as of their last synchronisation: during a run the ticks since then are worked out from how
// far cycles_left has fallen below the timer's base, so the interpreter and the dudodiiled code
// pay nothing per instruction for them but one comparison with dec_event.
#include "cpu/ppc_cpu.h"

namespace ppc {
namespace {

// The board keeps the divider at 4; a record whose clocks were never set must not divide by 0.
int32_t divider_of(const Cpu& cpu) { return cpu.tb_divider > 0 ? cpu.tb_divider : 1; }

// The cycles-left value at which a decrementer of value dec, counted from base, passes from 0
// to -1; none when that lies beyond the run.
int32_t dec_event_for(uint32_t dec, int32_t base, int32_t divider) {
    int32_t ticks_in_run = base / divider;
    if (ticks_in_run > 0 && dec < uint32_t(ticks_in_run)) return base - divider * int32_t(dec + 1);
    return no_decrementer_event;
}

}  // namespace

uint64_t Cpu::read_time_base() const {
    return time_base + uint64_t(int64_t(tb_base - cycles_left) / divider_of(*this));
}

uint32_t Cpu::read_dec() const { return dec - uint32_t((dec_base - cycles_left) / divider_of(*this)); }

void Cpu::write_tbl(uint32_t value) {
    int32_t divider = divider_of(*this);
    int32_t elapsed = tb_base - cycles_left;
    time_base += uint64_t(elapsed / divider);
    tb_base = cycles_left + elapsed % divider;
    time_base = (time_base & 0xFFFFFFFF00000000ull) | value;
}

void Cpu::write_tbu(uint32_t value) {
    int32_t divider = divider_of(*this);
    int32_t elapsed = tb_base - cycles_left;
    // The low word takes the elapsed ticks without carrying into the new high word.
    uint32_t low = uint32_t(time_base) + uint32_t(elapsed / divider);
    time_base = (uint64_t(value) << 32) | low;
    tb_base = cycles_left + elapsed % divider;
}

void Cpu::write_dec(uint32_t value) {
    int32_t divider = divider_of(*this);
    int32_t elapsed = dec_base - cycles_left;
    // Writing a negative value to a decrementer that has not passed zero yet is a passage
    // from 0 to -1 all the same.
    uint32_t now = dec - uint32_t(elapsed / divider);
    if ((value & 0x80000000) && int32_t(now) >= 0) {
        pending |= pending_decrementer;
        check_interrupts();
    }
    dec = value;
    dec_base = cycles_left + elapsed % divider;
    dec_event = dec_event_for(value, dec_base, divider);
}

void Cpu::start_timers(int32_t budget) {
    int32_t base = int32_t(uint32_t(budget) + uint32_t(tick_remainder));
    tb_base = base;
    dec_base = base;
    dec_event = dec_event_for(dec, base, divider_of(*this));
}

void Cpu::sync_timers() {
    int32_t divider = divider_of(*this);
    int32_t elapsed = tb_base - cycles_left;
    time_base += uint64_t(elapsed / divider);
    tick_remainder = elapsed % divider;
    dec -= uint32_t((dec_base - cycles_left) / divider);
    tb_base = 0;
    dec_base = 0;
}

}  // namespace ppc
