// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen random_screen(const Online&, int) { return {}; }
Screen room_code_screen(const Online&, bool, int, int) { return {}; }
Screen direct_screen(const Online&, const OnlineSettings&, bool, int) { return {}; }

}  // namespace online_menu
