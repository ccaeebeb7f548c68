// The real-time clock: one decimal digit per read, from the host's clock or a fixed time.
#include <ctime>

#include "board/tarsus.h"

namespace tk {

uint32_t Tarsus::rtc_digit(uint32_t index) const {
    std::tm t{};
    if (rtc_time < 0) {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    } else {
        std::time_t fixed = std::time_t(rtc_time);
        gmtime_r(&fixed, &t);
    }
    uint32_t second = uint32_t(t.tm_sec), minute = uint32_t(t.tm_min), hour = uint32_t(t.tm_hour);
    uint32_t day = uint32_t(t.tm_mday), month = uint32_t(t.tm_mon + 1), year = uint32_t(t.tm_year);
    uint32_t digit = 0;
    switch (index) {
    case 0: digit = second % 10; break;
    case 1: digit = (second / 10) & 7; break;
    case 2: digit = minute % 10; break;
    case 3: digit = (minute / 10) & 7; break;
    case 4: digit = hour % 10; break;
    case 5: digit = (hour / 10) & 7; break;
    case 6: digit = day % 10; break;
    case 7: digit = (day / 10) & 3; break;
    case 8: digit = month % 10; break;
    case 9: digit = (month / 10) & 1; break;
    case 10: digit = year % 10; break;
    case 11: digit = (year % 100) / 10; break;
    case 12: digit = uint32_t(t.tm_wday) & 7; break;
    default: digit = 0; break;
    }
    return digit & 0xF;
}

}  // namespace tk
