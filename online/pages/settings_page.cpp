// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

menu_page settings_page(Online&, OnlineSettings&, game_menu&, Changed) { return {}; }
menu_item delay_row(Online&, OnlineSettings&, Changed) { return {}; }
menu_item connection_row(OnlineSettings&, Changed) { return {}; }

}  // namespace online_menu
