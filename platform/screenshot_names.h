// Where screenshots go and what they are called: the data folder's "/Screenshots" folder, files
// "/qz3_%04d.png" numbered from 1 (past 9999 the numbers grow a digit).
#pragma once

#include <string>

inline constexpr int last_screenshot = 999999;

// The data folder's screenshot folder, made with its parents when missing (errors ignored).
std::string screenshot_folder(const std::string& data_folder);

// The run's counter of screenshot names. Each run fills the first free numbers after the last
// one it used, so that no screenshot is ever written over.
class ScreenshotNames {
public:
    // The next free name; empty once the numbers up to `last_screenshot` are all taken.
    std::string next(const std::string& folder);

private:
    int counter = 0;
};
