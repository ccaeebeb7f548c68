#include "net/input_word.h"

namespace qz3net {
namespace {

enum Input : int { coin, start, test, service, up, down, left, right, punch, kick, guard, escape };

// The board input of each bit of the word, bit 0 first.
constexpr Input bit_inputs[10] = {up, down, left, right, punch, kick, guard, escape, start, coin};

}  // namespace

uint16_t read_input_word(const uint8_t inputs[24], int player) {
    uint16_t word = 0;
    for (int bit = 0; bit < 10; ++bit)
        if (inputs[2 * bit_inputs[bit] + (player & 1)] != 0) word |= uint16_t(1u << bit);
    return word;
}

void write_input_word(uint16_t word, int player, uint8_t inputs[24]) {
    const int p = player & 1;
    for (int bit = 0; bit < 10; ++bit) inputs[2 * bit_inputs[bit] + p] = (word >> bit) & 1;
    inputs[2 * test + p] = 0;
    inputs[2 * service + p] = 0;
}

}  // namespace qz3net
