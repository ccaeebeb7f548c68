// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

void room_act(Online&, OnlineSettings&, game_menu&, Changed, const Online::RoomRow&, std::shared_ptr<std::string>,
              bool) {}

}  // namespace online_menu
