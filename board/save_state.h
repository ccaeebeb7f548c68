// Save states: the whole board in one byte vector, "QZ3S" version 2, in named sections. Netplay
// saves one per frame and loads them to roll back, and spectating ships them to watchers, so a
// state may come from another machine: the reader checks every size and index it reads, and a
// refused state leaves the board exactly as it was.
//
// Layout (values little-endian, as the host stores them):
//   0   "QZ3S"          4   version 2          8   session id        12  load count
//   16  change stamp at saving (u64, upper half 0)
//   24  the memories: RAM, backup, security, then the five tracked regions (state_sections)
//   then the sections "cpu" (697 bytes), "board" (906 + queued sound bytes), "tile generator"
//   (257) and "chip3d" (77 + 8 per deferred write + 4 per FIFO word).
// The section names appear only in the optional index, never in the bytes.
//
// A writer handed a vector that holds an earlier state of the same session (same session id and
// load count) copies only the region pages stamped after that state; RAM, backup and security
// RAM are always copied whole. The reader of a same-session state copies only the pages stamped
// after it; of any other state, the pages that differ.
//
// Tarsus::save_state, load_state, state_size and the tail sections are in save_state.cpp.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tk {

inline constexpr char state_magic[4] = {'Q', 'Z', '3', 'S'};
inline constexpr uint32_t state_version = 2;
inline constexpr uint64_t state_header_size = 24;

// The memory sections in state order, at fixed offsets.
struct StateMemory {
    const char* name;
    uint64_t offset;
    uint64_t size;
};
inline constexpr StateMemory state_memories[8] = {
    {"ram", 0x18, 0x800000},
    {"backup", 0x800018, 0x20000},
    {"security", 0x820018, 0x20000},
    {"tile ram", 0x840018, 0x120000},
    {"culling ram", 0x960018, 0x440000},
    {"culling ram (high)", 0xDA0018, 0x140000},
    {"polygon ram", 0xEE0018, 0x400000},
    {"texture ram", 0x12E0018, 0x800000},
};
inline constexpr int first_region_memory = 3;            // state_memories[3 + i] is TrackedRegion i
inline constexpr uint64_t state_fixed_size = 0x1AE0018;  // 28,180,504 bytes

// What a state may hold of queued work; more is refused.
inline constexpr uint64_t max_state_sound_bytes = 65536;
inline constexpr uint64_t max_state_deferred_writes = 16777216;
inline constexpr uint64_t max_state_fifo_words = 0x40000;  // 1 MB

// Each device record has its part of the tail beside it: `transfer_state(io, record)` walks the
// record's saved fields in state order, with `record` const when writing. `io` is the writer or
// the reader of save_state.cpp: io.field(v) is a value at its own width, io.fields(a) an array as
// stored, io.flag(b) a flag as one byte, 0 or 1.
template <typename T, typename Record>
concept RecordOf = std::same_as<std::remove_const_t<T>, Record>;

// An entry of the optional index the writer fills: where a section begins.
struct StateSection {
    const char* name;
    uint64_t offset;  // bytes from the state's start
};

// Appends to `out`; at each section start, an index entry when `index` is given.
struct StateWriter {
    std::vector<uint8_t>& out;
    std::vector<StateSection>* index = nullptr;

    void section(const char* name) {
        if (index != nullptr) index->push_back({name, out.size()});
    }
    void bytes(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

// Reads from [position, end); every read checks that enough bytes remain, and a short read, or
// any check that fails, clears `ok`. Once `ok` is clear nothing more is read.
struct StateReader {
    bool ok = true;
    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;

    uint64_t left() const { return uint64_t(end - position); }
    bool fail() { return ok = false; }
    bool bytes(void* data, size_t size) {
        if (!ok || left() < size) return fail();
        if (size != 0)  // an empty vector's data may be null
            std::memcpy(data, position, size);
        position += size;
        return true;
    }
    template <typename T>
    bool value(T& v) {
        return bytes(&v, sizeof v);
    }
};

}  // namespace tk
