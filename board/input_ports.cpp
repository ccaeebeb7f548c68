// The input ports: the players' controls (active low), the EEPROM's pins, and a few latches the
// game writes and reads back.
#include "board/tarsus.h"

namespace tk {
namespace {

// Input bytes by index: 2 x input + player.
enum Input : int { coin, start, test, service, up, down, left, right, punch, kick, guard, escape };

}  // namespace

uint8_t Tarsus::port_read(uint32_t port) {
    // An input that is pressed reads as a 0 bit.
    auto bit = [&](int input, int player, int position) {
        return inputs[2 * input + player] ? 0 : uint8_t(1u << position);
    };
    auto controls = [&](int player) {
        return uint8_t(bit(punch, player, 0) | bit(kick, player, 1) | bit(guard, player, 2) | bit(escape, player, 3) |
                       bit(down, player, 4) | bit(up, player, 5) | bit(right, player, 6) | bit(left, player, 7));
    };
    switch (port) {
    case 0: return ports.port0;
    case 4:
        if (!(ports.port0 & 1))
            return uint8_t(bit(coin, 0, 0) | bit(coin, 1, 1) | bit(test, 0, 2) | bit(service, 0, 3) | bit(start, 0, 4) |
                           bit(start, 1, 5) | 0xC0);
        return uint8_t(bit(test, 1, 7) | bit(service, 1, 6) | (eeprom.read_data_out() ? 0x20 : 0) | 0x1F);
    case 8: return controls(0);
    case 12: return controls(1);
    case 16: return ports.port16;
    case 20: return ports.port20;
    case 24: return debug_mode ? 0x3F : 0x7F;
    case 44: return ports.port44;
    case 48: return ports.port48;
    case 52: return 0;
    case 60: ++ports.port60_count; return 0;
    default: return 0xFF;
    }
}

void Tarsus::port_write(uint32_t port, uint8_t value) {
    switch (port) {
    case 0:
        eeprom.clock((value >> 6) & 1, (value >> 7) & 1, (value >> 5) & 1);
        ports.port0 = value;
        break;
    case 16: ports.port16 = value; break;
    case 20: ports.port20 = value; break;
    case 36:
        if (value == 0)
            ports.port36_latch = ports.port48;
        else if (value == 0x87)
            ports.port44 = ports.port48 = 0;
        break;
    case 40: ports.port48 = value; break;
    case 60: ports.port60_count = value & 7; break;
    default: break;
    }
}

}  // namespace tk
