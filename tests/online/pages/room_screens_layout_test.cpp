// The room, Zavid 2 room and create-room screens in the real menu, in a real window under a
// private X server: every language and the pseudo-language at 720p, English, Japanese and the
// pseudo-language at 4K, and English in a 5:4 window, with the longest names a state can hold.
// The layout checks (texts past their boxes or the window, texts over texts or over painted
// boxes) are empty on every screen; English, Japanese and the pseudo-language at 720p and the
// 5:4 window are written as PNGs.

#include <filesystem>
#include <functional>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/markup.h"
#include "online/online.h"
#include "online/pages/online_kit.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "tests/menu/menu_test_support.h"
#include "tests/ui/png_writer.h"

namespace {

using menutest::MenuTest;

struct Shot {
    int language;
    int width, height;
};

const std::string longest_name = "WWWWWWWWWW";             // a player name: 10 letters
const std::string longest_room_name = "WWWWWWWWWWWWWWWW";  // a room name: 16 letters

// A state of `Online` and a page over it: what one screen needs.
struct World {
    World() {
        board.ram.assign(0x800000, 0);
        board.desc = &desc;
        o.now_ms = 100000;
    }
    tk::Tarsus board;
    tk::GameDesc desc{};
    Online o{board};
    OnlineSettings settings;
    std::shared_ptr<std::string> problem = std::make_shared<std::string>();
};

menu_item button_row(tr::text label, const std::string& id = "") {
    menu_item r;
    r.label = tr::str(label);
    r.id = id;
    r.activate = [] {};
    return r;
}

struct ScreenToShoot {
    const char* name;
    // Fills the world and returns the page to open, with the row to select.
    std::function<menu_page(World&, game_menu&, int& selected)> open;
};

Online::RoomRow long_room() {
    Online::RoomRow r;
    r.name = longest_room_name;
    r.code = "ABCDEF";
    r.watch = "KLMNPQ";
    r.names[0] = r.names[1] = longest_name;
    r.countries[0] = "GB";
    r.countries[1] = "JP";
    r.score[0] = r.score[1] = 99;
    r.watchers = 10000000;
    r.line = 99;
    r.streak = 99;
    return r;
}

menu_page room_page(World& w, const Online::RoomRow& room, bool watch, bool join) {
    menu_page p;
    p.title = "room";
    int watch_row = -1, join_row = -1;
    if (watch) watch_row = int(p.rows.size()), p.rows.push_back(button_row(tr::BUTTON_WATCH));
    if (join) join_row = int(p.rows.size()), p.rows.push_back(button_row(tr::BUTTON_JOIN));
    p.rows.push_back(button_row(tr::BUTTON_BACK));
    p.screen = online_menu::room_screen(room, watch_row, join_row, int(p.rows.size()) - 1, w.problem);
    return p;
}

Online::Room2Member long_member(int i, bool ready) {
    const char* countries[] = {"GB", "JP", "BR", "xx", "zz", "DE", "KR"};
    return {longest_name, countries[i % 7], ready};
}

menu_page room2_page(World& w, game_menu& menu, const std::vector<std::pair<tr::text, std::string>>& buttons) {
    menu_page p;
    p.title = "Online";
    std::vector<std::string> ids;
    for (const auto& [label, id] : buttons) {
        p.rows.push_back(button_row(label, id));
        ids.push_back(id);
    }
    p.shows_notes = true;
    p.redraw_on_resize = true;
    p.screen = online_menu::room2_screen(w.o, menu, ids);
    return p;
}

Online::Room2& fresh_room2(World& w) {
    w.o.room2 = std::make_unique<Online::Room2>();
    w.o.room_code = "ABCDEF";
    Online::Room2& r = *w.o.room2;
    r.code = "ABCDEF";
    r.mid = "1a2b";
    r.has_state = true;
    r.room_name = longest_room_name;
    return r;
}

menu_item rule_row(tr::text label, tr::text help, std::string value) {
    menu_item r;
    r.label = tr::str(label);
    r.help = tr::str(help);
    r.value = [value] { return value; };
    r.change = [](int) {};
    return r;
}

// The create-room page's rows: name, listed, the rules `repeat` times over, CREATE.
menu_page create_page(World& w, int repeat) {
    menu_page p;
    p.title = "create";
    menu_item name = button_row(tr::ROOM_NAME_FIELD);
    name.help = tr::str(tr::CREATE_ROOM_NOTE);
    p.rows.push_back(name);
    p.rows.push_back(rule_row(tr::LISTED_IN_ROOMS, tr::CREATE_ROOM_NOTE, tr::str(tr::ON)));
    for (int k = 0; k < repeat; ++k) {
        p.rows.push_back(rule_row(tr::ROOM2_RULE_SIDE, tr::ROOM2_RULE_SIDE_HELP, tr::str(tr::OFF)));
        p.rows.push_back(rule_row(tr::ROOM2_RULE_OSTREL, tr::ROOM2_RULE_OSTREL_HELP, tr::str(tr::OFF)));
        p.rows.push_back(rule_row(tr::ROOM2_RULE_MAX, tr::ROOM2_RULE_MAX_HELP, tr::str(tr::ROOM2_NO_LIMIT)));
        p.rows.push_back(rule_row(tr::ROOM2_RULE_STAGE, tr::ROOM2_RULE_STAGE_HELP, tr::str(tr::ON)));
        p.rows.push_back(rule_row(tr::ROOM2_RULE_CHANGE, tr::ROOM2_RULE_CHANGE_HELP, tr::str(tr::OFF)));
    }
    menu_item create = button_row(tr::BUTTON_CREATE);
    create.help = tr::str(tr::CREATE_ROOM_NOTE);
    p.rows.push_back(create);
    w.settings.room_name = longest_room_name;
    w.settings.room_listed = 2;
    *w.problem = tr::str(tr::ROOM2_RULES_OWNER_ONLY);
    p.redraw_on_select = true;
    p.screen = online_menu::create_room_screen(w.settings, w.problem, 1, 2, int(p.rows.size()) - 1,
                                               std::make_shared<int>(0), p.rows);
    return p;
}

const ScreenToShoot screens_to_shoot[] = {
    {"room-open",
     [](World& w, game_menu&, int& selected) {
         Online::RoomRow r = long_room();
         r.name.clear();  // titled by its host: the longest translated "{name}'S ROOM"
         selected = 0;
         return room_page(w, r, false, true);
     }},
    {"room-playing",
     [](World& w, game_menu&, int& selected) {
         Online::RoomRow r = long_room();
         r.playing = true;
         *w.problem = tr::str(tr::ONLINE_UNREACHABLE);
         selected = 1;
         return room_page(w, r, true, true);
     }},
    {"room-quick",
     [](World& w, game_menu&, int& selected) {
         Online::RoomRow r = long_room();
         r.random = true;
         r.playing = true;
         selected = 0;
         return room_page(w, r, true, false);
     }},
    {"room-zavid2",
     [](World& w, game_menu&, int& selected) {
         Online::RoomRow r = long_room();
         r.is_room2 = true;
         r.playing = true;
         selected = 1;
         return room_page(w, r, true, true);
     }},
    {"room2-ready-check",
     [](World& w, game_menu& menu, int& selected) {
         Online::Room2& r = fresh_room2(w);
         r.pos = 5;
         r.in_line_ready = true;
         r.ready_check = r.ready_check_you = true;
         r.ready_check_pos = 5;
         r.ready_deadline = w.o.now_ms + 15000;
         r.has_seat_a = r.has_seat_b = true;
         r.seat_a = long_member(0, true);
         r.seat_b = long_member(1, true);
         r.holder = "a";
         r.streak = 99;
         for (int i = 0; i < 99; ++i) r.line.push_back(long_member(i, i % 3 != 1));
         r.watchers = 1234567;
         selected = 0;
         return room2_page(w, menu,
                           {{tr::BUTTON_READY_NOW, "r2.ready"},
                            {tr::BUTTON_NOT_NOW, "r2.notnow"},
                            {tr::BUTTON_WATCH, "r2.watch"},
                            {tr::BUTTON_LEAVE_LINE, "r2.leaveline"},
                            {tr::BUTTON_ROOM_SETTINGS, "r2.settings"},
                            {tr::BUTTON_LEAVE_ROOM, "r2.leave"}});
     }},
    {"room2-at-table",
     [](World& w, game_menu& menu, int& selected) {
         Online::Room2& r = fresh_room2(w);
         r.pos = 0;
         r.has_seat_a = true;
         r.seat_a = long_member(2, true);
         r.holder = "a";
         r.streak = 1;
         w.o.activity_generation = 3;
         online_menu::copied_note = {3, SDL_GetTicks() + 60000};
         selected = 1;
         return room2_page(w, menu,
                           {{tr::BUTTON_READY_ON, "r2.ready"},
                            {tr::BUTTON_COPY_CODE, "r2.copy"},
                            {tr::BUTTON_ROOM_SETTINGS, "r2.settings"},
                            {tr::BUTTON_LEAVE_ROOM, "r2.leave"}});
     }},
    {"room2-watcher",
     [](World& w, game_menu& menu, int& selected) {
         Online::Room2& r = fresh_room2(w);
         r.room_name = "KAI'S ROOM";
         r.watcher = true;
         r.pos = -1;
         r.has_seat_a = r.has_seat_b = true;
         r.seat_a = long_member(3, true);
         r.seat_b = long_member(4, true);
         r.holder = "b";
         r.streak = 4;
         for (int i = 0; i < 5; ++i) r.line.push_back(long_member(i, i != 0));
         r.watchers = 3;
         selected = 0;
         return room2_page(
             w, menu,
             {{tr::BUTTON_JOIN_LINE, "r2.join"}, {tr::BUTTON_WATCH, "r2.watch"}, {tr::BUTTON_LEAVE_ROOM, "r2.leave"}});
     }},
    {"room2-entering",
     [](World& w, game_menu& menu, int& selected) {
         Online::Room2& r = fresh_room2(w);
         r.has_state = false;
         r.room_name.clear();
         selected = 0;
         return room2_page(w, menu, {{tr::BUTTON_LEAVE_ROOM, "r2.leave"}});
     }},
    {"create-room",
     [](World& w, game_menu&, int& selected) {
         menu_page p = create_page(w, 1);
         selected = int(p.rows.size()) - 1;
         return p;
     }},
    {"create-room-long",
     [](World& w, game_menu&, int& selected) {
         // Three rounds of the rules: the box scrolls, with rows above and below it, and the
         // selected rule has the longest help.
         menu_page p = create_page(w, 3);
         selected = 12;
         return p;
     }},
    {"kit-pieces",
     [](World&, game_menu&, int& selected) {
         // The kit's pieces in the frame, as the waiting and entry screens put them: the steps in
         // each state (with check.bmp), the large code boxes, a good status and the keyboard.
         menu_page p;
         p.title = "kit";
         // One row per key, then DELETE, then STOP.
         p.rows.assign(sizeof(online_menu::code_alphabet), button_row(tr::KEY_DELETE));
         p.rows.push_back(button_row(tr::BUTTON_STOP));
         p.screen = [](int sel, bool gamepad) {
             const std::vector<online_menu::Step> steps = {{tr::str(tr::STEP_ROOM_OPEN), online_menu::step_done},
                                                           {tr::str(tr::STEP_OPPONENT), online_menu::step_done},
                                                           {tr::str(tr::STEP_CONNECT), online_menu::step_now},
                                                           {tr::str(tr::STEP_CATCH_UP), online_menu::step_bad},
                                                           {tr::str(tr::STEP_FIGHT), online_menu::step_waiting}};
             return "<div class=\"scr\"><div class=\"col\"><div class=\"title\">" +
                    escaped(tr::str(tr::YOUR_ROOM_CODE)) + "</div><div style=\"margin-top: 28dp\">" +
                    online_menu::code_boxes("ABCDEF", 6, "big", false, true, "") + "</div><div class=\"stepsat\">" +
                    online_menu::steps_markup(steps) + "<div class=\"status good\">" + escaped(tr::str(tr::COPIED)) +
                    "</div></div>" + online_menu::screen_keyboard(online_menu::code_alphabet, 11, sel, false, "code") +
                    "<div class=\"btns\"><div " + row_markup(32, sel, "btn") + ">" + escaped(tr::str(tr::BUTTON_STOP)) +
                    "</div></div></div>" +
                    online_menu::foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                                      {"B", "Esc", tr::line(tr::HINT_SOLO_WAIT)}}) +
                    "</div>";
         };
         selected = 32;
         return p;
     }},
};

std::string pictures_folder() {
    const std::string folder = QZ3_ONLINE_PICTURES;
    std::filesystem::create_directories(folder);
    return folder;
}

class RoomScreenShots : public MenuTest, public ::testing::WithParamInterface<Shot> {};

TEST_P(RoomScreenShots, every_screen_fits_its_boxes_and_the_window) {
    const Shot shot = GetParam();
    language = shot.language;
    tr::set_current(language);
    ASSERT_TRUE(start(shot.width, shot.height)) << SDL_GetError();
    menu->apply_language();
    const std::string code = tr::code_of(unsigned(language));
    const std::string size = std::to_string(shot.width) + "x" + std::to_string(shot.height);
    const bool picture =
        (shot.width == 1280 && (code == "en" || code == "ja" || code == "pseudo")) || shot.height == 1024;
    for (const ScreenToShoot& screen : screens_to_shoot) {
        World world;
        int selected = 0;
        menu->open_root(screen.open(world, *menu, selected));
        menu->select(selected);
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
        SDL_RenderClear(renderer);
        menu->update(false);

        std::vector<std::string> found = menu->overflow();
        const std::vector<std::string> clashes = menu->clashes();
        found.insert(found.end(), clashes.begin(), clashes.end());
        for (const std::string& f : found) ADD_FAILURE() << code << " " << size << " " << screen.name << ": " << f;

        if (picture) {
            SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
            ASSERT_NE(read, nullptr) << SDL_GetError();
            SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
            SDL_DestroySurface(read);
            ASSERT_NE(rgba, nullptr);
            const std::string path = pictures_folder() + "/" + screen.name + "-" + code + "-" + size + ".png";
            std::string error;
            EXPECT_TRUE(
                uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
                << error;
            SDL_DestroySurface(rgba);
        }
        menu->close();
        online_menu::copied_note = {};
    }
}

std::vector<Shot> shots() {
    std::vector<Shot> out;
    for (int language = 0; language < tr::language_count; ++language) out.push_back({language, 1280, 720});
    for (const char* code : {"en", "ja", "pseudo"})
        for (int language = 0; language < tr::language_count; ++language)
            if (std::string(tr::code_of(unsigned(language))) == code) out.push_back({language, 3840, 2160});
    // A 5:4 window: the layout is taller than 720 and the Zavid 2 line gets more rows.
    out.push_back({0, 1280, 1024});
    return out;
}

std::string shot_name(const ::testing::TestParamInfo<Shot>& info) {
    std::string code = tr::code_of(unsigned(info.param.language));
    for (char& c : code)
        if (c == '-') c = '_';
    return code + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(Languages, RoomScreenShots, ::testing::ValuesIn(shots()), shot_name);

}  // namespace
