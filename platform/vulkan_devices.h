// The machine's Vulkan devices by name, through the Vulkan loader (libvulkan.so.1) opened at
// run time: a machine without it lists none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VulkanDevice {
    std::string name;
    bool cpu = false;          // a software device that draws on the processor
    uint64_t local_bytes = 0;  // its largest device-local memory heap
};

std::vector<VulkanDevice> vulkan_devices();
