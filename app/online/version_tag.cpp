#include "app/online/version_tag.h"

#include "app/files/settings.h"
#include "app/game/game.h"
#include "board/game_desc.h"
#include "menu/game_menu.h"
#include "net/host_settings.h"
#include "net/match_terms.h"
#include "online/online.h"
#include "online/pages/online_pages.h"

namespace {

// What enters the tag, from the settings and the loaded game as they stand.
struct TagTerms {
    bool ostrel = false;  // the boss option is on and the game carries its data
    bool stage = false;
    bool three_a_side = false;
    bool one_v_one = false;  // "+1v1": the three-a-side edition played one against one
};

TagTerms tag_terms(const VersionTagInput& input) {
    TagTerms terms;
    const Settings& settings = *input.settings;
    const tk::GameDesc* desc = input.game->board.desc;
    terms.ostrel = settings.cheat_ostrel != 0 && desc && desc->patch_table != nullptr;
    terms.stage = settings.online.stage_select != 0;
    terms.three_a_side = desc && input.games && input.games[0] == desc;
    terms.one_v_one = terms.three_a_side && settings.troupe_match_1v1 != 0;
    return terms;
}

std::string tag_text(const TagTerms& terms) {
    std::string tag = qz3net::normalize_version(net_version_text);
    if (terms.ostrel) tag += "+ostrel3";
    if (terms.one_v_one) tag += "+1v1";
    if (terms.stage) tag += "+stage";
    return tag;
}

}  // namespace

void net_version_tag(const VersionTagInput& input) {
    if (*input.tag_current) return;
    Game& game = *input.game;
    Online& online = *input.online;
    // The content value is read from the board.
    if (game.game_thread_started()) game.wait_idle();
    const TagTerms terms = tag_terms(input);
    const tk::GameDesc* desc = game.board.desc;

    online.version_text = net_version_text;
    online.game_id = desc ? desc->id : "";
    online.version = tag_text(terms);
    online.content_hash = qz3net::rom_hash(game.board);
    online.player_name.clear();
    online.player_tag.clear();

    online.tag_ostrel = terms.ostrel;
    online.tag_stage = terms.stage;
    online.tag_troupe = terms.three_a_side;
    online.host_pool = qz3net::host_tagged_version(qz3net::normalize_version(online.version_text));
    online.accepted_terms = {"stage"};
    if (terms.three_a_side) online.accepted_terms.push_back("1v1");
    if (desc && desc->patch_table) {
        online.accepted_terms.push_back("ostrel3");
        online.accepted_terms.push_back(terms.three_a_side ? "ostrel" : "ostrel2");
    }
    *input.tag_current = true;
}

menu_page main_online_page(OnlinePageBuilder& builder) {
    net_version_tag(builder.tag);
    return online_menu::page(*builder.tag.online, builder.settings->online, *builder.menu,
                             [&builder] { online_page_changed(builder); });
}

std::function<menu_page()> online_page_builder(OnlinePageBuilder& builder) {
    return [&builder] { return main_online_page(builder); };
}

void push_online_page(OnlinePageBuilder& builder) { builder.menu->push(main_online_page(builder)); }

void online_page_changed(OnlinePageBuilder& builder) {
    if (builder.settings_changed) *builder.settings_changed = true;
    if ((builder.settings->online.stage_select != 0) != builder.tag.online->tag_stage) {
        *builder.tag_current = false;
        net_version_tag(builder.tag);
    }
}

bool version_tag_stale(const VersionTagInput& input) { return input.online->version != tag_text(tag_terms(input)); }

void refresh_version_tag(OnlinePageBuilder& builder) {
    if (version_tag_stale(builder.tag)) *builder.tag_current = false;
    net_version_tag(builder.tag);
}
