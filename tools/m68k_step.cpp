// m68k-step: runs one 68000 instruction from a state given as text and prints the state it
// leaves, with every bus access.
//
//   m68k-step [file]        (standard input without a file)
//
// Input, one item a line (values in hex, "0x" optional; "#" starts a comment):
//   d0 .. d7, a0 .. a6, usp, ssp, sr VALUE
//   pc ADDR                 the address of the opcode about to run
//   prefetch W1 W2          the opcode and the word after it
//   ram ADDR BYTE           any number of them; other memory reads 0
// The instruction runs to the next instruction boundary, through the exception sequences that
// follow it. Output: the same lines (pc the next opcode's address, prefetch the two prefetched
// words, every ram byte given or written, in address order), "cycles N", then one line per bus
// access, "r|w SPACE ADDR MASK DATA", with "idle N" where internal cycles fall.
// Exits 0; 1 when the instruction reaches a state whose handlers are not built ("error
// instruction not built"), the processor halts ("error halted by a double fault") or no
// boundary comes; 2 on bad input.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/m68000/harness.h"

namespace {

constexpr uint64_t cycle_limit = 1000000;

bool parse_hex(const std::string& text, uint64_t max, uint64_t& value) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = std::strtoull(digits.c_str(), nullptr, 16);
    return value <= max;
}

struct input_state {
    uint32_t regs[17] = {};
    uint16_t sr = 0;
    uint32_t pc = 0;
    uint16_t prefetch[2] = {};
    std::map<uint32_t, uint8_t> ram;
};

int bad_input(int line, const std::string& message) {
    std::printf("error line %d: %s\n", line, message.c_str());
    return 2;
}

// Returns 0, or the exit status of bad input.
int read_state(std::istream& in, input_state& state) {
    static const char* const register_names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6",  "d7", "a0",
                                                 "a1", "a2", "a3", "a4", "a5", "a6", "usp", "ssp"};
    bool have_pc = false, have_prefetch = false;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto values = [&](size_t count, std::initializer_list<uint64_t> max, uint64_t* out) {
            if (w.size() != count + 1) return false;
            size_t i = 0;
            for (uint64_t m : max) {
                if (!parse_hex(w[i + 1], m, out[i])) return false;
                ++i;
            }
            return true;
        };
        uint64_t v[2];
        bool known = false;
        for (int r = 0; r < 17; ++r) {
            if (w[0] == register_names[r]) {
                known = true;
                if (!values(1, {0xffffffff}, v))
                    return bad_input(number, w[0] + " takes one hex value of up to 32 bits");
                state.regs[r] = uint32_t(v[0]);
            }
        }
        if (known) continue;
        if (w[0] == "sr") {
            if (!values(1, {0xffff}, v)) return bad_input(number, "sr takes one hex value of up to 16 bits");
            if (v[0] & ~uint64_t(0xa71f))
                return bad_input(number, "sr has bits that the 68000 does not keep (outside a71f)");
            state.sr = uint16_t(v[0]);
        } else if (w[0] == "pc") {
            if (!values(1, {0xffffffff}, v)) return bad_input(number, "pc takes one hex address");
            if (v[0] & 1) return bad_input(number, "pc must be even: an opcode is never fetched from an odd address");
            state.pc = uint32_t(v[0]);
            have_pc = true;
        } else if (w[0] == "prefetch") {
            if (!values(2, {0xffff, 0xffff}, v)) return bad_input(number, "prefetch takes two hex words");
            state.prefetch[0] = uint16_t(v[0]);
            state.prefetch[1] = uint16_t(v[1]);
            have_prefetch = true;
        } else if (w[0] == "ram") {
            if (!values(2, {0xffffff, 0xff}, v)) return bad_input(number, "ram takes a 24-bit hex address and a byte");
            state.ram[uint32_t(v[0])] = uint8_t(v[1]);
        } else {
            return bad_input(number, "unknown item \"" + w[0] + "\"");
        }
    }
    if (!have_pc) return bad_input(number, "no pc line");
    if (!have_prefetch) return bad_input(number, "no prefetch line");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: m68k-step [file]\n");
        return 2;
    }
    input_state input;
    int status;
    if (argc == 2) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::printf("error cannot read %s\n", argv[1]);
            return 2;
        }
        status = read_state(file, input);
    } else {
        status = read_state(std::cin, input);
    }
    if (status != 0) return status;

    m68ktest::machine m;
    for (const auto& [address, value] : input.ram) m.bus.byte(address) = value;
    m.bus.start_journal();
    for (int r = 0; r < 17; ++r) m.cpu.regs[r] = input.regs[r];
    m68ktest::set_sr(m.cpu, input.sr);
    m68ktest::set_boundary(m.cpu, input.pc, input.prefetch[0], input.prefetch[1]);

    const m68ktest::run_result result = m68ktest::run_whole(m, cycle_limit);
    if (m.cpu.not_built_state != 0) {
        std::printf("error instruction not built\n");
        return 1;
    }
    if (result.halted) {
        std::printf("error halted by a double fault\n");
        return 1;
    }
    if (!result.boundary) {
        std::printf("error no instruction boundary within %" PRIu64 " cycles\n", cycle_limit);
        return 1;
    }

    static const char* const names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6",  "d7", "a0",
                                        "a1", "a2", "a3", "a4", "a5", "a6", "usp", "ssp"};
    for (int r = 0; r < 17; ++r) std::printf("%s %08x\n", names[r], unsigned(m.cpu.regs[r]));
    std::printf("sr %04x\n", unsigned(m.cpu.sr));
    std::printf("pc %06x\n", unsigned(m.cpu.pc - 2));
    std::printf("prefetch %04x %04x\n", unsigned(m.cpu.next_opcode), unsigned(m.cpu.irc));
    std::map<uint32_t, uint8_t> ram = input.ram;
    for (const auto& [address, value] : result.memory) ram[address] = value;
    for (const auto& entry : ram)
        std::printf("ram %06x %02x\n", unsigned(entry.first), unsigned(m.bus.byte(entry.first)));
    std::printf("cycles %" PRIu64 "\n", result.cycles);
    uint64_t at = 0;
    for (const m68ktest::bus_access& a : result.log) {
        if (a.start > at) std::printf("idle %" PRIu64 "\n", a.start - at);
        std::printf("%s\n", m68ktest::access_line(a).c_str());
        at = a.start + 4;
    }
    if (result.cycles > at) std::printf("idle %" PRIu64 "\n", result.cycles - at);
    return 0;
}
