#include "tests/menu/demo_pages.h"

#include "localisation/tr.h"
#include "menu/markup.h"

namespace menudemo {
namespace {

menu_item opener(game_menu& menu, tr::text label, tr::text help, std::function<menu_page()> build) {
    menu_item row;
    row.label = tr::str(label);
    row.help = tr::str(help);
    row.activate = [&menu, build] { menu.push(build()); };
    return row;
}

menu_item back_row(game_menu& menu) {
    menu_item row;
    row.label = tr::str(tr::BACK);
    row.help = tr::str(tr::BACK_HELP);
    row.activate = [&menu] { menu.back(); };
    return row;
}

menu_item percent_row(tr::text label, tr::text help, int& value) {
    menu_item row;
    row.label = tr::str(label);
    row.help = tr::str(help);
    row.value = [&value] { return std::to_string(value); };
    row.change = [&value](int delta) { value = std::clamp(value + delta * 10, 0, 100); };
    return row;
}

struct Player {
    const char* name;
    const char* flag;
    int wins;
};

constexpr Player players[] = {
    {"KAI", "jp", 7},    {"MARISOL", "mx", 5}, {"DUBOIS", "fr", 4}, {"SEO-YUN", "kr", 4},
    {"VOLKOV", "ru", 3}, {"ANNA K", "pl", 2},  {"OKAFOR", "ng", 2}, {"LINDQVIST", "se", 1},
    {"TANAKA", "jp", 1}, {"FERRARI", "it", 0}, {"ORTIZ", "ar", 0},  {"WEBER", "de", 0},
};
constexpr int player_count = sizeof(players) / sizeof(players[0]);

}  // namespace

menu_page pause_page(game_menu& menu, DemoState& state) {
    menu_page page;
    menu_item resume;
    resume.label = tr::str(tr::M_RESUME);
    resume.help = tr::str(tr::M_RESUME_HELP);
    resume.activate = [&menu] { menu.close(); };
    page.rows.push_back(resume);
    page.rows.push_back(opener(menu, tr::P_DISPLAY, tr::M_DISPLAY_HELP, [&] { return display_page(menu, state); }));
    page.rows.push_back(opener(menu, tr::P_SOUND, tr::M_SOUND_HELP, [&] { return sound_page(menu, state); }));
    for (auto [label, help] : {std::pair{tr::P_GAME, tr::M_GAME_HELP}, std::pair{tr::M_ARCADE, tr::M_ARCADE_HELP}}) {
        menu_item row;
        row.label = tr::str(label);
        row.help = tr::str(help);
        row.activate = [&state] { ++state.activated; };
        page.rows.push_back(row);
    }
    page.rows.push_back(opener(menu, tr::P_ONLINE, tr::M_ONLINE_HELP, [&] { return room_screen(menu, state); }));
    for (auto [label, help] :
         {std::pair{tr::P_CONTROLS, tr::M_CONTROLS_HELP}, std::pair{tr::P_CHEATS, tr::M_CHEATS_HELP}}) {
        menu_item row;
        row.label = tr::str(label);
        row.help = tr::str(help);
        row.activate = [&state] { ++state.activated; };
        page.rows.push_back(row);
    }
    menu_item quit;
    quit.label = tr::str(tr::M_QUIT);
    quit.help = tr::str(tr::M_QUIT_HELP);
    quit.activate = [&menu] { menu.close(); };
    page.rows.push_back(quit);
    return page;
}

menu_page sound_page(game_menu& menu, DemoState& state) {
    menu_page page;
    page.title = tr::str(tr::P_SOUND);
    page.rows.push_back(percent_row(tr::S_VOLUME, tr::S_VOLUME_HELP, state.volume));
    page.rows.push_back(percent_row(tr::S_MUSIC, tr::S_MUSIC_HELP, state.music));
    page.rows.push_back(percent_row(tr::S_EFFECTS, tr::S_EFFECTS_HELP, state.effects));
    page.rows.push_back(back_row(menu));
    return page;
}

menu_page display_page(game_menu& menu, DemoState& state) {
    menu_page page;
    page.title = tr::str(tr::P_DISPLAY);
    page.help = tr::str(tr::M_DISPLAY_HELP);
    menu_item heading;
    heading.label = tr::str(tr::D_PICTURE);
    heading.heading = true;
    heading.info = true;
    page.rows.push_back(heading);

    menu_item scale;
    scale.label = tr::str(tr::D_SCALE);
    scale.help = tr::str(tr::D_SCALE_HELP);
    scale.sub = true;
    scale.value = [&state] { return std::to_string(state.scale) + "x"; };
    scale.change = [&state](int d) { state.scale = std::clamp(state.scale + d, 1, 4); };
    page.rows.push_back(scale);

    menu_item shape;
    shape.label = tr::str(tr::D_SHAPE);
    shape.help = tr::str(tr::D_SHAPE_HELP);
    shape.sub = true;
    shape.value = [&state] {
        static const char* const shapes[] = {"", "4:3", "16:10", "16:9", "21:9"};
        return state.shape == 0 ? tr::str(tr::D_SHAPE_FIT) : std::string(shapes[state.shape]);
    };
    shape.change = [&state](int d) { state.shape = std::clamp(state.shape + d, 0, 4); };
    shape.status = [&state] { return state.shape == 4 ? tr::str(tr::D_NOT_WITH_RENDERER) : std::string(); };
    page.rows.push_back(shape);

    menu_item smooth;
    smooth.label = tr::str(tr::D_SMOOTH_MOTION);
    smooth.help = tr::str(tr::D_SMOOTH_MOTION_HELP);
    smooth.sub = true;
    smooth.value = [&state] { return tr::str(state.smooth ? tr::ON : tr::OFF); };
    smooth.change = [&state](int) { state.smooth = !state.smooth; };
    smooth.status = [&state] { return state.smooth ? tr::str(tr::D_SMOOTH_BUSY) : std::string(); };
    smooth.status_good = [] { return true; };
    page.rows.push_back(smooth);

    menu_item fps;
    fps.label = tr::str(tr::D_SHOW_FPS);
    fps.help = tr::str(tr::D_SHOW_FPS_HELP);
    fps.value = [&state] { return tr::str(state.show_fps ? tr::ON : tr::OFF); };
    fps.change = [&state](int) { state.show_fps = !state.show_fps; };
    page.rows.push_back(fps);

    page.rows.push_back(opener(menu, tr::D_QUALITY, tr::M_DISPLAY_HELP, [&] { return sound_page(menu, state); }));
    page.rows.back().big = true;
    page.rows.push_back(back_row(menu));
    return page;
}

menu_page room_screen(game_menu& menu, DemoState& state) {
    menu_page page;
    page.title = tr::str(tr::ROOM2_LINE);
    page.help = tr::str(tr::ROOM2_LISTED_HELP);
    page.shows_notes = true;
    page.redraw_on_select = true;
    for (const Player& p : players) {
        menu_item row;
        row.label = p.name;
        row.activate = [&state] { ++state.activated; };
        page.rows.push_back(row);
    }
    menu_item leave;
    leave.label = tr::str(tr::BUTTON_LEAVE_ROOM);
    leave.activate = [&menu] { menu.back(); };
    page.rows.push_back(leave);
    menu_item settings;
    settings.label = tr::str(tr::BUTTON_ROOM_SETTINGS);
    settings.activate = [&menu, &state] { menu.push(sound_page(menu, state)); };
    page.rows.push_back(settings);
    page.screen = [&state](int selected, bool gamepad) {
        if (selected < player_count) state.room_selected = selected;
        std::string m = "<div class=\"scr\"><div class=\"col\"><div class=\"title\">" +
                        escape_rml(tr::str(tr::ROOM2_LINE)) + "</div><div class=\"sub\">" +
                        escape_rml(tr::format(tr::ROOM2_CODE, {{"code", "QZ-4821"}})) +
                        "</div><div class=\"list\"><div class=\"more up\">&#9650;</div><div class=\"scrolls\">";
        for (int i = 0; i < player_count; ++i) {
            const Player& p = players[i];
            m += "<div " + row_markup(i, selected, "item") + ">" + flag_img(p.flag) + escape_rml(p.name) +
                 "<span class=\"count\">" + escape_rml(tr::format(tr::ROOM2_STREAK, {{"n", std::to_string(p.wins)}})) +
                 "</span></div>";
        }
        m += "</div><div class=\"more down\">&#9660;</div></div><div class=\"btns\"><div " +
             row_markup(player_count, selected, "btn") + ">" + escape_rml(tr::str(tr::BUTTON_LEAVE_ROOM)) +
             "</div><div " + row_markup(player_count + 1, selected, "btn") + ">" +
             escape_rml(tr::str(tr::BUTTON_ROOM_SETTINGS)) +
             "</div></div></div><div class=\"foot\"><div class=\"hint\">" +
             key_cap(tr::str(gamepad ? tr::KEYS_DPAD : tr::KEYS_ARROWS)) + escape_rml(tr::str(tr::HINT_CHOOSE)) +
             "</div><div class=\"hint\">" + key_cap(gamepad ? "A" : "Enter") + escape_rml(tr::str(tr::HINT_SELECT)) +
             "</div><div class=\"hint\">" + key_cap(gamepad ? "B" : "Esc") + escape_rml(tr::str(tr::HINT_BACK)) +
             "</div></div></div>";
        return m;
    };
    return page;
}

menu_page long_page(game_menu& menu, DemoState& state, int rows) {
    menu_page page = display_page(menu, state);
    page.title = tr::str(tr::D_QUALITY);
    const menu_page sound = sound_page(menu, state);
    std::vector<menu_item> all;
    for (int i = 0; static_cast<int>(all.size()) < rows; ++i) {
        const menu_page& from = i % 2 ? sound : page;
        for (const menu_item& row : from.rows)
            if (static_cast<int>(all.size()) < rows) all.push_back(row);
    }
    page.rows = std::move(all);
    return page;
}

const std::vector<std::string>& page_names() {
    static const std::vector<std::string> names = {"pause", "sound", "display", "room"};
    return names;
}

void open_page(game_menu& menu, DemoState& state, const std::string& name) {
    menu.set_title(tr::str(tr::TITLE_PAUSED));
    menu.open_root(pause_page(menu, state));
    if (name == "sound") {
        menu.select(2);
        menu.push(sound_page(menu, state));
    } else if (name == "display") {
        menu.select(1);
        menu.push(display_page(menu, state));
    } else if (name == "room") {
        menu.select(5);
        menu.push(room_screen(menu, state));
    }
}

std::string longest_toast() {
    auto longest = [](std::initializer_list<tr::text> ids) {
        std::string best;
        for (tr::text id : ids)
            if (tr::str(id).size() > best.size()) best = tr::str(id);
        return best;
    };
    const std::string why = longest({tr::CPU_WHY_EMUDRIVER, tr::CPU_WHY_CLOSED, tr::CPU_WHY_RENDERER,
                                     tr::CPU_WHY_NO_DRIVER, tr::CPU_WHY_3D_START, tr::CPU_WHY_NO_RENDERER,
                                     tr::CPU_WHY_STOPPED, tr::CPU_WHY_WRONG, tr::CPU_WHY_FAILED});
    const std::string todo =
        longest({tr::CPU_TODO_CHOOSE_CPU, tr::CPU_TODO_RETRY, tr::CPU_TODO_UPDATE, tr::CPU_TODO_UPDATE_MAC,
                 tr::CPU_TODO_INSTALL, tr::CPU_TODO_NEXT_START, tr::CPU_TODO_OTHER_DRIVER});
    return tr::format(tr::CPU_NOTICE_CUT, {{"why", why}, {"todo", todo}});
}

}  // namespace menudemo
