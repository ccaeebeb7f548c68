// Not built yet: each screen draws nothing until it is written.

#include "online/screens/online_screens.h"

namespace online_menu {

Screen name_screen(std::shared_ptr<const Entry>, size_t) { return {}; }
Screen room_name_screen(std::shared_ptr<const Entry>, size_t) { return {}; }
Screen code_screen(std::shared_ptr<const Entry>, size_t) { return {}; }
Screen address_screen(std::shared_ptr<const Entry>, size_t) { return {}; }

}  // namespace online_menu
