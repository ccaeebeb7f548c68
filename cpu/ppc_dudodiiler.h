// The hook through which the run loop enters native code, and through which writes into
// compiled code are reported.
#pragma once

#include <cstdint>

namespace ppc {

struct Cpu;

// The two data members are read directly by the interpreter and the board on every store to
// main RAM, so that a write to a word that holds no compiled code costs one comparison and one
// byte load. The slot order of the virtual operations is part of the interface.
class Dudodiiler {
public:
    uint32_t compiled_range = 0;              // bytes: guest addresses 0 up to it were compiled
    const uint8_t* compiled_flags = nullptr;  // one byte per guest word of the range; nonzero: compiled code

    // Runs native code for the CPU's next instruction address if there is any (at least one
    // instruction), and says whether it ran.
    virtual bool enter(Cpu& cpu) = 0;
    // A guest word that may hold compiled code was written.
    virtual void note_write(uint32_t address) = 0;
    // Compares every compiled word with memory again (after a state load or a bulk change).
    virtual void revalidate() = 0;
    virtual ~Dudodiiler() = default;

    // True when a store to the address must be reported through note_write.
    bool holds_code(uint32_t address) const { return address < compiled_range && compiled_flags[address >> 2] != 0; }
};

}  // namespace ppc
