// The page of a new Zavid 2 room: its name, whether the lobby lists it, its rules, and CREATE.
// The name and the listing are settings at once; the rules are the page's own until CREATE
// stores them, so leaving the page forgets a change of rules.
#include <algorithm>
#include <iterator>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/screens/online_screens.h"

namespace online_menu {
namespace {

// The rules being chosen.
struct Rules {
    bool change = false;
    bool side = false;
    bool ostrel = false;
    bool stage = true;
    int32_t max = 0;
};

// The max row's player counts; 0 is no limit.
constexpr int32_t player_counts[] = {0, 2, 3, 4, 5, 6, 8, 10, 12, 16};
constexpr int count_steps = static_cast<int>(std::size(player_counts));

int32_t step_max(int32_t now, int step) {
    const int32_t* at = std::find(std::begin(player_counts), std::end(player_counts), now);
    const int i = at == std::end(player_counts) ? 0 : static_cast<int>(at - std::begin(player_counts));
    return player_counts[(step >= 0 ? i + 1 : i + count_steps - 1) % count_steps];
}

std::string on_off(bool on) { return tr::str(on ? tr::ON : tr::OFF); }

menu_item toggle_row(tr::text label, tr::text help, std::shared_ptr<Rules> rules, bool Rules::*field) {
    menu_item row;
    row.label = tr::str(label);
    row.help = tr::str(help);
    row.value = [rules, field] { return on_off((*rules).*field); };
    row.change = [rules, field](int) { (*rules).*field = !((*rules).*field); };
    return row;
}

}  // namespace

menu_page create_room_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    menu_page page;
    page.title = tr::str(tr::P_CREATE_ROOM);
    auto note = std::make_shared<std::string>();
    auto rules = std::make_shared<Rules>();
    rules->change = settings.rule_change != 0;
    rules->side = settings.rule_side != 0;
    rules->ostrel = settings.rule_ostrel != 0;
    rules->stage = settings.rule_stage != 0;
    rules->max = settings.rule_max;

    Online* on = &online;
    OnlineSettings* set = &settings;
    game_menu* m = &menu;
    const std::string room_help = tr::str(tr::CREATE_ROOM_NOTE);

    menu_item name;
    name.label = tr::str(tr::ROOM_NAME_FIELD);
    name.help = room_help;
    name.value = [set] { return room_name_or_default(*set); };
    name.change = [](int) {};
    name.activate = [set, m, changed] { m->push(room_name_page(*set, *m, changed)); };
    page.rows.push_back(std::move(name));

    int listed_row = -1;
    if (online.listing_state != 3) {
        menu_item listed;
        listed.label = tr::str(tr::LISTED_IN_ROOMS);
        listed.help = room_help;
        listed.value = [set] { return on_off(set->room_listed != 0); };
        listed.change = [set, changed](int) {
            set->room_listed = set->room_listed == 0 ? 2 : 0;
            changed();
        };
        listed_row = static_cast<int>(page.rows.size());
        page.rows.push_back(std::move(listed));
    }

    const int first_rule = static_cast<int>(page.rows.size());
    page.rows.push_back(toggle_row(tr::ROOM2_RULE_SIDE, tr::ROOM2_RULE_SIDE_HELP, rules, &Rules::side));
    page.rows.push_back(toggle_row(tr::ROOM2_RULE_OSTREL, tr::ROOM2_RULE_OSTREL_HELP, rules, &Rules::ostrel));
    menu_item max;
    max.label = tr::str(tr::ROOM2_RULE_MAX);
    max.help = tr::str(tr::ROOM2_RULE_MAX_HELP);
    max.value = [rules] { return rules->max == 0 ? tr::str(tr::ROOM2_NO_LIMIT) : std::to_string(rules->max); };
    max.change = [rules](int step) { rules->max = step_max(rules->max, step); };
    page.rows.push_back(std::move(max));
    page.rows.push_back(toggle_row(tr::ROOM2_RULE_STAGE, tr::ROOM2_RULE_STAGE_HELP, rules, &Rules::stage));
    page.rows.push_back(toggle_row(tr::ROOM2_RULE_CHANGE, tr::ROOM2_RULE_CHANGE_HELP, rules, &Rules::change));

    const int create_row = static_cast<int>(page.rows.size());
    menu_item create;
    create.label = tr::str(tr::BUTTON_CREATE);
    create.help = room_help;
    create.activate = [on, set, m, changed, rules, note] {
        if (set->room_name.empty()) set->room_name = room_name_or_default(*set);
        set->rule_change = rules->change;
        set->rule_side = rules->side;
        set->rule_ostrel = rules->ostrel;
        set->rule_stage = rules->stage;
        set->rule_max = rules->max;
        changed();
        tr::line error;
        const OnlineSettings sent = *set;
        if (on->room2_create(sent, error)) {
            m->back();
            m->replace(online_menu::page(*on, *set, *m, changed), -1);
        } else {
            *note = error.text();
        }
    };
    page.rows.push_back(std::move(create));

    page.initial = create_row;
    page.redraw_on_select = true;
    page.on_event = [m](const SDL_Event& event) {
        const bool key = event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat &&
                         (event.key.scancode == SDL_SCANCODE_ESCAPE || event.key.scancode == SDL_SCANCODE_BACKSPACE);
        const bool pad = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST;
        if (!key && !pad) return false;
        m->back();
        return true;
    };
    page.screen =
        create_room_screen(settings, note, listed_row, first_rule, create_row, std::make_shared<int>(0), page.rows);
    return page;
}

}  // namespace online_menu
