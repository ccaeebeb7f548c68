#include "online/online.h"

namespace {

std::string dashed(const std::string& code) {
    return code.size() == 6 ? code.substr(0, 3) + "-" + code.substr(3) : std::string();
}

}  // namespace

std::string Online::room_code_text() const { return dashed(room_code); }

std::string Online::watch_code_text() const { return dashed(watch_code); }
