// Not built yet: every piece writes nothing until it is written.

#include "online/pages/online_kit.h"

namespace online_menu {

const char flag_codes[] = "";

std::string flag_image(const std::string&, const std::string&) { return {}; }
std::string foot_hints(bool, std::initializer_list<Hint>) { return {}; }
std::string steps_markup(const std::vector<Step>&) { return {}; }
std::string code_boxes(const std::string&, size_t, const std::string&, bool, bool, const std::string&) { return {}; }
std::string screen_keyboard(const std::string&, size_t, int, bool, const std::string&) { return {}; }
std::string filter_button(int, tr::text, bool, int) { return {}; }
std::string room_title(const Online::RoomRow&) { return {}; }

}  // namespace online_menu
