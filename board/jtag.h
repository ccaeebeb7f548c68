// The 3D chipset's JTAG chain: ten TAPs in series, six of them with an IDCODE, five of which
// also hand the value shifted into their data register (instruction 8) to the board.
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct JtagTap {
    bool has_id = false;
    int32_t value_slot = -1;  // index into JtagChain::values, or -1
    uint32_t idcode = 0;
    uint64_t shift = 0;         // the selected register being shifted, bit 0 leaves next
    uint32_t shift_length = 1;  // 1-64 bits
    uint8_t instruction = 0;
    uint32_t data = 0;  // the instruction-8 data register

    bool operator==(const JtagTap&) const = default;
};

struct JtagChain {
    // TAP states as the standard numbers them here.
    enum State : uint32_t {
        state_test_logic_reset,
        state_run_test_idle,
        state_select_dr_scan,
        state_capture_dr,
        state_shift_dr,
        state_exit1_dr,
        state_pause_dr,
        state_exit2_dr,
        state_update_dr,
        state_select_ir_scan,
        state_capture_ir,
        state_shift_ir,
        state_exit1_ir,
        state_pause_ir,
        state_exit2_ir,
        state_update_ir,
    };
    static constexpr int tap_count = 10;

    uint32_t values[5] = {};  // instruction-8 data captured from the TAPs with a value slot
    JtagTap taps[tap_count];  // TAP 0 is nearest the data input, TAP 9 drives TDO
    uint32_t state = state_test_logic_reset;
    bool last_tck = false;
    bool tdo = false;

    // The chain as built, values cleared, every TAP in its reset contents, Test-Logic-Reset.
    void reset();
    // A write of the four pins; trst is active low.
    void write_pins(bool tck, bool tms, bool tdi, bool trst);

    // IDCODE selected for a TAP with an id, BYPASS otherwise.
    static void reset_tap(JtagTap& tap);
    void capture_dr();
    void capture_ir();
    void shift_chain(bool tdi);
    void update_dr();
    void update_ir();

    bool operator==(const JtagChain&) const = default;
};

// Its part of the "board" section: the TAPs in chain order, then the chain's own fields.
template <typename IO, RecordOf<JtagChain> J>
void transfer_state(IO& io, J& jtag) {
    for (auto& tap : jtag.taps) {
        io.flag(tap.has_id);
        io.field(tap.value_slot);
        io.field(tap.idcode);
        io.field(tap.shift);
        io.field(tap.shift_length);
        io.field(tap.instruction);
        io.field(tap.data);
    }
    io.field(jtag.state);
    io.flag(jtag.last_tck);
    io.flag(jtag.tdo);
    io.fields(jtag.values);
}

}  // namespace tk
