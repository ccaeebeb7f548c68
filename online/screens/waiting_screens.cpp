// The screens shown while an activity looks for or connects to an opponent: a Quick Match, a
// room through the lobby (host and guest) and play by address (host and guest). Each shows its
// steps, the activity's status line and STOP.

#include <SDL3/SDL_timer.h>

#include "online/pages/online_kit.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "online/screens/screen_parts.h"

namespace online_menu {
namespace {

Step step(tr::text caption, int state) { return {tr::str(caption), state}; }

// The status line, with a reason after it when there is one.
std::string status_element(const Online& online, const std::string& reason = "") {
    std::string inner = escaped(online.status_text());
    if (!reason.empty()) inner += "<span class=\"why\">" + escaped(reason) + "</span>";
    return element("status", inner);
}

std::string waiting_foot(bool gamepad, bool host) {
    return foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                {"B", "Esc", tr::line(host ? tr::HINT_SOLO_WAIT : tr::HINT_BACK_TO_GAME)}});
}

}  // namespace

Screen random_screen(const Online& online, int stop_row) {
    return [&online, stop_row](int selected, bool gamepad) {
        const bool connected = online.connect_progress();
        const bool searching = online.lobby_phase == 1 || online.lobby_phase == 5;
        std::string col;
        if (searching) {
            col = element("title", escaped(tr::str(tr::FINDING_OPPONENT))) + element("sub", "&nbsp;");
        } else {
            const std::string name = online.opponent_shown_name();
            col = element("title", escaped(tr::str(tr::OPPONENT_FOUND))) +
                  element("sub", flag_image(online.opponent_country, "flag") +
                                     escaped(name.empty() ? tr::str(tr::YOUR_OPPONENT) : name));
        }
        const std::vector<Step> steps = {step(tr::STEP_SEARCH, searching ? step_now : step_done),
                                         step(tr::STEP_FOUND, searching ? step_waiting : step_done),
                                         step(tr::STEP_CONNECT, connected   ? step_done
                                                                : searching ? step_waiting
                                                                            : step_now),
                                         step(tr::STEP_FIGHT, connected ? step_now : step_waiting)};
        col += element("stepsat", steps_markup(steps)) + status_element(online) +
               element("btns", button(stop_row, selected, tr::BUTTON_STOP));
        if (online.watch_feature) col += element("note quiet", escaped(tr::str(tr::QUICK_WATCHABLE)));
        return framed(col, waiting_foot(gamepad, true));
    };
}

Screen room_code_screen(const Online& online, bool hosting, int copy_row, int stop_row) {
    return [&online, hosting, copy_row, stop_row](int selected, bool gamepad) {
        const bool connected = online.connect_progress();
        const int phase = online.lobby_phase;
        const std::string code = online.room_code_text();
        const int connect = connected ? step_done : step_waiting;
        const int fight = connected ? step_now : step_waiting;
        std::string col;
        if (hosting) {
            col = element("title", escaped(tr::str(tr::YOUR_ROOM_CODE)));
            if (!online.listed_as.empty())
                col += element("sub", escaped(tr::format(tr::LISTED_AS, {{"room", online.listed_as}})));
            const std::string letters = code.size() == 7 ? code.substr(0, 3) + code.substr(4) : std::string();
            col += "<div style=\"margin-top: 28dp\">" + code_boxes(letters, 6, "big", false, true, "") + "</div>";
            const std::vector<Step> steps = {step(tr::STEP_ROOM_OPEN, phase == 3 || phase == 6 ? step_done : step_now),
                                             step(tr::STEP_OPPONENT, phase == 6   ? step_done
                                                                     : phase == 3 ? step_now
                                                                                  : step_waiting),
                                             step(tr::STEP_CONNECT, phase == 6 && !connected ? step_now : connect),
                                             step(tr::STEP_FIGHT, fight)};
            col += element("stepsat", steps_markup(steps));
            // A copy made during this activity is acknowledged for a while, before anything else.
            const std::string notice = online.join_failure.text();
            if (copied_note.serial == online.activity_generation && SDL_GetTicks() < copied_note.until_ms)
                col += element("status good", escaped(tr::str(tr::COPIED)));
            else if (!notice.empty())
                col += element("status bad", escaped(notice));
            else
                col += status_element(online);
        } else {
            const std::string name = online.opponent_shown_name();
            col = element("title", escaped(tr::format(tr::JOINING_X, {{"what", code}})));
            col += element("sub", name.empty() ? "&nbsp;"
                                               : flag_image(online.opponent_country, "flag") +
                                                     escaped(tr::format(tr::NAMES_ROOM, {{"name", name}})));
            const std::vector<Step> steps = {
                step(tr::STEP_CODE, step_done), step(tr::STEP_ROOM_FOUND, phase == 6 ? step_done : step_now),
                step(tr::STEP_CONNECT, phase == 6 && !connected ? step_now : connect), step(tr::STEP_FIGHT, fight)};
            col += element("stepsat", steps_markup(steps));
            col += status_element(online, phase == 6 && !connected ? tr::str(tr::DIRECT_THEN_RELAY) : "");
        }
        std::string buttons;
        if (copy_row >= 0) buttons += button(copy_row, selected, tr::BUTTON_COPY_CODE_CAPS);
        buttons += button(stop_row, selected, tr::BUTTON_STOP);
        col += element("btns", buttons);
        return framed(col, waiting_foot(gamepad, hosting));
    };
}

Screen direct_screen(const Online& online, const OnlineSettings& settings, bool hosting, int stop_row) {
    return [&online, &settings, hosting, stop_row](int selected, bool gamepad) {
        const bool connected = online.connect_progress();
        std::string col;
        if (hosting) {
            const std::string suffix = online.direct_port == 7700 ? "" : ":" + std::to_string(online.direct_port);
            const std::vector<LanAddress>& addresses = online.local_addresses;
            col = element("title", escaped(tr::str(tr::WAITING_FOR_A_PLAYER)));
            if (addresses.size() <= 1) {
                const std::string& own = online.direct_status;
                col += element("sub", escaped(tr::str(tr::ADDR_HOST_SUB))) +
                       element("address", escaped(own.empty() ? tr::str(tr::NO_NETWORK) : own + suffix));
            } else {
                std::string list;
                for (size_t i = 0; i < addresses.size() && i < 6; ++i) {
                    const std::string& nic = addresses[i].name;
                    list += element("addr", "<span class=\"ip\">" + escaped(addresses[i].address + suffix) +
                                                "</span><span class=\"nic\">" + (nic.empty() ? " " : escaped(nic)) +
                                                "</span>");
                }
                col += element("sub", escaped(tr::str(tr::ADDR_HOST_SUB_MANY))) +
                       element(addresses.size() >= 4 ? "addresses many" : "addresses", list);
            }
            const bool named = !online.opponent_shown_name().empty();
            const std::vector<Step> steps = {step(tr::STEP_OPPONENT, named ? step_done : step_now),
                                             step(tr::STEP_CONNECT, connected ? step_done
                                                                    : named   ? step_now
                                                                              : step_waiting),
                                             step(tr::STEP_FIGHT, connected ? step_now : step_waiting)};
            col += element("stepsat", steps_markup(steps));
        } else {
            col = element("title", escaped(tr::format(tr::JOINING_X, {{"what", settings.address}}))) +
                  element("sub", escaped(tr::str(tr::BY_ADDRESS)));
            const std::vector<Step> steps = {step(tr::STEP_CONNECT, connected ? step_done : step_now),
                                             step(tr::STEP_FIGHT, connected ? step_now : step_waiting)};
            col += element("stepsat", steps_markup(steps));
        }
        col += status_element(online) + element("btns", button(stop_row, selected, tr::BUTTON_STOP));
        return framed(col, waiting_foot(gamepad, hosting));
    };
}

}  // namespace online_menu
