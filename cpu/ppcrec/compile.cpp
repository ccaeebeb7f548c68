// Construction, the compile driver with its statistics, and the switches read at start.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/ppcrec/rec.h"
#include "cpu/ppcrec/translator.h"

namespace ppcrec {

std::string stats_line(const Stats& stats) {
    char text[160];
    std::snprintf(text, sizeof text, "dudodiiled %zu instructions (%zu native) to %zu KB of native code in %.0f ms\n",
                  size_t(stats.instructions), size_t(stats.native), size_t(stats.code_bytes / 1024),
                  stats.milliseconds);
    return text;
}

Rec::Rec() = default;

Rec::~Rec() { release_code(); }

void Rec::release_code() {
    if (code_ != nullptr) sljit_free_code(code_, nullptr);
    code_ = nullptr;
    entry_function_ = nullptr;
}

bool Rec::takes_in(uint32_t address, const std::vector<uint32_t>& image) const {
    if (address % 4 != 0 || address >= uint64_t(image.size()) * 4 || address >= ppc::ram_size) return false;
    uint32_t word = image[address / 4];
    if (!is_known(word) || cpu_->ram == nullptr) return false;
    uint32_t in_ram;
    std::memcpy(&in_ram, cpu_->ram + address, 4);
    return in_ram == word;
}

size_t Rec::targets_to_compile() const {
    if (cpu_ == nullptr || cpu_->ram == nullptr) return 0;
    size_t count = 0;
    for (uint32_t address : missed_entries)
        if (takes_in(address, snapshot_) && (address >= compiled_range || !flags_[address / 4])) ++count;
    return count;
}

bool Rec::compile(ppc::Cpu& cpu, const std::vector<uint32_t>& image, const uint32_t* entries, size_t entry_count,
                  Stats* stats) {
    auto started = std::chrono::steady_clock::now();
    cpu_ = &cpu;
    // Compiled code is code in main RAM: an image beyond it could never be fetched from there.
    uint32_t size = uint32_t(std::min<uint64_t>(uint64_t(image.size()) * 4, ppc::ram_size));
    // Code reached only through computed branches, found by running it. What earlier runs found
    // stays only while the image and RAM still hold an instruction there (another game, or RAM
    // that no longer holds the program, drops it).
    std::erase_if(found_entries_, [&](uint32_t address) { return !takes_in(address, image); });
    if (cpu.ram != nullptr)
        for (uint32_t address : missed_entries)
            if (takes_in(address, image) &&
                std::find(found_entries_.begin(), found_entries_.end(), address) == found_entries_.end())
                found_entries_.push_back(address);
    missed_entries.clear();
    std::vector<uint32_t> starts(entries, entries + entry_count);
    starts.insert(starts.end(), found_entries_.begin(), found_entries_.end());
    std::vector<uint32_t> words = discover(image, 0, size, starts);

    size_t count = size / 4;
    flags_.assign(count, 0);
    modified_.assign(count, 0);
    remaining_.assign(count, 0);
    tests_rounding_.assign(count, 0);
    // Every image word, compiled or not, so that revalidate can compare whole runs at once;
    // only the compiled words' copies are ever looked at one by one.
    snapshot_.assign(image.begin(), image.begin() + ptrdiff_t(count));
    modified_count_ = 0;
    stale_told_ = false;
    for (uint32_t address : words) flags_[address / 4] = 1;
    compiled_range = size;
    compiled_flags = flags_.data();
    spin_loops_.clear();
    // The native code indexes the table by address, so it must have its place before emission.
    entries_.assign(count, nullptr);

    sljit_compiler* compiler = sljit_create_compiler(nullptr);
    if (compiler == nullptr) {
        enabled_ = false;
        return false;
    }
    detect_spin_loops(image, words);

    Translator translator(compiler, *this, image, words, calls_only());
    translator.emit_program();
    void* code = nullptr;
    if (sljit_get_compiler_error(compiler) == SLJIT_SUCCESS && !no_executable_memory)
        code = sljit_generate_code(compiler, 0, nullptr);
    if (code == nullptr) {
        // The previous code stays allocated, but nothing enters it any more.
        sljit_free_compiler(compiler);
        enabled_ = false;
        return false;
    }
    translator.fill_entries();
    uint64_t code_bytes = sljit_get_generated_code_size(compiler);
    sljit_free_compiler(compiler);

    release_code();
    code_ = code;
    entry_function_ = reinterpret_cast<EntryFunction>(code);
    enabled_ = true;
    revalidate();

    if (stats != nullptr) {
        stats->instructions = words.size();
        stats->native = translator.native_count();
        stats->code_bytes = code_bytes;
        auto elapsed = std::chrono::steady_clock::now() - started;
        stats->milliseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
    }
    return true;
}

}  // namespace ppcrec
