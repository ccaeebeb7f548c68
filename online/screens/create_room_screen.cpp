// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen create_room_screen(const OnlineSettings&, std::shared_ptr<const std::string>, int, int, int,
                          std::shared_ptr<int>, std::vector<menu_item>) {
    return {};
}

}  // namespace online_menu
