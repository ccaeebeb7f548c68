// The fields of a PowerPC instruction word, and the masks that rotates and FPSCR moves use.
#pragma once

#include <array>
#include <cstdint>

namespace ppc::field {

constexpr uint32_t opcode(uint32_t w) { return w >> 26; }
constexpr uint32_t rd(uint32_t w) { return (w >> 21) & 31; }  // also rS, frD, frS, BO, TO, crbD
constexpr uint32_t ra(uint32_t w) { return (w >> 16) & 31; }  // also frA, BI, crbA
constexpr uint32_t rb(uint32_t w) { return (w >> 11) & 31; }  // also frB, SH, NB, crbB
constexpr uint32_t frc(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t mb(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t me(uint32_t w) { return (w >> 1) & 31; }
constexpr uint32_t extended(uint32_t w) { return (w >> 1) & 0x3FF; }
constexpr uint32_t a_extended(uint32_t w) { return (w >> 1) & 0x1F; }
constexpr bool rc(uint32_t w) { return (w & 1) != 0; }      // recording form
constexpr bool oe(uint32_t w) { return (w & 0x400) != 0; }  // overflow-enable form
constexpr bool aa(uint32_t w) { return (w & 2) != 0; }      // absolute branch target
constexpr bool lk(uint32_t w) { return (w & 1) != 0; }      // branch and link
constexpr uint32_t simm(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }
constexpr uint32_t uimm(uint32_t w) { return w & 0xFFFF; }
constexpr uint32_t crfd(uint32_t w) { return (w >> 23) & 7; }
constexpr uint32_t crfs(uint32_t w) { return (w >> 18) & 7; }
constexpr uint32_t crm(uint32_t w) { return (w >> 12) & 0xFF; }
constexpr uint32_t fm(uint32_t w) { return (w >> 17) & 0xFF; }
constexpr uint32_t imm4(uint32_t w) { return (w >> 12) & 0xF; }  // mtfsfi
constexpr uint32_t sr(uint32_t w) { return (w >> 16) & 15; }     // mtsr, mfsr
// SPR and time-base register numbers are stored with their two 5-bit halves swapped.
constexpr uint32_t spr(uint32_t w) { return ((w >> 16) & 31) | ((w >> 6) & 0x3E0); }
// Branch displacements, sign-extended, low two bits clear.
constexpr uint32_t bd(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFC))); }
constexpr uint32_t li(uint32_t w) { return uint32_t(int32_t((w & 0x03FFFFFC) << 6) >> 6); }

}  // namespace ppc::field

namespace ppc {

// rlwinm, rlwimi and rlwnm masks, indexed by MB x 32 + ME; ME < MB gives the wrap-around mask.
inline constexpr std::array<uint32_t, 1024> rotate_masks = [] {
    std::array<uint32_t, 1024> masks{};
    for (uint32_t mb = 0; mb < 32; ++mb) {
        for (uint32_t me = 0; me < 32; ++me) {
            uint32_t mask = me == 31 ? 0xFFFFFFFFu >> mb : (0xFFFFFFFFu >> (me + 1)) ^ (0xFFFFFFFFu >> mb);
            masks[mb * 32 + me] = me < mb ? ~mask : mask;
        }
    }
    return masks;
}();

// mtfsf: bit 0x80 >> i of the 8-bit field mask selects the FPSCR nibble 0xF0000000 >> 4i.
inline constexpr std::array<uint32_t, 256> fpscr_field_masks = [] {
    std::array<uint32_t, 256> masks{};
    for (uint32_t m = 0; m < 256; ++m)
        for (uint32_t i = 0; i < 8; ++i)
            if (m & (0x80u >> i)) masks[m] |= 0xF0000000u >> (4 * i);
    return masks;
}();

}  // namespace ppc
