// The known set, code discovery from the entry list and the exception vectors, and the
// detection of polling loops. All three read the interpreter's instruction table: its flags,
// its branch targets and, for polling loops, the rows by name.
#include <cstdio>
#include <cstdlib>

#include "cpu/ppc_fields.h"
#include "cpu/ppc_instruction_rows.h"
#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/rec.h"

namespace ppcrec {

using namespace ppc::field;

bool is_known(uint32_t word) { return ppc::find_instruction(word) != nullptr; }

bool needs_no_pc(uint32_t word) {
    const ppc::Instruction* row = ppc::find_instruction(word);
    return row != nullptr && (row->flags & ppc::flag::no_pc) != 0;
}

namespace {

constexpr uint32_t first_vector = 0x100;
constexpr uint32_t last_vector = 0x1400;
// BO 0x10 ignores the condition, 0x04 leaves CTR alone: both set branch always.
constexpr uint32_t bo_always = 0x14;
constexpr uint32_t max_spin_span = 64;  // bytes from the loop's start to its closing branch

bool unconditional(uint32_t word) { return (rd(word) & bo_always) == bo_always; }

// What a polling loop may hold besides its closing branch: the loads it polls with, by the bytes
// they read, and the compares (0).
struct SpinRow {
    const char* name;
    uint8_t size;
};
constexpr SpinRow spin_rows[] = {
    {"lwz", 4}, {"lbz", 1}, {"lhz", 2}, {"lha", 2}, {"cmpi", 0}, {"cmpli", 0}, {"cmp", 0}, {"cmpl", 0},
};
constexpr std::array<const SpinRow*, ppc::instruction_count> spin_row_of = ppc::by_row(spin_rows);

}  // namespace

std::vector<uint32_t> Rec::discover(const std::vector<uint32_t>& image, uint32_t lowest, uint32_t end,
                                    std::span<const uint32_t> entries) {
    uint64_t image_end = uint64_t(image.size()) * 4;
    if (end > image_end) end = uint32_t(image_end);
    std::vector<uint8_t> visited(end / 4, 0);
    std::vector<uint32_t> work(entries.begin(), entries.end());
    for (uint32_t vector = first_vector; vector <= last_vector; vector += 0x100) work.push_back(vector);

    auto inside = [&](uint32_t address) { return address >= lowest && address < end; };
    while (!work.empty()) {
        uint32_t address = work.back();
        work.pop_back();
        if (!inside(address) || (address & 3) != 0) continue;
        for (; inside(address); address += 4) {
            uint32_t index = address / 4;
            uint32_t word = image[index];
            const ppc::Instruction* row = ppc::find_instruction(word);
            if (visited[index] || row == nullptr) break;
            visited[index] = 1;
            if (!(row->flags & ppc::flag::branch)) continue;
            if (auto target = ppc::direct_target(*row, address, word)) work.push_back(*target);
            // The walk ends after rfi, and after a branch that always goes elsewhere and does
            // not link (a call comes back after it).
            bool always = row->target == ppc::Target::li || unconditional(word);
            if (row->target == ppc::Target::srr0 || (always && !lk(word))) break;
        }
    }

    std::vector<uint32_t> words;
    for (uint32_t index = lowest / 4; index < visited.size(); ++index)
        if (visited[index]) words.push_back(index * 4);
    return words;
}

void Rec::detect_spin_loops(const std::vector<uint32_t>& image, const std::vector<uint32_t>& words) {
    const bool report = std::getenv("QZ3_REC_SPINS") != nullptr;
    for (uint32_t branch : words) {
        uint32_t word = image[branch / 4];
        const ppc::Instruction* closing = ppc::find_instruction(word);
        if (closing == nullptr || closing->target != ppc::Target::bd || lk(word) || !(rd(word) & 4)) continue;
        uint32_t start = *ppc::direct_target(*closing, branch, word);
        if (start >= compiled_range || !flags_[start / 4] || start >= branch || branch - start > max_spin_span)
            continue;

        auto loop = std::make_unique<SpinLoop>();
        uint32_t bases = 0, written = 0;  // register masks
        bool accepted = true;
        for (uint32_t address = start; address < branch && accepted; address += 4) {
            uint32_t w = image[address / 4];
            const ppc::Instruction* row = flags_[address / 4] ? ppc::find_instruction(w) : nullptr;
            const SpinRow* spin = row == nullptr ? nullptr : spin_row_of[ppc::row_index(*row)];
            accepted = spin != nullptr;
            uint8_t size = accepted ? spin->size : 0;
            if (size != 0) {
                loop->loads.push_back({uint8_t(ra(w)), int16_t(w & 0xFFFF), size});
                written |= 1u << rd(w);
                if (ra(w) != 0) bases |= 1u << ra(w);
            }
        }
        // A load that moves its own or another load's base would read elsewhere next time.
        if (!accepted || (bases & written) != 0) continue;

        loop->start = start;
        loop->length = (branch - start) / 4 + 1;
        if (report) std::fprintf(stderr, "spin %05X-%05X (%u)\n", start, branch, loop->length);
        spin_loops_.push_back(std::move(loop));
    }
}

}  // namespace ppcrec
