#include "app/testing/test_switches.h"

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/run/plain_numbers.h"
#include "board/state_diff.h"
#include "board/tarsus.h"

namespace {

constexpr uint64_t second_ns = 1'000'000'000ull;
constexpr uint64_t fnv_basis = 0x14650fb0739d0383ull;
constexpr uint64_t fnv_prime = 0x100000001b3ull;

bool write_whole(const std::filesystem::path& path, const void* data, size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (out) return true;
    error = "can't write " + path.string();
    return false;
}

}  // namespace

ScreenClock parse_screen_clock(const char* text) {
    ScreenClock clock;
    if (text == nullptr) return clock;
    const double rate = atof_plain(text);
    if (!(rate > 1)) return clock;
    // The grid's period is a whole number of nanoseconds: at least one.
    clock.rate = std::min(rate, most_screen_clock_rate);
    if (const char* comma = std::strchr(text, ',')) clock.refresh = atof_plain(comma + 1);
    return clock;
}

uint64_t screen_clock_wait(ScreenClock& clock, uint64_t now) {
    if (!(clock.rate > 1)) return 0;
    if (clock.next_tick == 0) clock.next_tick = now;
    // Whole periods, so that the grid stays where the first present put it.
    const uint64_t period = uint64_t(1e9 / clock.rate);
    if (clock.next_tick <= now) clock.next_tick += ((now - clock.next_tick) / period + 1) * period;
    const uint64_t wait = clock.next_tick - now;
    return wait < second_ns ? wait : 0;
}

PictureLoad parse_picture_load(const char* text) {
    PictureLoad load;
    if (text == nullptr) return load;
    load.ms = atof_plain(text);
    if (const char* colon = std::strchr(text, ':')) load.seconds = atof_plain(colon + 1);
    return load;
}

double picture_load_ms(const PictureLoad& load, double since_start, int scale) {
    if (!(load.ms > 0) || !(since_start < 5 + load.seconds)) return 0;
    return load.ms * scale * scale;
}

uint64_t ram_fingerprint(const uint8_t* bytes, size_t size) {
    uint64_t hash = fnv_basis;
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= fnv_prime;
    }
    return hash;
}

void TestSwitches::read(uint64_t now) {
    screen_clock = parse_screen_clock(std::getenv("QZ3_TEST_SCREEN_HZ"));
    load = parse_picture_load(std::getenv("QZ3_TEST_LOAD"));
    load_since = now;
    no_pictures = std::getenv("QZ3_TEST_NO_PICTURES") != nullptr;
    const char* path = std::getenv("QZ3_TEST_RAM_LOG");
    ram_log_path = path ? path : "";
}

double TestSwitches::refresh_rate(const std::function<double()>& display) const {
    if (screen_clock.rate > 1) return screen_clock.refresh;
    return display ? display() : 0;
}

void TestSwitches::after_present(uint64_t now) {
    const uint64_t wait = screen_clock_wait(screen_clock, now);
    if (wait > 0) SDL_DelayNS(wait);
}

void TestSwitches::after_drawing(uint64_t now, int scale) const {
    const double since = now > load_since ? double(now - load_since) / 1e9 : 0.0;
    const double ms = picture_load_ms(load, since, scale);
    if (ms > 0) SDL_DelayNS(uint64_t(ms * 1e6));
}

void TestSwitches::frame_published(uint64_t count, const uint8_t* ram, size_t size) {
    if (ram_log_path.empty()) return;
    if (!ram_log_tried) {
        ram_log_tried = true;
        ram_log = std::fopen(ram_log_path.c_str(), "w");
    }
    if (!ram_log || count % ram_log_every != 0) return;
    std::fprintf(ram_log, "%llu %016llx\n", (unsigned long long)count, (unsigned long long)ram_fingerprint(ram, size));
    std::fflush(ram_log);
}

bool write_match_state(tk::Tarsus& board, const std::string& folder, uint32_t frame, std::string& error) {
    std::vector<uint8_t> state;
    std::vector<tk::StateSection> index;
    board.save_state(state, &index);
    const std::filesystem::path base = std::filesystem::path(folder) / ("match_state_" + std::to_string(frame));
    const std::string sections = tk::state_index_text(index);
    return write_whole(base.string() + ".bin", state.data(), state.size(), error) &&
           write_whole(base.string() + ".sections", sections.data(), sections.size(), error);
}
