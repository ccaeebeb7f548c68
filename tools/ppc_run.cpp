// ppc-run: runs PowerPC code outside the board, on RAM and the fixed ROM alone, and prints the
// registers and the memory asked for.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/ppcrec/rec.h"
#include "tools/command_line.h"
#include "tools/ppc_machine.h"

namespace {

const char* const usage_text =
    "usage: ppc-run [--load ADDR FILE]... [--pc ADDR] [--steps N] [--until ADDR] [--set NAME=VALUE]...\n"
    "               [--dump ADDR LEN]... [--trace ADDR] [--watch ADDR] [--native]\n"
    "  --load ADDR FILE   place raw big-endian code or data at ADDR in RAM (0-7FFFFF) or ROM (FF800000-)\n"
    "  --pc ADDR          start there (default FFF00100, where reset starts)\n"
    "  --steps N          run at most N instructions (default 10000000)\n"
    "  --until ADDR       stop when the next instruction would be the one at ADDR\n"
    "  --set NAME=VALUE   r0-r31, f0-f31 (the double's 64 bits), cr, xer, lr, ctr, msr, fpscr, srr0, srr1, dec\n"
    "  --dump ADDR LEN    print LEN bytes from ADDR after the run\n"
    "  --trace ADDR       print r3-r8 and LR each time the instruction at ADDR runs\n"
    "  --watch ADDR       print every 8-, 16- and 32-bit store to the word at ADDR\n"
    "  --native           dudodiile the code loaded into RAM and run it natively (--trace and --watch\n"
    "                     then see only the instructions that the interpreter runs; with --until the\n"
    "                     interpreter runs the few instructions after the last block before ADDR)\n"
    "Addresses and values are hexadecimal; N and LEN are decimal, or hexadecimal after 0x.\n";

bool parse_address(std::string_view text, uint32_t& address) {
    uint64_t value;
    if (!ppctool::parse_number(text, 16, value) || value > 0xFFFFFFFFull) return false;
    address = uint32_t(value);
    return true;
}

struct Load {
    uint32_t address;
    std::string path;
};

struct Dump {
    uint32_t address;
    uint32_t length;
};

struct Options {
    std::vector<Load> loads;
    std::vector<std::pair<std::string, uint64_t>> sets;
    std::vector<Dump> dumps;
    uint32_t pc = ppc::reset_address;
    uint64_t steps = 10000000;
    bool has_until = false;
    uint32_t until = 0;
    uint32_t trace = ppc::address_off;
    uint32_t watch = ppc::address_off;
    bool native = false;
};

// Returns 0 when the options are good, otherwise the exit status.
int parse(tooloptions::CommandLine& line, Options& options, bool& help) {
    help = false;
    while (line.next()) {
        std::string_view arg = line.option();
        if (line.help()) {
            help = true;
            return 0;
        } else if (arg == "--native") {
            options.native = true;
        } else if (arg == "--load") {
            Load load;
            if (!line.values(2) || !parse_address(line.value(0), load.address))
                return line.error("--load needs a hex address and a file");
            load.path = line.value(1);
            options.loads.push_back(load);
        } else if (arg == "--dump") {
            Dump dump;
            uint64_t length;
            if (!line.values(2) || !parse_address(line.value(0), dump.address) ||
                !ppctool::parse_number(line.value(1), 10, length) || length > 0x10000000)
                return line.error("--dump needs a hex address and a length up to 256 MB");
            dump.length = uint32_t(length);
            options.dumps.push_back(dump);
        } else if (arg == "--pc" || arg == "--until" || arg == "--trace" || arg == "--watch") {
            uint32_t address;
            if (!line.values(1) || !parse_address(line.value(0), address))
                return line.error(std::string(arg) + " needs a hex address");
            if (arg == "--pc")
                options.pc = address;
            else if (arg == "--until") {
                options.has_until = true;
                options.until = address;
            } else if (arg == "--trace")
                options.trace = address;
            else
                options.watch = address;
        } else if (arg == "--steps") {
            if (!line.values(1) || !ppctool::parse_number(line.value(0), 10, options.steps))
                return line.error("--steps needs a number");
        } else if (arg == "--set") {
            std::string_view assignment = line.values(1) ? line.value(0) : "";
            size_t equals = assignment.find('=');
            uint64_t number;
            if (equals == std::string_view::npos || !ppctool::parse_number(assignment.substr(equals + 1), 16, number))
                return line.error("--set needs NAME=VALUE with a hex value");
            options.sets.emplace_back(std::string(assignment.substr(0, equals)), number);
        } else {
            return line.unknown_option();
        }
    }
    return 0;
}

// The files loaded, the registers set and the debug addresses given; a file that cannot be
// loaded or a register that does not exist is the error.
bool prepare(ppctool::Machine& machine, const Options& options, std::string& error) {
    for (const Load& load : options.loads)
        if (!machine.load_file(load.address, load.path, error)) return false;
    machine.cpu.pc = machine.cpu.next_pc = options.pc;
    for (const auto& [name, value] : options.sets) {
        if (!ppctool::set_register(machine.cpu, name, value, error)) {
            error = "--set: " + error;
            return false;
        }
    }
    machine.cpu.trace_address = options.trace;
    machine.cpu.store_watch = options.watch == ppc::address_off ? ppc::address_off : options.watch & ~3u;
    return true;
}

void run_steps(ppc::Cpu& cpu, uint64_t steps) {
    while (steps > 0 && !cpu.error) {
        int32_t budget = steps > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(steps);
        cpu.run(budget);
        steps -= uint64_t(budget);
    }
}

// One instruction per run keeps the stop exact; the timers come out the same as in one run.
void step_until(ppc::Cpu& cpu, uint64_t steps, uint32_t until) {
    while (steps > 0 && !cpu.error && cpu.next_pc != until) {
        cpu.run(1);
        --steps;
    }
}

// The code image is RAM from 0 up to the end of the last file loaded there, as it stands after
// the loads.
std::vector<uint32_t> code_image(const ppctool::Machine& machine, const Options& options) {
    uint64_t end = 0;
    for (const Load& load : options.loads) {
        std::error_code error;
        uint64_t size = std::filesystem::file_size(load.path, error);
        if (!error && load.address < ppc::ram_size)
            end = std::max<uint64_t>(end, std::min<uint64_t>(load.address + size, ppc::ram_size));
    }
    std::vector<uint32_t> image((end + 3) / 4);
    std::memcpy(image.data(), machine.bus.ram.data(), image.size() * 4);
    return image;
}

// The image's entry is the start address. A failed compilation leaves the interpreter.
bool dudodiile(ppctool::Machine& machine, const Options& options, const std::vector<uint32_t>& image, ppcrec::Rec& rec,
               bool report) {
    ppcrec::Stats stats;
    if (!rec.compile(machine.cpu, image, &options.pc, 1, &stats)) {
        if (report) std::fputs("ppc-run: the dudodiiler could not compile; running on the interpreter\n", stderr);
        return false;
    }
    if (report) std::fputs(ppcrec::stats_line(stats).c_str(), stderr);
    machine.cpu.rec = &rec;
    machine.bus.cpu = &machine.cpu;  // stores through the bus into code are reported, as the board does
    return true;
}

// Stands between the run loop and the dudodiiler and notes, in instructions run, when the next
// instruction is first the one at the address. The word there is kept out of the compiled code,
// so native code always leaves before it and the run loop offers it here.
class ArrivalWatch final : public ppc::Dudodiiler {
public:
    ArrivalWatch(ppcrec::Rec& rec, uint32_t address) : rec_(rec), address_(address) {
        compiled_range = rec.compiled_range;
        compiled_flags = rec.compiled_flags;
    }
    bool enter(ppc::Cpu& cpu) override {
        if (cpu.next_pc == address_ && !reached) {
            reached = true;
            at = cpu.total_cycles + uint64_t(cpu.run_budget - cpu.cycles_left);
        }
        return rec_.enter(cpu);
    }
    void note_write(uint32_t address) override { rec_.note_write(address); }
    void revalidate() override { rec_.revalidate(); }

    bool reached = false;
    uint64_t at = 0;

private:
    ppcrec::Rec& rec_;
    uint32_t address_;
};

// How many instructions run before the next one is the one at --until (--steps when it is never
// reached), found on a machine of its own: natively when the address lies in the compiled code,
// otherwise instruction by instruction.
uint64_t count_to_until(const Options& options) {
    auto machine = std::make_unique<ppctool::Machine>();
    std::string error;
    if (!prepare(*machine, options, error)) return 0;
    ppc::Cpu& cpu = machine->cpu;
    cpu.trace_address = ppc::address_off;
    cpu.store_watch = ppc::address_off;
    std::vector<uint32_t> image = code_image(*machine, options);
    uint32_t until = options.until;
    ppcrec::Rec rec;
    std::unique_ptr<ArrivalWatch> watch;
    if (until % 4 == 0 && until < image.size() * 4) {
        image[until / 4] = 0;  // no instruction: never compiled
        if (dudodiile(*machine, options, image, rec, false)) {
            watch = std::make_unique<ArrivalWatch>(rec, until);
            cpu.rec = watch.get();
        }
    }
    if (watch == nullptr) {
        step_until(cpu, options.steps, until);
        return cpu.total_cycles;
    }
    if (cpu.next_pc == until) return 0;
    constexpr uint64_t slice = 1 << 20;
    for (uint64_t done = 0; done < options.steps && !cpu.error && !watch->reached; done += slice)
        run_steps(cpu, std::min(slice, options.steps - done));
    return watch->reached ? std::min(watch->at, options.steps) : options.steps;
}

void print(ppctool::Machine& machine, const Options& options) {
    ppctool::print_snapshot(machine.cpu);
    for (const Dump& dump : options.dumps) ppctool::print_memory(dump.address, machine.dump(dump.address, dump.length));
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("ppc-run", usage_text, argc, argv);
    Options options;
    bool help;
    if (int status = parse(line, options, help)) return status;
    if (help) {
        line.print_usage();
        return 0;
    }
    auto machine = std::make_unique<ppctool::Machine>();
    std::string error;
    if (!prepare(*machine, options, error)) {
        std::fprintf(stderr, "ppc-run: %s\n", error.c_str());
        return 2;
    }

    ppcrec::Rec rec;
    ppc::Cpu& cpu = machine->cpu;
    if (options.native && dudodiile(*machine, options, code_image(*machine, options), rec, true)) {
        // Native code stops only between blocks: the run is as long as the count of instructions
        // to --until, so native code runs up to the last block that fits and the interpreter
        // the few instructions after it.
        run_steps(cpu, options.has_until ? count_to_until(options) : options.steps);
        std::fprintf(stderr, "ppc-run: %llu of %llu instructions ran natively\n",
                     static_cast<unsigned long long>(rec.counts.native_cycles),
                     static_cast<unsigned long long>(cpu.total_cycles));
    } else if (options.has_until) {
        step_until(cpu, options.steps, options.until);
    } else {
        run_steps(cpu, options.steps);
    }
    print(*machine, options);
    return cpu.error ? 1 : 0;
}
