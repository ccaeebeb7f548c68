#include "platform/screenshot_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

std::string screenshot_folder(const std::string& data_folder) {
    const std::string folder = data_folder + "/Screenshots";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string ScreenshotNames::next(const std::string& folder) {
    while (counter < last_screenshot) {
        ++counter;
        char name[32];
        std::snprintf(name, sizeof name, "/qz3_%04d.png", counter);
        const std::string path = folder + name;
        std::error_code error;
        const bool present = std::filesystem::exists(std::filesystem::symlink_status(path, error));
        // A name whose state cannot be read is taken, like a free one.
        if (!present || error) return path;
    }
    return "";
}
