// The online pages: free functions that build `menu_page` values for the caller to push or
// replace. Each takes the online driver, the online settings, the menu and `changed`, which
// marks the settings as changed; the pages never write settings.ini themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localisation/line.h"
#include "menu/menu_page.h"
#include "online/online.h"
#include "online/online_settings.h"

class game_menu;

namespace online_menu {

using Changed = std::function<void()>;

// The online main page, chosen by the state of `Online`, and the way back to it.
menu_page page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
void back_to_online(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);

// The Zavid 2 room page and its settings page. The host's glue raises `room2_page_from_glue`
// while it pushes the page, so that it opens on WATCH.
menu_page room2_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
menu_page room2_settings_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
extern bool room2_page_from_glue;

// One listed room, the More page, and the rows the in-match menu shows in place of Online.
menu_page room_view(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, Online::RoomRow room);
menu_page more_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
std::vector<menu_item> match_rows(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);

// Joining (true) or watching (false) a listed room; a refusal's text goes into `problem`.
void room_act(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, const Online::RoomRow& room,
              std::shared_ptr<std::string> problem, bool join);

// An opened program link (its kind and code); `done` runs once the link has been acted on.
void follow_link(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, const std::string& kind,
                 const std::string& code, const std::function<void()>& done, tr::line& problem);

// The rooms browser, built into the online page `into`.
void browser_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed, menu_page& into,
                  std::shared_ptr<std::string> problem);
menu_page create_room_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);

struct Entry;

// One SDL event applied to an entry page's text; true when it was used.
bool entry_event(game_menu& menu, Entry& entry, const std::string& alphabet, size_t max_length, const SDL_Event& event,
                 std::function<void()> confirm, std::function<void()> back, std::function<void()> changed);
// The room-name setting, or the default room name when it is empty.
std::string room_name_or_default(const OnlineSettings& settings);

// The text-entry pages. `name_first` runs `then` at once when a name is set, else after the
// name page has taken one.
void name_first(OnlineSettings& settings, game_menu& menu, Changed changed, std::function<void()> then);
menu_page name_page(OnlineSettings& settings, game_menu& menu, Changed changed, std::function<void()> then);
menu_page room_name_page(OnlineSettings& settings, game_menu& menu, Changed changed);
menu_page code_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
menu_page join_address_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);

// Play by address and the online settings, with the two rows the in-match menu shares.
menu_page address_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
menu_page settings_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed);
menu_item delay_row(Online& online, OnlineSettings& settings, Changed changed);
menu_item connection_row(OnlineSettings& settings, Changed changed);

}  // namespace online_menu
