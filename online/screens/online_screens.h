// The online pages' full-screen renderers. Each factory returns the page's screen function: it
// holds what it is given (references to long-lived records, shared pointers to the page's own)
// and only reads them on every render; the row indices tell it which row each button is.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu/menu_page.h"
#include "online/online.h"
#include "online/online_settings.h"

class game_menu;

namespace online_menu {

struct Entry;

using Screen = std::function<std::string(int selected, bool gamepad)>;

// The four text-entry screens: YOUR NAME, ROOM NAME, ENTER THE CODE, JOIN BY ADDRESS.
Screen name_screen(std::shared_ptr<const Entry> entry, size_t limit);
Screen room_name_screen(std::shared_ptr<const Entry> entry, size_t limit);
Screen code_screen(std::shared_ptr<const Entry> entry, size_t limit);
Screen address_screen(std::shared_ptr<const Entry> entry, size_t limit);

// Watching a match, and the MATCH OVER screen after one (`watch_again_row` -1 when absent).
Screen watching_screen(const Online& online, int stop_row);
Screen watch_over_screen(const Online& online, int watch_again_row, int back_row,
                         std::shared_ptr<const std::string> note);

// The waiting screens: a random opponent, a room through the lobby (`copy_row` -1 when absent),
// hosting or joining by address.
Screen random_screen(const Online& online, int stop_row);
Screen room_code_screen(const Online& online, bool hosting, int copy_row, int stop_row);
Screen direct_screen(const Online& online, const OnlineSettings& settings, bool hosting, int stop_row);

// A start that failed, and the end of a played match (`new_opponent_row` -1 when absent).
Screen failure_screen(const Online& online, const OnlineSettings& settings, int try_again_row, int back_row,
                      std::shared_ptr<const std::string> note);
Screen match_over_screen(const Online& online, const OnlineSettings& settings, int play_again_row, int new_opponent_row,
                         int back_row, std::shared_ptr<const std::string> note);

// One listed room, from a copy taken when its page was built (`watch_row`, `join_row` -1 when absent).
Screen room_screen(const Online::RoomRow& room, int watch_row, int join_row, int back_row,
                   std::shared_ptr<const std::string> problem);

// The Zavid 2 room page's screen; `row_ids` are the ids of the page's rows in order, by which it
// finds its buttons. The menu gives the layout height the line's rows are fitted to.
Screen room2_screen(const Online& online, const game_menu& menu, std::vector<std::string> row_ids);
std::string room2_seat_markup(const Online::Room2& record, const Online::Room2Member& member, bool holds_streak);

// The create-room page's screen: `listed_row` 0, 1 or -1; `scroll` is kept between renders.
Screen create_room_screen(const OnlineSettings& settings, std::shared_ptr<const std::string> note, int listed_row,
                          int first_rule_row, int create_row_index, std::shared_ptr<int> scroll,
                          std::vector<menu_item> rows);

}  // namespace online_menu
