#include "app/start/system_report.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <SDL3/SDL_cpuinfo.h>
#include <SDL3/SDL_platform.h>

#include "app/game/cores.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A value of os-release: plain, or in single or double quotes with backslash escapes.
std::string os_release_value(std::string value) {
    value = trimmed(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        std::string plain;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[0] == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
            plain += value[i];
        }
        return plain;
    }
    return value;
}

std::string distribution(const std::string& root) {
    std::string text = read_text(root + "/etc/os-release");
    if (text.empty()) text = read_text(root + "/usr/lib/os-release");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("PRETTY_NAME=", 0) == 0) return os_release_value(line.substr(12));
    return "";
}

std::string processor_name(const std::string& root) {
    std::istringstream lines(read_text(root + "/proc/cpuinfo"));
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "model name") continue;
        const std::string name = trimmed(line.substr(colon + 1));
        if (!name.empty()) return name;
        break;
    }
    return "an unknown CPU";
}

bool read_number(const std::string& path, long& value) {
    const std::string text = trimmed(read_text(path));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
    value = std::stol(text);
    return true;
}

// Cores and their threads by kind from the topology; empty when the topology cannot be read.
std::string cores_text(const std::string& root) {
    const std::string cpu_folder = root + "/sys/devices/system/cpu";
    const std::vector<int> cpus = read_cpu_list(read_text(cpu_folder + "/online"));
    if (cpus.empty()) return "";
    const CoreClasses table = read_core_classes(root);

    struct Core {
        int threads = 0;
        uint8_t cls = 0;
    };
    std::map<std::tuple<long, long, long>, Core> cores;  // by package, die and core
    for (const int cpu : cpus) {
        const std::string topology = cpu_folder + "/cpu" + std::to_string(cpu) + "/topology/";
        long package = 0, die = 0, core = 0;
        if (!read_number(topology + "physical_package_id", package) || !read_number(topology + "core_id", core))
            return "";
        read_number(topology + "die_id", die);
        Core& c = cores[{package, die, core}];
        ++c.threads;
        if (size_t(cpu) < table.classes.size()) c.cls = std::max(c.cls, table.classes[size_t(cpu)]);
    }
    int fast_cores = 0, fast_threads = 0, other_cores = 0, other_threads = 0;
    for (const auto& [key, core] : cores) {
        const bool fast = !table.hybrid || core.cls == table.best_class;
        (fast ? fast_cores : other_cores) += 1;
        (fast ? fast_threads : other_threads) += core.threads;
    }
    char text[160];
    if (other_cores == 0)
        std::snprintf(text, sizeof text, "%d cores (%d threads)", fast_cores, fast_threads);
    else
        std::snprintf(text, sizeof text, "%d performance cores (%d threads), %d efficiency cores (%d threads)",
                      fast_cores, fast_threads, other_cores, other_threads);
    return text;
}

}  // namespace

SystemFacts this_machine() {
    SystemFacts facts;
    struct utsname names;
    if (uname(&names) == 0) facts.kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    facts.platform = SDL_GetPlatform();
    facts.logical_processors = SDL_GetNumLogicalCPUCores();
    facts.hardware_threads = std::thread::hardware_concurrency();
    facts.gpus = gpu_names();
    return facts;
}

std::string describe_system(const SystemFacts& facts) {
    std::string system = distribution(facts.root);
    if (!facts.kernel.empty()) system += (system.empty() ? "" : ", ") + facts.kernel;
    if (system.empty()) system = facts.platform;

    std::string cores = cores_text(facts.root);
    if (cores.empty()) cores = std::to_string(facts.hardware_threads) + " threads";

    std::string line = processor_name(facts.root) + ", " + cores + ", " + std::to_string(facts.logical_processors) +
                       " logical processors; " + system;
    if (!facts.gpus.empty()) line += "; GPU " + facts.gpus;
    return line;
}

std::string system_description() { return describe_system(this_machine()); }

std::string gpu_names_of(const std::vector<VulkanDevice>& devices) {
    std::string names;
    for (const VulkanDevice& device : devices) {
        if (device.cpu) continue;
        if (!names.empty()) names += ", ";
        names += device.name + " (" + std::to_string(device.local_bytes >> 20) + " MB)";
    }
    return names;
}

std::string gpu_names() { return gpu_names_of(vulkan_devices()); }
