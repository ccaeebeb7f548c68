// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen room_screen(const Online::RoomRow&, int, int, int, std::shared_ptr<const std::string>) { return {}; }

}  // namespace online_menu
