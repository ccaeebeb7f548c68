#include <SDL3/SDL_misc.h>

#include <cstdio>
#include <string>

#include "board/game_desc.h"
#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/in_game_pages.h"
#include "menu/page_rows.h"

using pages::row;

namespace {

// The other game of the version switch: the last found whose descriptor is not the running one.
const tk::GameDesc* other_game(const HostMenu& host) {
    const tk::GameDesc* other = nullptr;
    for (const tk::GameDesc* desc : host.versions)
        if (desc && desc != host.game) other = desc;
    return other;
}

std::string short_title(const tk::GameDesc* desc) { return desc && desc->short_title ? desc->short_title : ""; }

// The version without a leading "v" or "V".
std::string version_of_tag(const std::string& tag) {
    if (!tag.empty() && (tag[0] == 'v' || tag[0] == 'V')) return tag.substr(1);
    return tag;
}

int language_setting(const std::string& text) {
    int value = 0;
    if (!tr::parse_language(text, value)) value = 0;
    return value;
}

}  // namespace

InGamePages::InGamePages(HostMenu& host_) : host(host_), menu(*host_.menu) {}

bool InGamePages::online_busy() const { return host.online_mode && host.online_mode() != 0; }

bool InGamePages::board_loaded() const { return host.match_board_loaded && *host.match_board_loaded; }

void InGamePages::mark_changed() {
    if (host.settings.display.changed) *host.settings.display.changed = 1;
}

menu_page InGamePages::pause_menu_page() {
    menu_page page;
    const int mode = host.online_mode ? host.online_mode() : 0;
    menu_item resume = row(tr::M_RESUME, tr::M_RESUME_HELP);
    resume.activate = [this] { menu.close(); };

    if (mode == 3 || mode == 4 || board_loaded()) {
        resume.help = tr::str(tr::M_RESUME_MATCH_HELP);
        page.rows.push_back(resume);
        if (host.match_rows) host.match_rows(page.rows);
        page.rows.push_back(
            pages::page_opener(menu, tr::P_DISPLAY, tr::M_DISPLAY_HELP, [this] { return display_page(); }));
        page.rows.push_back(pages::page_opener(menu, tr::P_SOUND, tr::M_SOUND_HELP, [this] { return sound_page(); }));
        page.rows.push_back(
            pages::page_opener(menu, tr::P_CONTROLS, tr::M_CONTROLS_MATCH_HELP, [this] { return controls_page(); }));
        return page;
    }

    const tk::GameDesc* game = host.game;
    page.rows.push_back(resume);
    page.rows.push_back(pages::page_opener(menu, tr::P_DISPLAY, tr::M_DISPLAY_HELP, [this] { return display_page(); }));
    page.rows.push_back(pages::page_opener(menu, tr::P_SOUND, tr::M_SOUND_HELP, [this] { return sound_page(); }));
    page.rows.push_back(pages::page_opener(menu, tr::P_GAME, tr::M_GAME_HELP, [this] { return game_page(); }));
    if (game && game->settings_at != 0) {
        menu_item arcade = row(tr::M_ARCADE, tr::M_ARCADE_HELP);
        arcade.activate = [this] { arcade_page(); };
        page.rows.push_back(arcade);
    }
    if (game && game->online_ready) {
        menu_item online = row(tr::P_ONLINE, tr::M_ONLINE_HELP);
        online.activate = [this] {
            if (host.refresh_net_version_tag) host.refresh_net_version_tag();
            if (host.online_page) menu.push(host.online_page([this] { menu.back(); }));
        };
        page.rows.push_back(online);
    } else {
        menu_item online = row(tr::P_ONLINE, tr::M_ONLINE_NOT_READY);
        online.help = tr::format(tr::M_ONLINE_NOT_READY, {{"game", short_title(game)}});
        page.rows.push_back(online);
    }
    page.rows.push_back(
        pages::page_opener(menu, tr::P_CONTROLS, tr::M_CONTROLS_HELP, [this] { return controls_page(); }));
    if (game && game->patch_table) {
        const bool ostrel = host.settings.cheat_ostrel && *host.settings.cheat_ostrel != 0;
        page.rows.push_back(pages::page_opener(menu, tr::P_CHEATS, ostrel ? tr::M_CHEATS_ON_HELP : tr::M_CHEATS_HELP,
                                               [this] { return cheats_page(); }));
    }
    if (host.update_note_due && host.update_note_due()) {
        MenuSettings& s = host.settings;
        menu_item note;
        note.label = tr::format(tr::UPD_OUT, {{"v", version_of_tag(*s.update_tag)}});
        note.help = tr::str(tr::UPD_OUT_HELP);
        note.value = [] { return tr::str(tr::UPD_GET); };
        note.activate = [this, url = *s.update_url] {
            std::string error;
            const bool opened = host.open_url ? host.open_url(url, error) : SDL_OpenURL(url.c_str());
            if (!host.open_url && !opened) error = SDL_GetError();
            if (opened)
                std::fprintf(stderr, "updates: opened %s\n", url.c_str());
            else
                std::fprintf(stderr, "updates: couldn't open %s: %s\n", url.c_str(), error.c_str());
        };
        if (*s.update_seen != *s.update_tag) {
            page.initial = static_cast<int>(page.rows.size());
            *s.update_seen = *s.update_tag;
            mark_changed();
        }
        page.rows.push_back(note);
    }
    menu_item quit = row(tr::M_QUIT, tr::M_QUIT_HELP);
    quit.activate = [this] {
        if (host.main_loop_running) *host.main_loop_running = false;
    };
    page.rows.push_back(quit);
    return page;
}

void InGamePages::set_menu_title() {
    const int mode = host.online_mode ? host.online_mode() : 0;
    menu.set_title(tr::str(mode == 4 ? tr::TITLE_WATCHING : mode == 3 ? tr::TITLE_ONLINE_MATCH : tr::TITLE_PAUSED));
}

void InGamePages::open_pause_menu() {
    if (host.wait_idle) host.wait_idle();
    set_menu_title();
    if (menu.ready() && !menu.open) menu.open_root(pause_menu_page());
    if (host.pause_sound_with_menu) host.pause_sound_with_menu();
}

void InGamePages::open_online_pages() {
    if (menu.open) menu.close();
    menu.open_root(pause_menu_page());
    menu.select(host.game && host.game->settings_at != 0 ? 5 : 4);
    if (host.refresh_net_version_tag) host.refresh_net_version_tag();
    if (host.online_page) menu.push(host.online_page([this] { menu.back(); }));
}

void InGamePages::rebuild_menu_pages() {
    const int remembered = menu.selected;
    set_menu_title();
    menu_page root = pause_menu_page();
    const std::string game_label = tr::str(tr::P_GAME);
    int game_row = 0;
    for (size_t i = 0; i < root.rows.size(); ++i)
        if (root.rows[i].label == game_label) {
            game_row = static_cast<int>(i);
            break;
        }
    menu.open_root(std::move(root));
    menu.select(game_row);
    menu.push(game_page());
    menu.select(remembered);
}

menu_page InGamePages::game_page() {
    MenuSettings& s = host.settings;
    menu_page page;
    page.title = tr::str(tr::P_GAME);

    menu_item language = row(tr::G_LANGUAGE, tr::G_LANGUAGE_HELP);
    language.value = [&s] {
        const int value = language_setting(*s.language);
        if (value == 0)
            return tr::format(tr::LANG_AUTO_IS,
                              {{"lang", tr::language_info(unsigned(tr::from_system_locales())).native_name}});
        return tr::setting_name(unsigned(value));
    };
    language.change = [this, &s](int delta) {
        const int value = tr::cycle(language_setting(*s.language), delta);
        *s.language = tr::setting_code(unsigned(value));
        mark_changed();
        tr::set_current(tr::choose(value));
        std::fprintf(stderr, "Game > Language: %s (the menus in %s)\n", s.language->c_str(),
                     tr::code_of(unsigned(tr::current())));
        menu.apply_language();
        rebuild_menu_pages();
    };
    page.rows.push_back(language);

    menu_item style = row(tr::G_PLAY_STYLE, tr::G_PLAY_STYLE_HELP);
    style.value = [&s] { return tr::str(*s.arcade_mode ? tr::G_ARCADE : tr::G_PC); };
    style.change = [this, &s](int) {
        if (board_loaded()) return;
        if (host.set_pc_play_style) host.set_pc_play_style(*s.arcade_mode != 0);
        *s.arcade_mode = *s.arcade_mode ? 0 : 1;
        mark_changed();
        if (host.restart_game) host.restart_game();
    };
    page.rows.push_back(style);

    menu_item reset = row(tr::G_RESET, tr::G_RESET_HELP);
    reset.activate = [this] {
        if (host.restart_game) host.restart_game();
    };
    page.rows.push_back(reset);

    if (host.versions.size() > 1) {
        menu_item version = row(tr::G_VERSION, tr::G_VERSION_HELP);
        version.value = [this] { return std::string(host.troupe_match ? "Troupe Match" : "Quazar 3"); };
        version.change = [this](int) { version_switch_page(); };
        version.activate = [this] { version_switch_page(); };
        page.rows.push_back(version);
    } else if (!host.troupe_match) {
        menu_item add = row(tr::G_ADD_TM, tr::G_ADD_TM_HELP);
        add.value = [this] {
            return host.add_choosing && host.add_choosing() ? tr::str(tr::G_CHOOSING) : std::string("qz3tm.zip");
        };
        add.activate = [this] {
            if (host.add_troupe_match) host.add_troupe_match();
        };
        add.status = [this] { return host.add_error ? host.add_error() : std::string(); };
        page.rows.push_back(add);
    }
    if (host.troupe_match) {
        menu_item mode = row(tr::G_TM_MODE, tr::G_TM_MODE_HELP);
        mode.value = [&s] { return tr::str(*s.troupe_match_1v1 ? tr::G_1V1 : tr::G_3V3); };
        mode.change = [this](int) {
            if (host.toggle_troupe_match_mode) host.toggle_troupe_match_mode();
        };
        mode.activate = [this] {
            if (host.toggle_troupe_match_mode) host.toggle_troupe_match_mode();
        };
        page.rows.push_back(mode);
    }

    menu_item log = row(tr::G_LOG, tr::G_LOG_HELP);
    log.value = [&s] { return pages::on_off(*s.log); };
    log.change = [this, &s](int) {
        *s.log = *s.log ? 0 : 1;
        mark_changed();
    };
    log.activate = [log_change = log.change] { log_change(1); };
    page.rows.push_back(log);

    menu_item updates = row(tr::G_UPDATES, tr::G_UPDATES_HELP);
    updates.value = [&s] { return pages::on_off(*s.update_check); };
    updates.change = [this, &s](int) {
        *s.update_check = *s.update_check ? 0 : 1;
        mark_changed();
        rebuild_menu_pages();
    };
    updates.activate = [change = updates.change] { change(1); };
    page.rows.push_back(updates);

    page.rows.push_back(pages::back_row(menu));
    return page;
}

void InGamePages::version_switch_page() {
    if (board_loaded() || online_busy()) return;
    const tk::GameDesc* other = other_game(host);
    if (!other) return;
    menu_page page;
    page.title = tr::format(tr::G_SWITCH_Q, {{"game", short_title(other)}});
    menu_item go;
    go.label = tr::str(tr::G_SWITCH_RESTART);
    go.help = tr::format(tr::G_SWITCH_RESTART_HELP, {{"game", short_title(other)}});
    go.activate = [this] { switch_version_row(); };
    page.rows.push_back(go);
    menu_item cancel;
    cancel.label = tr::str(tr::CANCEL);
    cancel.help = tr::format(tr::G_STAY_IN, {{"game", short_title(host.game)}});
    cancel.activate = [this] { menu.back(); };
    page.rows.push_back(cancel);
    page.initial = 1;
    menu.push(std::move(page));
}

void InGamePages::switch_version_row() {
    const tk::GameDesc* other = other_game(host);
    if (!other) return;
    *host.settings.game = other->id;
    mark_changed();
    std::fprintf(stderr, "Game > Version: %s, the game starts again\n", other->title);
    if (host.restart_after_quit) *host.restart_after_quit = true;
    if (host.main_loop_running) *host.main_loop_running = false;
}
