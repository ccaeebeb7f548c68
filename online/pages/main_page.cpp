// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

bool room2_page_from_glue = false;

menu_page page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }
void back_to_online(Online&, OnlineSettings&, game_menu&, Changed) {}

}  // namespace online_menu
