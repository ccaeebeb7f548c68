// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen room2_screen(const Online&, const game_menu&, std::vector<std::string>) { return {}; }
std::string room2_seat_markup(const Online::Room2&, const Online::Room2Member&, bool) { return {}; }

}  // namespace online_menu
