// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

void name_first(OnlineSettings&, game_menu&, Changed, std::function<void()>) {}
menu_page name_page(OnlineSettings&, game_menu&, Changed, std::function<void()>) { return {}; }
menu_page room_name_page(OnlineSettings&, game_menu&, Changed) { return {}; }
menu_page code_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }
menu_page join_address_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }

}  // namespace online_menu
