// Settings changed with menu keys reach settings.ini and come back: the host's side of the pages
// (its settings view, the real window, render-scale and key-binding operations) driven by key
// events through the menu engine, the file written as the host writes it at the quit, read back
// as at the next start, and the pages built again on what was read.

#include <filesystem>

#include "app/files/settings.h"
#include "app/loop/menu_host.h"
#include "display/render_scale.h"
#include "display/window.h"
#include "localisation/tr.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/menu/menu_test_support.h"
#include "tests/support/files.h"

namespace menutest {
namespace {

// The real operations behind the rows that the keys change, over the fake host's settings.
struct RealRows {
    RealRows(FakeMenuHost& fake, SDL_Window* window, game_menu& menu)
        : calls(menu),
          context{state, fake.host.settings.display, sdl_window_system(), {}, {}},
          rows(calls, pads,
               ControlSettings{fake.settings.players, &fake.settings.pad_mappings, &fake.settings.changed}) {
        state.window = window;
        governor.settings = fake.host.settings.display;
        governor.render_scale = &fake.scale;
        HostMenu& h = fake.host;
        h.step_picture_shape = [this, &fake](int step) {
            step_picture_shape(context, step);
            fake.shape = state.shape;
        };
        h.step_render_scale = [this, &fake](int step) {
            step_render_scale(step, fake.host.settings.display, fake.scale, governor);
        };
        h.key_binding_text = [this](int player, int set, int action) {
            return rows.key_binding_text(player, set == 1, static_cast<ControlAction>(action));
        };
        h.capture_key = [this](int player, int set, int action) {
            rows.capture_key_binding(player, set == 1, static_cast<ControlAction>(action));
        };
    }

    EngineMenuCalls calls;
    WindowState state;
    WindowContext context;
    PadRegistry pads;
    Governor governor;
    ControlsRows rows;
};

class MenuPersistence : public MenuTest {};

TEST_F(MenuPersistence, settings_changed_by_keys_are_in_the_file_and_shown_after_a_new_start) {
    ASSERT_TRUE(start()) << SDL_GetError();
    tr::set_current(0);
    qz3test::TempDir dir;
    const std::string path = (dir / "settings.ini").string();

    {
        FakeMenuHost fake(*menu);
        RealRows real(fake, window, *menu);
        fake.pages->open_pause_menu();
        auto press = [&](SDL_Scancode key, int times = 1) {
            for (int i = 0; i < times; ++i) {
                EXPECT_TRUE(menu->handle_event(key_down(key)));
                menu->handle_event(key_up(key));
            }
        };
        // Sound > Volume one step down.
        press(SDL_SCANCODE_DOWN, 2);
        press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(menu->top_page().title, "Sound");
        press(SDL_SCANCODE_LEFT);
        press(SDL_SCANCODE_ESCAPE);
        // Display > Picture > Picture shape one step right; Quality > Render scale up.
        press(SDL_SCANCODE_UP);
        press(SDL_SCANCODE_RETURN);
        press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(menu->top_page().title, "Picture");
        press(SDL_SCANCODE_RIGHT);
        press(SDL_SCANCODE_ESCAPE);
        press(SDL_SCANCODE_DOWN);
        press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(menu->top_page().title, "Quality");
        press(SDL_SCANCODE_RIGHT);
        press(SDL_SCANCODE_ESCAPE);
        // Screen filter and colours > CRT colours: the first preset.
        press(SDL_SCANCODE_DOWN);
        press(SDL_SCANCODE_RETURN);
        press(SDL_SCANCODE_DOWN);
        press(SDL_SCANCODE_RIGHT);
        press(SDL_SCANCODE_ESCAPE, 2);
        // Controls > Player 1 > Keyboard > Guard on J.
        press(SDL_SCANCODE_DOWN, 5);
        press(SDL_SCANCODE_RETURN, 2);
        press(SDL_SCANCODE_DOWN);
        press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(menu->top_page().title, "Player 1 keyboard");
        press(SDL_SCANCODE_DOWN, 4);
        press(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(menu->capture_handler);
        press(SDL_SCANCODE_J);
        EXPECT_FALSE(menu->capture_handler);
        menu->close();

        EXPECT_TRUE(fake.settings.changed);
        ConfigWriter writer;
        ASSERT_TRUE(writer.write(fake.settings, path));
    }

    Settings read;
    ConfigReader::read(read, path);
    EXPECT_EQ(read.volume, 90);
    EXPECT_EQ(read.picture_shape, 1);
    EXPECT_EQ(read.scale, 3);
    EXPECT_EQ(read.crt_colours, 1);
    EXPECT_EQ(read.players[0].key[int(ControlAction::guard)], int(SDL_SCANCODE_J));

    // The next start: the pages over what was read.
    FakeMenuHost fake(*menu);
    fake.settings = read;
    fake.shape = read.picture_shape;
    RealRows real(fake, window, *menu);
    InGamePages& pages = *fake.pages;
    EXPECT_EQ(pages.sound_page().rows[0].value(), "90%");
    EXPECT_EQ(pages.picture_page().rows[0].value(), "4:3");
    EXPECT_EQ(pages.quality_page().rows[0].value(), "3x");
    menu->open_root(pages.pause_menu_page());
    pages.screen_page();
    EXPECT_EQ(menu->top_page().rows[1].value(), "Orvex arcade (ARI, 9300 K)");
    EXPECT_EQ(pages.keyboard_page(0, 0, false).rows[4].value(), "J");
}

}  // namespace
}  // namespace menutest
