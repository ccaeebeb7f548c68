// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

void browser_page(Online&, OnlineSettings&, game_menu&, Changed, menu_page&, std::shared_ptr<std::string>) {}

}  // namespace online_menu

bool Online::browser_refresh(OnlineSettings&, game_menu&, const std::function<menu_page()>&) { return false; }
