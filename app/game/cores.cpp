#include "app/game/cores.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "video/row_pool.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool read_number(const std::string& path, long& value) {
    const std::string text = read_text(path);
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0xFFFFFFFL) return false;
    }
    return true;
}

// The processors that are on, or every cpuN folder when the list cannot be read.
std::vector<int> online_processors(const std::string& cpu_folder) {
    std::vector<int> cpus = read_cpu_list(read_text(cpu_folder + "/online"));
    if (!cpus.empty()) return cpus;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cpu_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 3 && name.rfind("cpu", 0) == 0 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos && name.size() < 10)
            cpus.push_back(std::stoi(name.substr(3)));
    }
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

void count(const CoreClasses& table, int cpu, std::atomic<uint64_t>& counted, std::atomic<uint64_t>& fast) {
    if (!table.hybrid) return;
    counted.fetch_add(1, std::memory_order_relaxed);
    if (cpu >= 0 && size_t(cpu) < table.classes.size() && table.classes[size_t(cpu)] == table.best_class)
        fast.fetch_add(1, std::memory_order_relaxed);
}

CoreCounts& process_counts() {
    static CoreCounts counts;
    return counts;
}

}  // namespace

std::vector<int> read_cpu_list(const std::string& text) {
    std::vector<int> cpus;
    size_t at = 0;
    auto number = [&](int& value) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            if (value > 65535) return false;
        }
        return true;
    };
    while (at < text.size() && text[at] != '\n') {
        int first = 0, last = 0;
        if (!number(first)) return {};
        last = first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (!number(last) || last < first) return {};
        }
        for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
        if (at < text.size() && text[at] == ',') ++at;
    }
    return cpus;
}

CoreClasses read_core_classes(const std::string& root) {
    const std::string cpu_folder = root + "/sys/devices/system/cpu";
    std::vector<std::pair<int, long>> capacities;
    for (const int cpu : online_processors(cpu_folder)) {
        long capacity = 0;
        if (read_number(cpu_folder + "/cpu" + std::to_string(cpu) + "/cpu_capacity", capacity))
            capacities.push_back({cpu, capacity});
    }

    CoreClasses table;
    auto put = [&](int cpu, uint8_t cls) {
        if (table.classes.size() <= size_t(cpu)) table.classes.resize(size_t(cpu) + 1, 0);
        table.classes[size_t(cpu)] = cls;
    };
    if (!capacities.empty()) {
        // Each distinct capacity is a class, the lowest 1.
        std::vector<long> distinct;
        for (const auto& [cpu, capacity] : capacities) distinct.push_back(capacity);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() > 254) return {};
        for (const auto& [cpu, capacity] : capacities)
            put(cpu, uint8_t(1 + (std::lower_bound(distinct.begin(), distinct.end(), capacity) - distinct.begin())));
    } else {
        for (const int cpu : read_cpu_list(read_text(root + "/sys/devices/cpu_atom/cpus"))) put(cpu, 1);
        for (const int cpu : read_cpu_list(read_text(root + "/sys/devices/cpu_core/cpus"))) put(cpu, 2);
    }
    uint8_t lowest = 255;
    for (const uint8_t cls : table.classes) {
        if (cls == 0) continue;
        table.best_class = std::max(table.best_class, cls);
        lowest = std::min(lowest, cls);
    }
    table.hybrid = table.best_class != 0 && lowest != table.best_class;
    return table;
}

const CoreClasses& core_classes() {
    static const CoreClasses table = read_core_classes("");
    return table;
}

void CoreCounts::count_frame(const CoreClasses& table, int cpu) { count(table, cpu, frames, frames_fast); }

void CoreCounts::count_band(const CoreClasses& table, int cpu) { count(table, cpu, bands, bands_fast); }

std::string CoreCounts::report(const CoreClasses& table) {
    if (!table.hybrid) return "";
    const uint64_t f = frames.exchange(0), ff = frames_fast.exchange(0);
    const uint64_t b = bands.exchange(0), bf = bands_fast.exchange(0);
    const double drawing = b ? double(bf) * 100.0 / double(b) : 0.0;
    const double game = f ? double(ff) * 100.0 / double(f) : 0.0;
    char line[160];
    std::snprintf(line, sizeof line,
                  "on the performance cores: the drawing %.0f%% (of %llu bands), the game %.0f%% (of %llu frames)",
                  drawing, static_cast<unsigned long long>(b), game, static_cast<unsigned long long>(f));
    return line;
}

void prefer_performance() {
    if (core_classes().hybrid) row_pool::chunk_hook = &count_band_core;
}

void count_frame_core() { process_counts().count_frame(core_classes(), sched_getcpu()); }

void count_band_core() { process_counts().count_band(core_classes(), sched_getcpu()); }

std::string core_report() { return process_counts().report(core_classes()); }
