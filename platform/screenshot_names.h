// Where screenshots go and what they are called: the data folder's "/Screenshots" folder, files
// "/qz3_%04d.png" numbered 1 to 9999.
#pragma once

#include <string>

// The data folder's screenshot folder, made with its parents when missing (errors ignored).
std::string screenshot_folder(const std::string& data_folder);

// The run's counter of screenshot names. Each run fills the first free numbers after the last
// one it used; once 9999 is reached, that name is used again and its file replaced.
class ScreenshotNames {
public:
    std::string next(const std::string& folder);

private:
    int counter = 0;
};
