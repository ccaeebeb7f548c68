// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

void follow_link(Online&, OnlineSettings&, game_menu&, Changed, const std::string&, const std::string&,
                 const std::function<void()>&, tr::line&) {}

}  // namespace online_menu
