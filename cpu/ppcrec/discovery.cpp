// The known set, code discovery from the entry list and the exception vectors, and the
// detection of polling loops. All three read the interpreter's instruction table.
#include <cstdio>
#include <cstdlib>

#include "cpu/ppc_fields.h"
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

uint32_t branch_target(uint32_t address, uint32_t word) {
    if (opcode(word) == 18) return aa(word) ? li(word) : address + li(word);
    return aa(word) ? bd(word) : address + bd(word);
}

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
            bool stop = false;
            if (row->primary == 18) {
                work.push_back(branch_target(address, word));
                stop = !lk(word);
            } else if (row->primary == 16) {
                work.push_back(branch_target(address, word));
                stop = unconditional(word) && !lk(word);
            } else if (row->extended == 16 || row->extended == 528) {  // bclr, bcctr
                stop = unconditional(word) && !lk(word);
            } else {  // rfi
                stop = true;
            }
            if (stop) break;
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
        if (opcode(word) != 16 || lk(word) || !(rd(word) & 4)) continue;
        uint32_t start = branch_target(branch, word);
        if (start >= compiled_range || !flags_[start / 4] || start >= branch || branch - start > max_spin_span)
            continue;

        auto loop = std::make_unique<SpinLoop>();
        uint32_t bases = 0, written = 0;  // register masks
        bool accepted = true;
        for (uint32_t address = start; address < branch && accepted; address += 4) {
            uint32_t w = image[address / 4];
            const ppc::Instruction* row = flags_[address / 4] ? ppc::find_instruction(w) : nullptr;
            uint8_t size = 0;
            switch (row == nullptr ? 0 : row->primary) {
            case 32: size = 4; break;  // lwz
            case 34: size = 1; break;  // lbz
            case 40:
            case 42: size = 2; break;  // lhz, lha
            case 10:
            case 11: break;  // cmpli, cmpi
            case 31:
                accepted = row->extended == 0 || row->extended == 32;  // cmp, cmpl
                break;
            default: accepted = false; break;
            }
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
