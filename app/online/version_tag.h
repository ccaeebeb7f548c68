// What this copy of the program is, in the terms that the lobby and the other players compare
// (the game's id, the version with its option tags, the content value, the pool and the terms
// accepted from a host), stored in `Online` before the online page is shown; and the builders
// of the online menu's main page, which bring the tag up to date first.
#pragma once

#include <functional>

#include "menu/menu_page.h"

class Game;
class Online;
class game_menu;
struct Settings;
namespace tk {
struct GameDesc;
}

// The build's version as the lobby and the peers see it.
inline constexpr const char* net_version_text = "v0.1.23-alpha";

struct VersionTagInput {
    bool* tag_current = nullptr;  // cleared: the tag is made again at the next build
    Settings* settings = nullptr;
    Game* game = nullptr;                       // its board's description and content value
    Online* online = nullptr;                   // where the tag goes
    const tk::GameDesc* const* games = nullptr; // the run's game table: its first entry is the
                                                // edition with three fighters a side
};

struct OnlinePageBuilder {
    VersionTagInput tag;
    Settings* settings = nullptr;
    game_menu* menu = nullptr;
    bool* settings_changed = nullptr;  // the host saves settings.ini later
    bool* tag_current = nullptr;
};

// Makes the tag unless it is current; then it is.
void net_version_tag(const VersionTagInput& input);
// The tag, then the online main page with `online_page_changed` as its callback.
menu_page main_online_page(OnlinePageBuilder& builder);
// The same build as a function for `Online::browser_refresh`; holds a pointer to `builder`.
std::function<menu_page()> online_page_builder(OnlinePageBuilder& builder);
// The root page's Online row: the same build, pushed on the builder's menu.
void push_online_page(OnlinePageBuilder& builder);
// The online page's on-change callback: the settings marked changed, and the tag made again at
// once when stage select no longer agrees with it.
void online_page_changed(OnlinePageBuilder& builder);

// --- h45a: the host's own triggers
// The tag as made no longer agrees with the settings and the loaded game (the boss option, the
// one-against-one play or stage select changed elsewhere): a stale tag would let the lobby pair
// copies whose boards differ.
bool version_tag_stale(const VersionTagInput& input);
// Before the online page opens: the flag cleared when the tag is stale, then the tag.
void refresh_version_tag(OnlinePageBuilder& builder);
