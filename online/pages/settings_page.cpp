// The online settings page, and its two rows that the in-match menu shows too.

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/pages/row_functions.h"

namespace online_menu {

namespace {

menu_item toggle_row(tr::text label, tr::text help, uint8_t& flag, Changed changed) {
    menu_item r = rows::row(label, help);
    r.value = rows::on_off_of(flag);
    r.change = rows::settings_toggle(flag, std::move(changed));
    return r;
}

}  // namespace

menu_item delay_row(Online& online, OnlineSettings& settings, Changed changed) {
    menu_item r = rows::row(tr::OS_DELAY, tr::OS_DELAY_HELP);
    r.value = [&online, &settings] { return rows::delay_text(online, settings.delay); };
    r.change = rows::delay_step(online, settings, std::move(changed));
    return r;
}

menu_item connection_row(OnlineSettings& settings, Changed changed) {
    menu_item r = rows::row(tr::OS_CONNECTION, tr::OS_CONNECTION_HELP);
    r.value = [&settings] { return rows::connection_text(settings.connection); };
    r.change = rows::connection_step(settings, std::move(changed));
    return r;
}

menu_page settings_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    menu_page page;
    page.title = tr::str(tr::P_SETTINGS);
    page.rows.push_back(delay_row(online, settings, changed));
    page.rows.push_back(connection_row(settings, changed));
    page.rows.push_back(toggle_row(tr::OS_HIDE_IP, tr::OS_HIDE_IP_HELP, settings.hide_ip, changed));

    menu_item ping = rows::row(tr::OS_MAX_PING, tr::OS_MAX_PING_HELP);
    ping.value = [&settings] { return rows::ping_text(settings.max_ping); };
    ping.change = rows::ping_cycle(settings, changed);
    page.rows.push_back(std::move(ping));

    menu_item stage = rows::row(tr::OS_STAGE_SELECT, tr::OS_STAGE_SELECT_HELP);
    stage.value = rows::on_off_of(settings.stage_select);
    stage.change = rows::stage_select_toggle(online, settings, changed);
    page.rows.push_back(std::move(stage));

    page.rows.push_back(toggle_row(tr::OS_CHIME, tr::OS_CHIME_HELP, settings.chime, changed));
    page.rows.push_back(toggle_row(tr::QUICK_LISTED, tr::QUICK_LISTED_HELP, settings.quick_listed, changed));
    page.rows.push_back(rows::back_row(menu));
    return page;
}

}  // namespace online_menu
