// The one-line description of the machine that ends the log's banner, and the machine's
// graphics adapters by name for the log and the renderer's choice.
#pragma once

#include <string>
#include <vector>

#include "platform/vulkan_devices.h"

// What the description is made of. The files are read under `root`: /etc/os-release,
// /proc/cpuinfo and the processors' sysfs topology.
struct SystemFacts {
    std::string root;               // "" for this machine
    std::string kernel;             // the kernel's name, release and machine, as uname gives them
    std::string platform;           // SDL's name of the platform, when nothing better is known
    int logical_processors = 0;     // as SDL counts them
    unsigned hardware_threads = 0;  // as the standard library counts them
    std::string gpus;               // gpu_names
};

SystemFacts this_machine();

// "<processor>, <cores>, <count> logical processors; <system>[; GPU <adapters>]".
std::string describe_system(const SystemFacts& facts);
std::string system_description();

// The hardware adapters, "<name> (<memory> MB)" joined with ", "; software devices are left out.
std::string gpu_names_of(const std::vector<VulkanDevice>& devices);
std::string gpu_names();
