#include "tools/ppc_machine.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/file_read.h"

namespace ppctool {

FlatBus::FlatBus() : ram(ppc::ram_size), rom(0x800000) {}

// The host byte that holds guest byte `address`, or null where there is no memory.
uint8_t* FlatBus::byte_at(uint32_t address, bool for_write) {
    if (address < ppc::ram_size) return &ram[address ^ 3];
    if (address >= ppc::fixed_rom_address && !for_write) return &rom[(address - ppc::fixed_rom_address) ^ 3];
    return nullptr;
}

uint8_t FlatBus::peek8(uint32_t address) {
    uint8_t* p = byte_at(address, false);
    return p ? *p : 0xFF;
}

void FlatBus::poke8(uint32_t address, uint8_t value) {
    if (uint8_t* p = byte_at(address, true)) {
        *p = value;
        ppc::Dudodiiler* rec = cpu != nullptr ? cpu->rec : nullptr;
        if (rec != nullptr && rec->holds_code(address & ~3u)) rec->note_write(address & ~3u);
    }
}

// Wider accesses are assembled from guest-order bytes: the same result as the host-order word
// layout for aligned accesses, and the board's splitting for unaligned ones.
uint8_t FlatBus::read8(uint32_t address) {
    uint8_t value = peek8(address);
    if (logging) log.push_back({'r', 8, address, value});
    return value;
}

uint16_t FlatBus::read16(uint32_t address) {
    uint16_t value = uint16_t((peek8(address) << 8) | peek8(address + 1));
    if (logging) log.push_back({'r', 16, address, value});
    return value;
}

uint32_t FlatBus::read32(uint32_t address) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | peek8(address + i);
    if (logging) log.push_back({'r', 32, address, value});
    return value;
}

uint64_t FlatBus::read64(uint32_t address) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < 8; ++i) value = (value << 8) | peek8(address + i);
    if (logging) log.push_back({'r', 64, address, value});
    return value;
}

void FlatBus::write8(uint32_t address, uint8_t value) {
    if (logging) log.push_back({'w', 8, address, value});
    poke8(address, value);
}

void FlatBus::write16(uint32_t address, uint16_t value) {
    if (logging) log.push_back({'w', 16, address, value});
    poke8(address, uint8_t(value >> 8));
    poke8(address + 1, uint8_t(value));
}

void FlatBus::write32(uint32_t address, uint32_t value) {
    if (logging) log.push_back({'w', 32, address, value});
    for (uint32_t i = 0; i < 4; ++i) poke8(address + i, uint8_t(value >> (24 - 8 * i)));
}

void FlatBus::write64(uint32_t address, uint64_t value) {
    if (logging) log.push_back({'w', 64, address, value});
    for (uint32_t i = 0; i < 8; ++i) poke8(address + i, uint8_t(value >> (56 - 8 * i)));
}

Machine::Machine() { restart(); }

void Machine::restart() {
    cpu = ppc::Cpu{};
    cpu.attach(&bus, bus.ram.data(), bus.rom.data());
    cpu.set_clocks(0x71202, 2, 66000000, 0xF0000000);
    cpu.reset();
}

bool Machine::load(uint32_t address, const std::vector<uint8_t>& bytes, std::string& error) {
    uint64_t end = uint64_t(address) + bytes.size();
    bool in_ram = end <= ppc::ram_size;
    bool in_rom = address >= ppc::fixed_rom_address && end <= 0x100000000ull;
    if (!in_ram && !in_rom) {
        char text[128];
        std::snprintf(text, sizeof text, "%zu bytes at %08X do not fit in RAM (0-7FFFFF) or ROM (FF800000-FFFFFFFF)",
                      bytes.size(), address);
        error = text;
        return false;
    }
    std::vector<uint8_t>& memory = in_ram ? bus.ram : bus.rom;
    uint32_t offset = in_ram ? address : address - ppc::fixed_rom_address;
    for (size_t i = 0; i < bytes.size(); ++i) memory[(offset + i) ^ 3] = bytes[i];
    return true;
}

bool Machine::load_file(uint32_t address, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes, error)) return false;
    if (!load(address, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<uint8_t> Machine::dump(uint32_t address, uint32_t length) {
    bool logging = bus.logging;
    bus.logging = false;
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = bus.read8(address + i);
    bus.logging = logging;
    return bytes;
}

namespace {

// "r12" -> 12 for the prefix "r", within 0..limit-1.
bool indexed(std::string_view name, std::string_view prefix, int limit, int& index) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return ec == std::errc() && end == digits.data() + digits.size() && index >= 0 && index < limit;
}

// The 32-bit registers that are fields of their own, for a const or a mutable record.
template <typename Record>
auto plain_register(Record& cpu, std::string_view name) -> decltype(&cpu.xer) {
    struct Named {
        const char* name;
        uint32_t ppc::Cpu::*field;
    };
    static constexpr Named named[] = {
        {"xer", &ppc::Cpu::xer},     {"lr", &ppc::Cpu::lr},     {"ctr", &ppc::Cpu::ctr},   {"msr", &ppc::Cpu::msr},
        {"fpscr", &ppc::Cpu::fpscr}, {"srr0", &ppc::Cpu::srr0}, {"srr1", &ppc::Cpu::srr1}, {"dec", &ppc::Cpu::dec},
    };
    for (const Named& n : named)
        if (name == n.name) return &(cpu.*n.field);
    return nullptr;
}

}  // namespace

bool set_register(ppc::Cpu& cpu, std::string_view name, uint64_t value, std::string& error) {
    int i;
    bool wide = name.size() > 1 && name[0] == 'f' && indexed(name, "f", 32, i);
    if (!wide && value > 0xFFFFFFFFull) {
        error = "value for " + std::string(name) + " does not fit in 32 bits";
        return false;
    }
    uint32_t word = uint32_t(value);
    if (indexed(name, "r", 32, i))
        cpu.gpr[i] = word;
    else if (wide)
        cpu.fpr[i] = std::bit_cast<double>(value);
    else if (name == "cr")
        cpu.set_cr_word(word);
    else if (indexed(name, "cr", 8, i) && word <= 0xF)
        cpu.cr[i] = uint8_t(word);
    else if (name == "pc")
        cpu.pc = cpu.next_pc = word;
    else if (name == "tbl")
        cpu.time_base = (cpu.time_base & 0xFFFFFFFF00000000ull) | word;
    else if (name == "tbu")
        cpu.time_base = (cpu.time_base & 0xFFFFFFFFull) | (uint64_t(word) << 32);
    else if (uint32_t* field = plain_register(cpu, name))
        *field = word;
    else {
        error = "unknown register " + std::string(name);
        return false;
    }
    return true;
}

bool get_register(const ppc::Cpu& cpu, std::string_view name, uint64_t& value, std::string& error) {
    int i;
    if (indexed(name, "r", 32, i))
        value = cpu.gpr[i];
    else if (indexed(name, "f", 32, i))
        value = std::bit_cast<uint64_t>(cpu.fpr[i]);
    else if (name == "cr")
        value = cpu.cr_word();
    else if (indexed(name, "cr", 8, i))
        value = cpu.cr[i];
    else if (name == "pc")
        value = cpu.next_pc;
    else if (name == "tbl")
        value = uint32_t(cpu.read_time_base());
    else if (name == "tbu")
        value = uint32_t(cpu.read_time_base() >> 32);
    else if (name == "dec")
        value = cpu.read_dec();
    else if (const uint32_t* field = plain_register(cpu, name))
        value = *field;
    else {
        error = "unknown register " + std::string(name);
        return false;
    }
    return true;
}

bool parse_number(std::string_view text, int base, uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

void print_snapshot(const ppc::Cpu& cpu) {
    for (int i = 0; i < 32; ++i) std::printf("r%d=%08X\n", i, cpu.gpr[i]);
    for (int i = 0; i < 32; ++i)
        std::printf("f%d=%016llX\n", i, static_cast<unsigned long long>(std::bit_cast<uint64_t>(cpu.fpr[i])));
    const char* names[] = {"cr", "xer", "lr", "ctr", "msr", "fpscr", "pc", "srr0", "srr1", "dec", "tbl", "tbu"};
    for (const char* name : names) {
        uint64_t value = 0;
        std::string unused;
        get_register(cpu, name, value, unused);
        std::printf("%s=%08X\n", name, uint32_t(value));
    }
    std::printf("cycles=%llu\n", static_cast<unsigned long long>(cpu.total_cycles));
    std::printf("error=%s\n", cpu.error ? cpu.error_text : "");
}

void print_memory(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::printf("mem %08X:", address);
    for (uint8_t byte : bytes) std::printf(" %02X", byte);
    std::printf("\n");
}

}  // namespace ppctool
