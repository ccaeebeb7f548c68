// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

menu_page room2_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }
menu_page room2_settings_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }

}  // namespace online_menu
