#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/game_desc.h"
#include "localisation/tr.h"
#include "menu/in_game_pages.h"
#include "menu/page_rows.h"

using pages::row;

namespace {

constexpr size_t settings_block_size = 64;

// The byte of the arcade settings block at `offset`, or null when the block is not in the
// backup RAM.
uint8_t* block_byte(const HostMenu& host, int offset, int width) {
    if (!host.game || !host.backup || host.game->settings_at == 0 || offset < 0) return nullptr;
    const size_t at = size_t(host.game->settings_at) + size_t(offset);
    if (offset + width > int(settings_block_size) || at + size_t(width) > host.backup->size()) return nullptr;
    return host.backup->data() + at;
}

uint32_t read_big_endian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void write_big_endian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

std::function<std::string(int)> names(std::vector<tr::text> ids) {
    return [ids = std::move(ids)](int v) { return tr::str(ids[size_t(v)]); };
}

std::string decimal(int v) { return std::to_string(v); }

// The Ostrel stage setting's steps, and the one confirming button of 3 to 6 by its mask.
constexpr int stage_order[] = {0, 7, 3, 4, 5, 6};
constexpr int stage_masks[] = {64, 16, 32, 128};

int stage_position(int value) {
    for (int i = 0; i < 6; ++i)
        if (stage_order[i] == value) return i;
    return 1;  // 1, 2 and anything outside the order read as 7
}

tr::text button_of_mask(int mask) {
    switch (mask) {
    case 32: return tr::CTL_KICK;
    case 64: return tr::CTL_GUARD;
    case 16: return tr::CTL_PUNCH;
    default: return tr::CTL_ESCAPE;
    }
}

std::string button_name(int value) { return tr::str(button_of_mask(stage_masks[value - 3])); }

}  // namespace

void InGamePages::add_arcade_byte_row(menu_page& page, tr::text label, std::string help, int offset, int min, int max,
                                      std::function<std::string(int)> name) {
    menu_item r;
    r.label = tr::str(label);
    r.help = std::move(help);
    r.value = [this, offset, min, max, name = std::move(name)] {
        const uint8_t* b = block_byte(host, offset, 1);
        if (!b || *b < min || *b > max) return std::string("-");
        return name(*b);
    };
    r.change = [this, offset, min, max](int delta) {
        uint8_t* b = block_byte(host, offset, 1);
        if (!b || *b < min || *b > max || board_loaded()) return;
        *b = uint8_t(std::clamp(int(*b) + delta, min, max));
    };
    page.rows.push_back(std::move(r));
}

void InGamePages::add_arcade_word_row(menu_page& page, tr::text label, tr::text help, int offset, int min, int max) {
    menu_item r = row(label, help);
    r.value = [this, offset, min, max] {
        const uint8_t* p = block_byte(host, offset, 4);
        if (!p) return std::string("-");
        const uint32_t v = read_big_endian(p);
        if (v < uint32_t(min) || v > uint32_t(max)) return std::string("-");
        return std::to_string(v);
    };
    r.change = [this, offset, min, max](int delta) {
        uint8_t* p = block_byte(host, offset, 4);
        if (!p || board_loaded()) return;
        const uint32_t v = read_big_endian(p);
        if (v < uint32_t(min) || v > uint32_t(max)) return;
        write_big_endian(p, uint32_t(std::clamp(int(v) + 10 * delta, min, max)));
    };
    page.rows.push_back(std::move(r));
}

void InGamePages::arcade_page() {
    const tk::GameDesc* game = host.game;
    if (!game || game->settings_at == 0) return;
    if (host.arcade_settings_snapshot && host.arcade_settings_snapshot->empty()) {
        if (host.wait_idle) host.wait_idle();
        if (const uint8_t* block = block_byte(host, 0, int(settings_block_size)))
            host.arcade_settings_snapshot->assign(block, block + settings_block_size);
    }

    menu_page page;
    page.title = tr::str(tr::P_ARCADE);
    const bool tm = host.troupe_match;
    add_arcade_byte_row(page, tr::A_DIFFICULTY, tr::str(tr::A_DIFFICULTY_HELP), game->difficulty, 0, 3,
                        names({tr::A_EASY, tr::A_NORMAL, tr::A_HARD, tr::A_HARDEST}));
    add_arcade_byte_row(page, tr::A_ROUNDS_CPU, tr::str(tr::A_ROUNDS_CPU_HELP), game->rounds_cpu, 2, 5, decimal);
    add_arcade_byte_row(page, tr::A_ROUNDS_VS, tr::str(tr::A_ROUNDS_VS_HELP), game->rounds_vs, 2, 5, decimal);
    add_arcade_word_row(page, tr::A_ENERGY_CPU, tr::A_ENERGY_CPU_HELP, game->energy_cpu, 160, 360);
    add_arcade_word_row(page, tr::A_ENERGY_VS, tr::A_ENERGY_VS_HELP, game->energy_vs, 180, 400);
    add_arcade_byte_row(page, tr::A_STAGE_SELECT, tr::str(tm ? tr::A_STAGE_SELECT_HELP_TM : tr::A_STAGE_SELECT_HELP),
                        game->stage_select, 0, tm ? 3 : 1,
                        names({tr::A_CHALLENGER, tr::OFF, tr::A_VARIABLE, tr::A_FULL}));
    MenuSettings& s = host.settings;
    if (!tm) {
        menu_item order = row(tr::A_CPU_ORDER, tr::A_CPU_ORDER_HELP);
        order.value = [&s] { return tr::str(*s.arcade_random_order ? tr::A_RANDOM : tr::A_THE_GAMES); };
        order.change = [this, &s](int) {
            *s.arcade_random_order = *s.arcade_random_order ? 0 : 1;
            mark_changed();
        };
        page.rows.push_back(order);
    }
    // The arcade keeps demo sound on as 0.
    add_arcade_byte_row(page, tr::A_DEMO_SOUND, tr::str(tr::A_DEMO_SOUND_HELP), game->demo_sound, 0, 1,
                        names({tr::ON, tr::OFF}));
    add_arcade_byte_row(page, tr::A_COUNTRY, tr::str(tr::A_COUNTRY_HELP), game->country, 0, 3,
                        names({tr::A_JAPAN, tr::A_USA, tr::A_EXPORT, tr::A_ASIA}));
    if (game->debug_word_at != 0) {
        menu_item debug = row(tr::A_DEBUG, tr::A_DEBUG_HELP);
        debug.value = [&s] { return pages::on_off(*s.cheat_debug_mode); };
        debug.change = [this, &s](int) {
            if (board_loaded() || online_busy()) return;
            *s.cheat_debug_mode = *s.cheat_debug_mode ? 0 : 1;
            mark_changed();
            if (host.wait_idle) host.wait_idle();
            if (host.reset_board) host.reset_board();
            if (host.restart_game) host.restart_game();
        };
        page.rows.push_back(debug);
    }
    menu_item service = row(tr::A_SERVICE, tr::A_SERVICE_HELP);
    service.activate = [this] {
        menu.close();
        if (host.paused) *host.paused = false;
        if (host.paused_alt) *host.paused_alt = false;
        if (host.service_menu_request) *host.service_menu_request = true;
    };
    page.rows.push_back(service);
    page.rows.push_back(pages::back_row(menu));
    menu.push(std::move(page));
}

menu_page InGamePages::cheats_page() {
    MenuSettings& s = host.settings;
    menu_page page;
    page.title = tr::str(tr::P_CHEATS);

    menu_item ostrel = row(tr::C_OSTREL, tr::C_OSTREL_HELP);
    ostrel.value = [&s] { return pages::on_off(*s.cheat_ostrel != 0); };
    ostrel.change = [this, &s](int) {
        if (board_loaded() || online_busy()) return;
        *s.cheat_ostrel = *s.cheat_ostrel == 0 ? 1 : 0;
        mark_changed();
        if (host.restart_game) host.restart_game();
    };
    page.rows.push_back(ostrel);

    const int reading = stage_order[stage_position(*s.cheat_ostrel_stage)];
    menu_item stage;
    stage.label = tr::str(tr::C_OSTREL_STAGE);
    if (reading == 0)
        stage.help = tr::str(tr::C_OSTREL_STAGE_OFF_HELP);
    else if (reading == 7)
        stage.help = tr::str(tr::C_OSTREL_STAGE_GP_HELP);
    else
        stage.help = tr::format(tr::C_OSTREL_STAGE_BUTTON_HELP, {{"button", button_name(reading)}});
    stage.value = [&s] {
        const int value = stage_order[stage_position(*s.cheat_ostrel_stage)];
        if (value == 0) return tr::str(tr::OFF);
        if (value == 7) return tr::str(tr::C_OSTREL_STAGE_START_GP);
        return button_name(value);
    };
    stage.change = [this, &s](int delta) {
        *s.cheat_ostrel_stage = stage_order[pages::wrapped(stage_position(*s.cheat_ostrel_stage), delta, 6)];
        mark_changed();
        menu.replace(cheats_page(), 1);
    };
    page.rows.push_back(stage);
    page.rows.push_back(pages::back_row(menu));
    return page;
}
