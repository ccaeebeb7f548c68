// Performance and efficiency cores. On a processor with two kinds of cores the host counts how
// often the game's frames and the CPU rasteriser's bands ran on a performance core, and the
// pace report shows the shares; on a processor of one kind nothing is counted.
//
// The kinds come from sysfs: each logical processor's cpu_capacity where the kernel reports
// one (the highest capacity is the performance class), else the cpu_core and cpu_atom lists of
// a hybrid processor's two kinds.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CoreClasses {
    std::vector<uint8_t> classes;  // by logical processor number; 0 for a processor not reported
    uint8_t best_class = 0;        // the performance cores' class
    bool hybrid = false;           // classes were reported and not all alike
};

// The table read under `root` ("/" for this machine).
CoreClasses read_core_classes(const std::string& root);
// This machine's table, read on first use.
const CoreClasses& core_classes();

// Logical processor numbers of a sysfs list such as "0-3,8,10-11"; empty for a text that is
// not one.
std::vector<int> read_cpu_list(const std::string& text);

// Where frames and bands ran since the last report.
class CoreCounts {
public:
    void count_frame(const CoreClasses& table, int cpu);
    void count_band(const CoreClasses& table, int cpu);
    // "on the performance cores: the drawing N% (of N bands), the game N% (of N frames)", and
    // the counts start again; empty when the table is not hybrid.
    std::string report(const CoreClasses& table);

private:
    std::atomic<uint64_t> frames{0}, frames_fast{0}, bands{0}, bands_fast{0};
};

// At start-up: on a hybrid processor, installs count_band_core as the rasteriser's band hook.
// (Throttling of a background process has no switch for a process of its own here.)
void prefer_performance();
// After every board frame that made pictures or ran unseen at boot, on the thread that ran it.
void count_frame_core();
// The band hook: on the thread that runs the band.
void count_band_core();
// The report of this process's counts.
std::string core_report();
