#include "app/start/system_report.h"

#include <sched.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "app/game/cores.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

// A machine as its files tell it: os-release, cpuinfo and the processors' sysfs folders.
struct Machine {
    std::string os_release = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n";
    std::string model = "AMD Ryzen 7 5800X 8-Core Processor";
    // Per logical processor: package, core, and the capacity (0: no cpu_capacity file).
    struct Cpu {
        int package, core, capacity;
    };
    std::vector<Cpu> cpus;
    std::string online;  // empty: "0-(n-1)"
    std::string atom_list, core_list;
};

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error)) << error;
}

void lay_out(const fs::path& root, const Machine& m) {
    if (!m.os_release.empty()) put(root / "etc/os-release", m.os_release);
    std::string cpuinfo;
    for (size_t i = 0; i < m.cpus.size(); ++i)
        cpuinfo += "processor\t: " + std::to_string(i) + "\nmodel name\t: " + m.model + "\nflags\t\t: fpu\n\n";
    put(root / "proc/cpuinfo", cpuinfo);
    const fs::path cpu = root / "sys/devices/system/cpu";
    put(cpu / "online", (m.online.empty() ? "0-" + std::to_string(m.cpus.size() - 1) : m.online) + "\n");
    for (size_t i = 0; i < m.cpus.size(); ++i) {
        const fs::path one = cpu / ("cpu" + std::to_string(i));
        put(one / "topology/physical_package_id", std::to_string(m.cpus[i].package) + "\n");
        put(one / "topology/core_id", std::to_string(m.cpus[i].core) + "\n");
        if (m.cpus[i].capacity) put(one / "cpu_capacity", std::to_string(m.cpus[i].capacity) + "\n");
    }
    if (!m.atom_list.empty()) put(root / "sys/devices/cpu_atom/cpus", m.atom_list + "\n");
    if (!m.core_list.empty()) put(root / "sys/devices/cpu_core/cpus", m.core_list + "\n");
}

// n cores with two threads each, threads numbered as Linux numbers them (siblings n apart).
std::vector<Machine::Cpu> smt_cores(int n, int capacity) {
    std::vector<Machine::Cpu> cpus;
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < n; ++c) cpus.push_back({0, c, capacity});
    return cpus;
}

SystemFacts facts_of(const fs::path& root, int logical) {
    SystemFacts f;
    f.root = root.string();
    f.kernel = "Linux 6.1.0-18-amd64 x86_64";
    f.platform = "Linux";
    f.logical_processors = logical;
    f.hardware_threads = unsigned(logical);
    return f;
}

}  // namespace

TEST(system_report, the_description_of_fixture_machines) {
    Machine one_class;
    one_class.cpus = smt_cores(8, 1024);

    Machine hybrid;  // an Intel hybrid part: 6 performance cores with two threads, 8 efficiency cores
    hybrid.model = "12th Gen Intel(R) Core(TM) i7-12700H   ";
    hybrid.cpus = smt_cores(6, 0);
    for (int c = 0; c < 8; ++c) hybrid.cpus.push_back({0, 6 + c, 0});
    hybrid.core_list = "0-11";
    hybrid.atom_list = "12-19";

    Machine capacities;  // an ARM part with big and little cores, told by cpu_capacity
    capacities.model = "";
    capacities.cpus = {{0, 0, 446}, {0, 1, 446}, {0, 2, 446}, {0, 3, 446}, {0, 4, 1024}, {0, 5, 1024}};
    capacities.os_release = "";

    Machine deck;
    deck.model = "AMD Custom APU 0405";
    deck.os_release = "PRETTY_NAME='SteamOS'\n";
    deck.cpus = smt_cores(4, 0);

    Machine bare;  // no topology can be read
    bare.model = " ";
    bare.cpus = {{0, 0, 0}};
    bare.online = "junk";

    const struct {
        const char* what;
        const Machine* machine;
        int logical;
        std::string gpus;
        std::string line;
    } cases[] = {
        {"one class", &one_class, 16, "",
         "AMD Ryzen 7 5800X 8-Core Processor, 8 cores (16 threads), 16 logical processors; Debian GNU/Linux 12 "
         "(bookworm), Linux 6.1.0-18-amd64 x86_64"},
        {"hybrid", &hybrid, 20, "NVIDIA GeForce RTX 3060 (6144 MB)",
         "12th Gen Intel(R) Core(TM) i7-12700H, 6 performance cores (12 threads), 8 efficiency cores (8 threads), 20 "
         "logical processors; Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64; GPU NVIDIA GeForce RTX "
         "3060 (6144 MB)"},
        {"capacities", &capacities, 6, "",
         "an unknown CPU, 2 performance cores (2 threads), 4 efficiency cores (4 threads), 6 logical processors; "
         "Linux 6.1.0-18-amd64 x86_64"},
        {"Steam Deck", &deck, 8, "",
         "AMD Custom APU 0405, 4 cores (8 threads), 8 logical processors; SteamOS, Linux "
         "6.1.0-18-amd64 x86_64"},
        {"no topology", &bare, 3, "",
         "an unknown CPU, 3 threads, 3 logical processors; Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 "
         "x86_64"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        lay_out(dir.path(), *c.machine);
        SystemFacts facts = facts_of(dir.path(), c.logical);
        facts.gpus = c.gpus;
        EXPECT_EQ(describe_system(facts), c.line) << c.what;
    }

    // With neither os-release nor the kernel's names, SDL's platform name stands.
    const TempDir empty;
    SystemFacts facts = facts_of(empty.path(), 1);
    facts.kernel = "";
    EXPECT_EQ(describe_system(facts), "an unknown CPU, 1 threads, 1 logical processors; Linux");
}

TEST(system_report, gpu_names_leave_software_devices_out) {
    EXPECT_EQ(gpu_names_of({}), "");
    EXPECT_EQ(gpu_names_of({{"llvmpipe (LLVM 15.0.6, 256 bits)", true, 0}}), "");
    EXPECT_EQ(gpu_names_of({{"AMD Radeon RX 6600", false, 8ull << 30},
                            {"llvmpipe", true, 0},
                            {"Intel(R) UHD Graphics 770", false, (512ull << 20) + 12345}}),
              "AMD Radeon RX 6600 (8192 MB), Intel(R) UHD Graphics 770 (512 MB)");
}

TEST(system_report, this_machine_through_the_vulkan_loader) {
    // Mesa's software device is listed, as a device of the processor, and so never named.
    const std::vector<VulkanDevice> devices = vulkan_devices();
    bool software = false;
    for (const VulkanDevice& d : devices)
        software = software || (d.cpu && d.name.find("llvmpipe") != std::string::npos);
    EXPECT_TRUE(software) << "mesa-vulkan-drivers lists lavapipe";
    const std::string line = system_description();
    EXPECT_NE(line.find(" logical processors; "), std::string::npos) << line;
    if (gpu_names().empty()) {
        EXPECT_EQ(line.find("; GPU "), std::string::npos) << line;
    }
}

TEST(cores, classes_and_counting) {
    Machine hybrid;
    hybrid.cpus = smt_cores(2, 0);
    hybrid.cpus.push_back({0, 2, 0});
    hybrid.core_list = "0-3";
    hybrid.atom_list = "4";
    Machine one;
    one.cpus = smt_cores(4, 1024);
    Machine none;
    none.cpus = smt_cores(2, 0);

    const TempDir a, b, c;
    lay_out(a.path(), hybrid);
    lay_out(b.path(), one);
    lay_out(c.path(), none);
    const CoreClasses h = read_core_classes(a.path().string());
    EXPECT_EQ(h.classes, (std::vector<uint8_t>{2, 2, 2, 2, 1}));
    EXPECT_EQ(h.best_class, 2);
    EXPECT_TRUE(h.hybrid);
    EXPECT_FALSE(read_core_classes(b.path().string()).hybrid);
    EXPECT_TRUE(read_core_classes(c.path().string()).classes.empty());

    CoreCounts counts;
    EXPECT_EQ(counts.report(h), "on the performance cores: the drawing 0% (of 0 bands), the game 0% (of 0 frames)");
    // Frames on processor 0 (performance), 4 (efficiency) and 9 (beyond the table).
    for (const int cpu : {0, 0, 4, 9}) counts.count_frame(h, cpu);
    for (const int cpu : {1, 4, 4}) counts.count_band(h, cpu);
    EXPECT_EQ(counts.report(h), "on the performance cores: the drawing 33% (of 3 bands), the game 50% (of 4 frames)");
    EXPECT_EQ(counts.report(h), "on the performance cores: the drawing 0% (of 0 bands), the game 0% (of 0 frames)")
        << "a report starts the counts again";

    const CoreClasses flat = read_core_classes(b.path().string());
    counts.count_frame(flat, 0);
    counts.count_band(flat, 0);
    EXPECT_EQ(counts.report(flat), "");
    EXPECT_EQ(counts.report(h), "on the performance cores: the drawing 0% (of 0 bands), the game 0% (of 0 frames)")
        << "nothing was counted on one class";
}

TEST(cores, cpu_lists) {
    const std::map<std::string, std::vector<int>> cases = {
        {"0-3\n", {0, 1, 2, 3}}, {"0,2,4-5", {0, 2, 4, 5}}, {"7", {7}}, {"", {}}, {"x", {}}, {"3-1", {}}, {"1-", {}},
    };
    for (const auto& [text, cpus] : cases) EXPECT_EQ(read_cpu_list(text), cpus) << text;
}

TEST(cores, this_machine_counts_only_when_hybrid) {
    prefer_performance();
    count_frame_core();
    count_band_core();
    EXPECT_EQ(core_report().empty(), !core_classes().hybrid);
}
