#include "online/pages/row_functions.h"

#include <algorithm>

#include "menu/game_menu.h"

namespace online_menu::rows {

menu_item row(tr::text label, tr::text help) {
    menu_item r;
    r.label = tr::str(label);
    r.help = tr::str(help);
    return r;
}

menu_item row(tr::text label) {
    menu_item r;
    r.label = tr::str(label);
    return r;
}

std::function<void()> back(game_menu& menu) {
    return [&menu] { menu.back(); };
}

namespace {

bool pressed(const SDL_Event& event, SDL_Scancode code) {
    return event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && event.key.scancode == code;
}

bool east_pressed(const SDL_Event& event) {
    return event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_EAST;
}

}  // namespace

std::function<bool(const SDL_Event&)> back_on_keys(game_menu& menu) {
    return [&menu](const SDL_Event& event) {
        if (!pressed(event, SDL_SCANCODE_ESCAPE) && !pressed(event, SDL_SCANCODE_BACKSPACE) && !east_pressed(event))
            return false;
        menu.back();
        return true;
    };
}

std::function<bool(const SDL_Event&)> close_on_keys(game_menu& menu) {
    return [&menu](const SDL_Event& event) {
        if (!pressed(event, SDL_SCANCODE_ESCAPE) && !east_pressed(event)) return false;
        menu.close();
        return true;
    };
}

menu_item back_row(game_menu& menu) {
    menu_item r = row(tr::BACK);
    r.activate = back(menu);
    return r;
}

std::function<void(int)> settings_toggle(uint8_t& flag, Changed changed) {
    return [&flag, changed = std::move(changed)](int) {
        flag = !flag;
        changed();
    };
}

std::function<void(int)> stage_select_toggle(const Online& online, OnlineSettings& settings, Changed changed) {
    return [&online, &settings, changed = std::move(changed)](int) {
        if (online.mode != 0) return;
        settings.stage_select = !settings.stage_select;
        changed();
    };
}

std::function<void(int)> room_listed_toggle(OnlineSettings& settings, Changed changed) {
    return [&settings, changed = std::move(changed)](int) {
        settings.room_listed = settings.room_listed == 0 ? 2 : 0;
        changed();
    };
}

std::function<void(int)> ping_cycle(OnlineSettings& settings, Changed changed) {
    return [&settings, changed = std::move(changed)](int step) {
        settings.max_ping = cycle_step(ping_cycle_values, settings.max_ping, step);
        changed();
    };
}

std::function<void(int)> connection_step(OnlineSettings& settings, Changed changed) {
    return [&settings, changed = std::move(changed)](int step) {
        settings.connection = (settings.connection + (step >= 0 ? 1 : 2)) % 3;
        changed();
    };
}

std::function<void(int)> port_step(OnlineSettings& settings, Changed changed) {
    return [&settings, changed = std::move(changed)](int step) {
        settings.port = std::clamp(settings.port + step, 1024, 65535);
        changed();
    };
}

std::function<void(int)> delay_step(Online& online, OnlineSettings& settings, Changed changed) {
    return [&online, &settings, changed = std::move(changed)](int step) {
        settings.delay = std::clamp(settings.delay + step, -1, 10);
        if (online.mode == 3 || online.mode == 4) online.apply_input_delay(settings.delay);
        changed();
    };
}

int32_t cycle_step(const int32_t* table, size_t size, int32_t value, int step) {
    size_t at = 0;
    for (size_t i = 0; i < size; ++i)
        if (table[i] == value) at = i;
    at = step >= 0 ? (at + 1) % size : (at + size - 1) % size;
    return table[at];
}

std::string on_off(bool on) { return tr::str(on ? tr::ON : tr::OFF); }

std::string players_text(int32_t max) { return max == 0 ? tr::str(tr::ROOM2_NO_LIMIT) : std::to_string(max); }

std::string ping_text(int32_t max_ping) {
    if (max_ping <= 0) return tr::str(tr::ANY);
    return tr::format(tr::N_MS, {{"n", std::to_string(max_ping)}});
}

std::string connection_text(int32_t connection) {
    if (connection == 2) return tr::str(tr::DETAILED);
    return tr::str(connection == 1 ? tr::ON : tr::OFF);
}

std::string delay_text(const Online& online, int32_t delay) {
    if (delay < 0) {
        if (online.mode != 3 && online.mode != 4) return tr::str(tr::AUTO);
        const int32_t now = online.session ? online.session->options.input_delay : 0;
        return tr::format(tr::AUTO_N, {{"n", std::to_string(now)}});
    }
    if (delay == 1) return tr::str(tr::ONE_FRAME);
    return tr::format(tr::N_FRAMES, {{"n", std::to_string(delay)}});
}

}  // namespace online_menu::rows
