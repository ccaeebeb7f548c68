#include <algorithm>
#include <mutex>
#include <string>

#include "localisation/tr.h"
#include "menu/in_game_pages.h"
#include "menu/page_rows.h"
#include "sound/sound_board.h"

using pages::row;

namespace {

tr::text action_label(int action) { return tr::text(uint16_t(tr::CTL_UP.id + action)); }

constexpr int action_coin = static_cast<int>(ControlAction::coin);
constexpr int action_menu = static_cast<int>(ControlAction::menu);

// Hands the gains to the board once the sound thread is outside it.
template <typename F>
void with_idle_board(const MenuSound& sound, F&& write) {
    if (!sound.board || !sound.mutex) return;
    std::unique_lock<std::mutex> lock(*sound.mutex);
    if (sound.idle && sound.busy) sound.idle->wait(lock, [&sound] { return !*sound.busy; });
    write(*sound.board);
}

}  // namespace

menu_page InGamePages::sound_page() {
    MenuSettings& s = host.settings;
    menu_page page;
    page.title = tr::str(tr::P_SOUND);
    auto percent = [](int32_t* v) { return [v] { return tr::format(tr::N_PERCENT, {{"n", std::to_string(*v)}}); }; };

    menu_item volume = row(tr::S_VOLUME, tr::S_VOLUME_HELP);
    volume.value = percent(s.volume);
    volume.change = [this, &s](int delta) {
        *s.volume = std::clamp(*s.volume + 10 * delta, 0, 100);
        mark_changed();
        with_idle_board(host.sound,
                        [&s](snd::SoundBoard& board) { board.master_gain = double(float(*s.volume) * 4.0f) / 100; });
    };
    page.rows.push_back(volume);

    auto gains = [this, &s](int32_t* setting) {
        return [this, &s, setting](int delta) {
            *setting = std::clamp(*setting + 10 * delta, 0, 100);
            mark_changed();
            with_idle_board(host.sound, [&s](snd::SoundBoard& board) {
                board.set_gains(float(*s.music_volume) / 100.0f, float(*s.effects_volume) / 100.0f);
            });
        };
    };
    menu_item music = row(tr::S_MUSIC, tr::S_MUSIC_HELP);
    music.value = percent(s.music_volume);
    music.change = gains(s.music_volume);
    page.rows.push_back(music);
    menu_item effects = row(tr::S_EFFECTS, tr::S_EFFECTS_HELP);
    effects.value = percent(s.effects_volume);
    effects.change = gains(s.effects_volume);
    page.rows.push_back(effects);

    page.rows.push_back(pages::back_row(menu));
    return page;
}

menu_page InGamePages::controls_page() {
    menu_page page;
    page.title = tr::str(tr::P_CONTROLS);
    for (int player = 0; player < 2; ++player) {
        menu_item r =
            row(player == 0 ? tr::P_PLAYER_1 : tr::P_PLAYER_2, player == 0 ? tr::CTL_P1_HELP : tr::CTL_P2_HELP);
        r.value = [this, player] { return host.controller_summary ? host.controller_summary(player) : std::string(); };
        r.activate = [this, player] { menu.push(player_page(player)); };
        page.rows.push_back(r);
    }
    menu_item swap = row(tr::CTL_SWAP, tr::CTL_SWAP_HELP);
    swap.activate = [this] {
        if (host.swap_pads) host.swap_pads();
    };
    page.rows.push_back(swap);
    page.rows.push_back(pages::back_row(menu));
    return page;
}

menu_page InGamePages::player_page(int player) {
    menu_page page;
    page.title = tr::str(player == 0 ? tr::P_PLAYER_1 : tr::P_PLAYER_2);

    menu_item pad = row(tr::CTL_PAD, tr::CTL_PAD_HELP);
    pad.value = [this, player] { return host.controller_summary ? host.controller_summary(player) : std::string(); };
    pad.change = [this, player](int delta) {
        if (host.choose_pad) host.choose_pad(player, delta);
    };
    page.rows.push_back(pad);
    page.rows.push_back(pages::page_opener(menu, tr::CTL_KEYBOARD, tr::CTL_KEYBOARD_HELP,
                                           [this, player] { return keyboard_page(player, 0, false); }));
    page.rows.push_back(pages::page_opener(menu, tr::CTL_KEYBOARD2, tr::CTL_KEYBOARD2_HELP,
                                           [this, player] { return keyboard_page(player, 1, false); }));
    page.rows.push_back(pages::page_opener(menu, tr::CTL_PAD_BUTTONS, tr::CTL_PAD_BUTTONS_HELP,
                                           [this, player] { return pad_page(player, 0); }));
    page.rows.push_back(pages::page_opener(menu, tr::CTL_PAD_BUTTONS2, tr::CTL_PAD_BUTTONS2_HELP,
                                           [this, player] { return pad_page(player, 1); }));
    menu_item setup = row(tr::CTL_SETUP, tr::CTL_SETUP_HELP);
    setup.activate = [this, player] {
        if (host.button_setup) host.button_setup(player);
    };
    page.rows.push_back(setup);
    menu_item reset = row(tr::CTL_RESET, tr::CTL_RESET_HELP);
    reset.activate = [this, player] {
        if (host.reset_controls) host.reset_controls(player);
    };
    page.rows.push_back(reset);
    page.rows.push_back(pages::back_row(menu));
    return page;
}

void InGamePages::clear_key_row(int player, int set, int action) {
    PlayerControls& controls = host.settings.players[player];
    (set == 0 ? controls.key : controls.key2)[action] = 0;
    mark_changed();
}

void InGamePages::clear_pad_row(int player, int set, int action) {
    PlayerControls& controls = host.settings.players[player];
    (set == 0 ? controls.pad : controls.pad2)[action] = pad_none;
    mark_changed();
}

menu_page InGamePages::keyboard_page(int player, int set, bool combos) {
    menu_page page;
    if (combos)
        page.title = tr::str(tr::CTL_COMBOS);
    else if (set == 1)
        page.title = tr::str(player == 0 ? tr::P_P1_KEYBOARD2 : tr::P_P2_KEYBOARD2);
    else
        page.title = tr::str(player == 0 ? tr::P_P1_KEYBOARD : tr::P_P2_KEYBOARD);

    auto action_row = [&](int action) {
        const tr::text help = action == action_coin   ? tr::CTL_KEY_HELP_COIN
                              : action == action_menu ? tr::CTL_KEY_HELP_MENU
                                                      : tr::CTL_KEY_HELP;
        menu_item r = row(action_label(action), help);
        r.value = [this, player, set, action] {
            return host.key_binding_text ? host.key_binding_text(player, set, action) : std::string();
        };
        r.activate = [this, player, set, action] {
            if (host.capture_key) host.capture_key(player, set, action);
        };
        r.secondary = [this, player, set, action] { clear_key_row(player, set, action); };
        page.rows.push_back(std::move(r));
    };

    if (combos) {
        for (int a = static_cast<int>(ControlAction::guard_punch); a <= static_cast<int>(ControlAction::all_three); ++a)
            action_row(a);
    } else {
        for (int a = 0; a <= static_cast<int>(ControlAction::escape); ++a) action_row(a);
        menu_item combo;
        combo.label = tr::str(tr::CTL_COMBOS);
        combo.help = tr::format(tr::CTL_COMBOS_HELP,
                                {{"list", join_texts({tr::str(tr::CTL_GUARD_PUNCH), tr::str(tr::CTL_PUNCH_KICK),
                                                      tr::str(tr::CTL_GUARD_KICK), tr::str(tr::CTL_ALL_THREE)})}});
        combo.activate = [this, player, set] { menu.push(keyboard_page(player, set, true)); };
        page.rows.push_back(std::move(combo));
        for (int a = static_cast<int>(ControlAction::start); a <= action_menu; ++a) action_row(a);
    }
    page.rows.push_back(pages::back_row(menu));
    return page;
}

menu_page InGamePages::pad_page(int player, int set) {
    menu_page page;
    if (set == 0)
        page.title = tr::str(player == 0 ? tr::P_P1_PAD : tr::P_P2_PAD);
    else
        page.title = tr::str(player == 0 ? tr::P_P1_PAD2 : tr::P_P2_PAD2);
    for (int action = first_pad_action; action < control_action_count; ++action) {
        const tr::text help = action == action_coin   ? tr::CTL_PADB_HELP_COIN
                              : action == action_menu ? tr::CTL_PADB_HELP_MENU
                                                      : tr::CTL_PADB_HELP;
        menu_item r = row(action_label(action), help);
        r.value = [this, player, set, action] {
            return host.pad_binding_text ? host.pad_binding_text(player, set, action) : std::string();
        };
        r.activate = [this, player, set, action] {
            if (host.capture_pad_button) host.capture_pad_button(player, set, action);
        };
        r.secondary = [this, player, set, action] { clear_pad_row(player, set, action); };
        page.rows.push_back(std::move(r));
    }
    page.rows.push_back(pages::back_row(menu));
    return page;
}
