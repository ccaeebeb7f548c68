// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen watching_screen(const Online&, int) { return {}; }
Screen watch_over_screen(const Online&, int, int, std::shared_ptr<const std::string>) { return {}; }

}  // namespace online_menu
