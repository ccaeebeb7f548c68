// How the arrows and the d-pad move between the elements of the online screens in the real menu
// (each step goes to the nearest element ahead, sideways distance costing three times as much,
// and nowhere when nothing lies ahead), and how a long page of rows scrolls its selected row into
// view and says once that it does not fit.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "online/online.h"
#include "online/online_settings.h"
#include "online/pages/online_pages.h"
#include "tests/menu/menu_test_support.h"
#include "tests/ui/png_writer.h"

namespace {

using menutest::key_down;
using menutest::labelled;
using menutest::pad_button;
using menutest::titled;

class ScreenMovement : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(start());
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
    }
    // The page over the pause page, with the pad's hints (the entry pages show their keys then).
    void open(menu_page page) {
        menu->open_root(titled("Paused", {labelled("Online")}));
        menu->push(std::move(page));
        menu->handle_event(pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN));
        menu->handle_event(pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP));
        frame();
    }
    std::string selected_label() const {
        const menu_page& top = menu->top_page();
        return menu->selected >= 0 && menu->selected < int(top.rows.size()) ? top.rows[size_t(menu->selected)].label
                                                                            : "<none>";
    }
    bool select_label(const std::string& label) {
        const std::vector<menu_item>& rows = menu->top_page().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label) {
                menu->select(int(i));
                frame();
                return menu->selected == int(i);
            }
        return false;
    }
    void picture(const std::string& name) {
        frame();
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        std::string error;
        EXPECT_TRUE(uitest::write_png(menutest::output_folder() + "/" + name + ".png",
                                      static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
            << error;
        SDL_DestroySurface(rgba);
    }

    tk::Tarsus board;
    Online online{board};
    OnlineSettings settings;
    online_menu::Changed changed = [] {};
};

Online::RoomRow played_room() {
    Online::RoomRow room;
    room.playing = true;
    room.code = "QX7KMP";
    room.watch = "WX7KMP";
    room.names[0] = "BOB";
    room.names[1] = "ANN";
    return room;
}

TEST_F(ScreenMovement, arrows_land_on_the_nearest_element_ahead) {
    online.watch_feature = true;
    const std::map<std::string, std::function<menu_page()>> screens = {
        {"name", [&] { return online_menu::name_page(settings, *menu, changed, nullptr); }},
        {"code", [&] { return online_menu::code_page(online, settings, *menu, changed); }},
        {"room", [&] { return online_menu::room_view(online, settings, *menu, changed, played_room()); }},
    };
    // The entry screens show their keys to a pad (a key press types instead): the d-pad moves
    // there; the room's buttons take the arrow keys.
    const SDL_Event up = pad_button(SDL_GAMEPAD_BUTTON_DPAD_UP), down = pad_button(SDL_GAMEPAD_BUTTON_DPAD_DOWN),
                    left = pad_button(SDL_GAMEPAD_BUTTON_DPAD_LEFT), right = pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    const SDL_Event key_up = key_down(SDL_SCANCODE_UP), key_down_ = key_down(SDL_SCANCODE_DOWN),
                    key_left = key_down(SDL_SCANCODE_LEFT), key_right = key_down(SDL_SCANCODE_RIGHT);
    const std::string del = tr::str(tr::KEY_DELETE), ok = tr::str(tr::KEY_OK);
    const std::string watch = tr::str(tr::BUTTON_WATCH), join = tr::str(tr::BUTTON_JOIN), back = tr::str(tr::BACK);
    struct Case {
        const char* screen;
        std::string from;
        SDL_Event key;
        std::string to;
        const char* why;
    };
    const Case cases[] = {
        // The name's keyboard: 14 keys a line, the third line set off to the left and ending in
        // the wide DELETE and OK.
        {"name", "A", right, "B", "the next key"},
        {"name", "A", left, "0", "the only key further left, two lines down: no wrap"},
        {"name", "A", up, "A", "the typed boxes above are no elements"},
        {"name", "A", down, "O", "straight below"},
        {"name", "O", down, "1", "the key below, not the line's first"},
        {"name", "0", up, "O", "the nearer line up, though sideways"},
        {"name", "N", down, ".", "straight below"},
        {"name", ".", down, ok, "the nearer of the wide keys"},
        {"name", ok, up, ".", "the nearer of the keys above"},
        {"name", "-", right, del, "the next key"},
        {"name", del, right, ok, "the next key"},
        {"name", ok, right, ok, "the end of the line"},
        {"name", del, up, "Z", "the key over its middle"},
        {"name", "B", left, "A", "the key before"},
        // The code's keyboard: 11 keys a line, the third set off to the left, DELETE at its end.
        {"code", "N", down, "Z", "the nearer of two keys below"},
        {"code", "Y", down, del, "the wide key under it"},
        {"code", "Z", right, "2", "the next key"},
        {"code", "M", down, "Y", "straight below"},
        // A listed room's buttons side by side.
        {"room", watch, key_right, join, "the next button"},
        {"room", join, key_right, back, "the next button"},
        {"room", back, key_right, back, "the last button"},
        {"room", join, key_left, watch, "the button before"},
        {"room", watch, key_down_, watch, "nothing below"},
        {"room", watch, key_up, watch, "the room's boxes above are no elements"},
        {"room", join, right, back, "the d-pad as the arrows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << ": " << c.from << " -> " << c.to << " (" << c.why << ")");
        open(screens.at(c.screen)());
        ASSERT_TRUE(select_label(c.from));
        menu->handle_event(c.key);
        EXPECT_EQ(selected_label(), c.to);
    }
    for (const auto& [name, build] : screens) {
        open(build());
        picture("movement-" + name);
    }
}

// A page of rows longer than the menu's list: the selected row is scrolled into view at either
// end, and the page is said not to fit once however often the selection moves, again only after
// another page was said not to fit.
TEST_F(ScreenMovement, a_long_page_scrolls_its_selected_row_into_view_and_says_once_it_does_not_fit) {
    auto long_page = [](const std::string& title) {
        std::vector<menu_item> rows;
        for (int i = 0; i < 60; ++i) rows.push_back(labelled(title + " " + std::to_string(i)));
        return titled(title, rows);
    };
    testing::internal::CaptureStderr();
    menu->open_root(long_page("Long"));
    frame();
    Rml::Element* list = element(menu->ui->menu_doc, "rows");
    ASSERT_NE(list, nullptr);
    // Whether row i lies wholly inside the list's visible part.
    auto visible = [&](int i) {
        Rml::Rectanglef box;
        if (!menu->row_box(i, box)) return false;
        const float top = list->GetAbsoluteOffset(Rml::BoxArea::Padding).y;
        return box.top >= top - 0.5f && box.bottom <= top + list->GetClientHeight() + 0.5f;
    };
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(59));

    menu->handle_event(key_down(SDL_SCANCODE_UP));  // wraps to the last row
    frame();
    ASSERT_EQ(menu->selected, 59);
    EXPECT_TRUE(visible(59)) << "scrolled to the last row";
    EXPECT_FALSE(visible(0));
    EXPECT_GT(list->GetScrollTop(), 0.0f);
    for (int i = 0; i < 5; ++i) menu->handle_event(key_down(SDL_SCANCODE_UP));
    frame();
    EXPECT_TRUE(visible(54));
    EXPECT_TRUE(visible(59)) << "a row moved up to stays in view without scrolling back";
    for (int i = 0; i < 6; ++i) menu->handle_event(key_down(SDL_SCANCODE_DOWN));  // past the end: row 0
    frame();
    ASSERT_EQ(menu->selected, 0);
    EXPECT_TRUE(visible(0)) << "back at the top";
    EXPECT_EQ(list->GetScrollTop(), 0.0f);

    menu->push(long_page("Longer"));
    frame();
    menu->handle_event(key_down(SDL_SCANCODE_UP));
    menu->back();
    frame();
    menu->handle_event(key_down(SDL_SCANCODE_UP));
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "menu: the page \"Long\" doesn't fit: its rows scroll\n"
              "menu: the page \"Longer\" doesn't fit: its rows scroll\n"
              "menu: the page \"Long\" doesn't fit: its rows scroll\n");
    picture("movement-long-page");
}

}  // namespace
