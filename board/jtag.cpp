// The JTAG chain: the TAP state machine, capture, shift and update across the ten TAPs.
#include "board/jtag.h"

namespace tk {
namespace {

struct TapLayout {
    bool has_id;
    uint32_t idcode;
    int32_t value_slot;
};

constexpr TapLayout chain_layout[JtagChain::tap_count] = {
    {true, 0x116C7057, 4}, {true, 0x216C3057, 0},  {true, 0x116C4057, 1}, {true, 0x216C5057, 2}, {false, 0, -1},
    {true, 0x116C6057, 3}, {true, 0x116C6057, -1}, {false, 0, -1},        {false, 0, -1},        {false, 0, -1},
};

// Next state for TMS 0 and TMS 1.
constexpr uint8_t next_state[16][2] = {
    {1, 0}, {1, 2},  {3, 9},   {4, 5},   {4, 5},   {6, 8},   {6, 7},   {4, 8},
    {1, 2}, {10, 0}, {11, 12}, {11, 12}, {13, 15}, {13, 14}, {11, 15}, {1, 2},
};

constexpr uint8_t instruction_idcode = 3;
constexpr uint8_t instruction_data = 8;
constexpr uint8_t instruction_bypass = 15;

}  // namespace

void JtagChain::reset() {
    for (uint32_t& value : values) value = 0;
    for (int i = 0; i < tap_count; ++i) {
        taps[i] = JtagTap{};
        taps[i].has_id = chain_layout[i].has_id;
        taps[i].idcode = chain_layout[i].idcode;
        taps[i].value_slot = chain_layout[i].value_slot;
        reset_tap(taps[i]);
    }
    state = state_test_logic_reset;
    last_tck = false;
    tdo = false;
}

void JtagChain::reset_tap(JtagTap& tap) {
    if (tap.has_id) {
        tap.instruction = instruction_idcode;
        tap.shift = tap.idcode;
        tap.shift_length = 32;
    } else {
        tap.instruction = instruction_bypass;
        tap.shift = 0;
        tap.shift_length = 1;
    }
}

void JtagChain::capture_dr() {
    for (JtagTap& tap : taps) {
        if (tap.has_id && tap.instruction == instruction_idcode) {
            tap.shift = tap.idcode;
            tap.shift_length = 32;
        } else if (tap.has_id && tap.instruction == instruction_data) {
            tap.shift = tap.data;
            tap.shift_length = 32;
        } else {
            tap.shift = 0;
            tap.shift_length = 1;
        }
    }
}

void JtagChain::capture_ir() {
    for (JtagTap& tap : taps) {
        tap.shift = tap.has_id ? 1 : 9;
        tap.shift_length = tap.has_id ? 5 : 4;
    }
}

void JtagChain::shift_chain(bool tdi) {
    uint64_t incoming = tdi ? 1 : 0;
    for (JtagTap& tap : taps) {
        uint64_t outgoing = tap.shift & 1;
        uint32_t length = tap.shift_length < 1 ? 1 : tap.shift_length > 64 ? 64 : tap.shift_length;
        tap.shift = (tap.shift >> 1) | (incoming << (length - 1));
        incoming = outgoing;
    }
}

void JtagChain::update_dr() {
    for (JtagTap& tap : taps) {
        if (!tap.has_id || tap.instruction != instruction_data) continue;
        tap.data = uint32_t(tap.shift);
        if (tap.value_slot >= 0 && tap.value_slot < 5) values[tap.value_slot] = tap.data;
    }
}

void JtagChain::update_ir() {
    for (JtagTap& tap : taps) tap.instruction = uint8_t(tap.shift);
}

void JtagChain::write_pins(bool tck, bool tms, bool tdi, bool trst) {
    if (!trst) {
        for (JtagTap& tap : taps) reset_tap(tap);
        return;
    }
    if (tck == last_tck) return;
    last_tck = tck;

    if (!tck) {
        switch (state) {
        case state_shift_dr:
        case state_shift_ir: tdo = (taps[tap_count - 1].shift & 1) != 0; break;
        case state_update_dr: update_dr(); break;
        case state_update_ir: update_ir(); break;
        default: break;
        }
        return;
    }

    switch (state) {
    case state_test_logic_reset:
        for (JtagTap& tap : taps) reset_tap(tap);
        break;
    case state_capture_dr: capture_dr(); break;
    case state_shift_dr:
    case state_shift_ir: shift_chain(tdi); break;
    case state_capture_ir: capture_ir(); break;
    default: break;
    }
    state = next_state[state & 15][tms ? 1 : 0];
}

}  // namespace tk
