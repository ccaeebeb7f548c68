#include "platform/vulkan_devices.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

std::vector<VulkanDevice> vulkan_devices() {
    void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!loader) return {};
    std::vector<VulkanDevice> devices;
    const auto get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader, "vkGetInstanceProcAddr"));
    const auto create_instance =
        get_proc ? reinterpret_cast<PFN_vkCreateInstance>(get_proc(nullptr, "vkCreateInstance")) : nullptr;

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Quazar 3 Dudodi";
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (create_instance && create_instance(&create, nullptr, &instance) == VK_SUCCESS) {
        auto find = [&](const char* name) { return get_proc(instance, name); };
        const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(find("vkDestroyInstance"));
        const auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(find("vkEnumeratePhysicalDevices"));
        const auto properties_of =
            reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(find("vkGetPhysicalDeviceProperties"));
        const auto memory_of =
            reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(find("vkGetPhysicalDeviceMemoryProperties"));
        uint32_t count = 0;
        if (enumerate && properties_of && memory_of && enumerate(instance, &count, nullptr) == VK_SUCCESS) {
            std::vector<VkPhysicalDevice> handles(count);
            // VK_INCOMPLETE: a device went away between the calls; the ones given still count.
            const VkResult listed = enumerate(instance, &count, handles.data());
            if (listed == VK_SUCCESS || listed == VK_INCOMPLETE) {
                handles.resize(count);
                for (VkPhysicalDevice handle : handles) {
                    VkPhysicalDeviceProperties properties{};
                    VkPhysicalDeviceMemoryProperties memory{};
                    properties_of(handle, &properties);
                    memory_of(handle, &memory);
                    VulkanDevice device;
                    device.name.assign(properties.deviceName,
                                       strnlen(properties.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE));
                    device.cpu = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
                    for (uint32_t h = 0; h < memory.memoryHeapCount && h < VK_MAX_MEMORY_HEAPS; ++h)
                        if (memory.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                            device.local_bytes = std::max<uint64_t>(device.local_bytes, memory.memoryHeaps[h].size);
                    devices.push_back(device);
                }
            }
        }
        if (destroy) destroy(instance, nullptr);
    }
    dlclose(loader);
    return devices;
}
