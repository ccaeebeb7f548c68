// Not built yet: each function returns nothing until its page is written.

#include "online/pages/online_pages.h"

namespace online_menu {

bool entry_event(game_menu&, Entry&, const std::string&, size_t, const SDL_Event&, std::function<void()>,
                 std::function<void()>, std::function<void()>) {
    return false;
}
std::string room_name_or_default(const OnlineSettings&) { return {}; }

}  // namespace online_menu

tr::line Online::link_busy_reason() const { return {}; }
