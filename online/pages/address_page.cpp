// Play by address: hosting on this machine's address, joining a host's address, and the UDP
// port that hosting waits on.

#include <memory>
#include <string>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/pages/row_functions.h"

namespace online_menu {

menu_page address_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    menu_page page;
    page.title = tr::str(tr::P_PLAY_ADDRESS);
    page.help = tr::str(tr::ADDR_PAGE_NOTE);

    // Why hosting failed, shown under the Host row until the next try.
    auto problem = std::make_shared<std::string>();
    menu_item host = rows::row(tr::ADDR_HOST, tr::ADDR_HOST_HELP);
    host.status = [problem] { return *problem; };
    host.activate = [&online, &settings, &menu, changed, problem] {
        name_first(settings, menu, changed, [&online, &settings, &menu, changed, problem] {
            tr::line why;
            if (!online.host_direct(settings, why)) {
                *problem = why.text();
                return;
            }
            problem->clear();
            menu.back();
            refresh(online, settings, menu, changed);
        });
    };
    page.rows.push_back(std::move(host));

    menu_item join = rows::row(tr::ADDR_JOIN, tr::ADDR_JOIN_HELP);
    join.activate = [&online, &settings, &menu, changed] {
        name_first(settings, menu, changed, [&online, &settings, &menu, changed] {
            menu.push(join_address_page(online, settings, menu, changed));
        });
    };
    page.rows.push_back(std::move(join));

    menu_item port = rows::row(tr::ADDR_PORT, tr::ADDR_PORT_HELP);
    port.value = [&settings] { return std::to_string(settings.port); };
    port.change = rows::port_step(settings, changed);
    page.rows.push_back(std::move(port));

    page.rows.push_back(rows::back_row(menu));
    return page;
}

}  // namespace online_menu
