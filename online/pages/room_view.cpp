// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

menu_page room_view(Online&, OnlineSettings&, game_menu&, Changed, Online::RoomRow) { return {}; }
menu_page more_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }
std::vector<menu_item> match_rows(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }

}  // namespace online_menu
