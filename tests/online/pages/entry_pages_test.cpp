// The text-entry pages and Play by address in a real menu and window, driven by key, text and
// pad events, with an `Online` that talks to the stand-in lobby: what each confirmation calls,
// the page on top afterwards and the problem line its screen shows.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "online/pages/online_pages.h"
#include "online/pages/text_entry.h"
#include "tests/menu/menu_test_support.h"
#include "tests/online/pages/text_events.h"
#include "tests/online/room_flow_fixture.h"
#include "tests/ui/png_writer.h"

namespace {

using pages_test::text_event;

// A UDP port held by this test, so that hosting on it fails.
class HeldPort {
public:
    HeldPort() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~HeldPort() { close(fd_); }
    int port = 0;

private:
    int fd_ = -1;
};

class EntryPages : public lobby_test::RoomFlowTest {
protected:
    void SetUp() override {
        RoomFlowTest::SetUp();
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
        online->room2_path = (dir.path() / "room2.txt").string();
        settings.name.clear();
        if (!SDL_getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        tr::set_current(0);
        window = SDL_CreateWindow("entry pages", 1280, 720, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        menu = std::make_unique<game_menu>();
        ASSERT_TRUE(menu->init(window, renderer, menutest::assets_folder()));
        open_online();
    }
    // The pause page with a stand-in online page over it.
    void open_online() {
        menu->open_root(menutest::titled("Pause", {menutest::labelled("Online")}));
        menu->push(menutest::titled(tr::str(tr::P_ONLINE), {menutest::labelled("stand-in")}));
    }
    // Nothing running, and Play by address opened from More over the online page.
    void fresh_address_page() {
        online->stop();
        open_online();
        menu->push(menutest::titled(tr::str(tr::P_MORE), {menutest::labelled("stand-in")}));
        menu->push(online_menu::address_page(*online, settings, *menu, changed()));
    }
    void TearDown() override {
        online->stop();
        menu.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        EXPECT_TRUE(lobby_test::wait_until([] { return farewells_pending() == 0; }));
    }

    online_menu::Changed changed() {
        return [this] { ++changes; };
    }
    // The stack's titles from the bottom, joined by " / ".
    std::string stack() const {
        std::string out;
        for (const menu_page& p : menu->pages) out += (out.empty() ? "" : " / ") + p.title;
        return out;
    }
    // What the top page's screen shows now (the problem line among it).
    std::string screen() const {
        const menu_page& top = menu->top_page();
        return top.screen ? top.screen(menu->selected, menu->gamepad_hints) : std::string();
    }
    // The row of the top page labelled so, chosen with the pad's South (a key row types it).
    void choose(const std::string& label) {
        const std::vector<menu_item>& rows = menu->top_page().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label) {
                menu->select(static_cast<int>(i));
                menu->handle_event(menutest::pad_button(SDL_GAMEPAD_BUTTON_SOUTH));
                return;
            }
        ADD_FAILURE() << "no row " << label << " on " << menu->top_page().title;
    }
    void keys(const std::string& text) {
        for (char c : text) choose(std::string(1, c));
    }
    void type(const char* text) { menu->handle_event(text_event(text)); }
    // The menu drawn over a plain picture, written to the menu pictures' folder.
    void picture(const std::string& name) {
        menu->update(false);
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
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
    void press(SDL_Scancode code) { menu->handle_event(menutest::key_down(code)); }
    // Passes of the driver until the stand-in has had `count` requests for `path`.
    bool requested(const std::string& path, size_t count = 1) {
        return lobby_test::wait_until([&] {
            online->update(online->now_ms + 10);
            return bodies(path).size() >= count;
        });
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<game_menu> menu;
    int changes = 0;
    qz3test::TempDir dir;
};

TEST_F(EntryPages, a_code_goes_with_its_sixth_key_and_a_short_one_asks_for_six) {
    menu->push(online_menu::code_page(*online, settings, *menu, changed()));
    EXPECT_EQ(menu->top_page().rows.size(), 32u);  // 31 keys and DELETE, no OK
    type("kxq-4m");
    EXPECT_TRUE(bodies("/v1/turn").empty());
    press(SDL_SCANCODE_RETURN);
    EXPECT_NE(screen().find(escaped(tr::str(tr::CODE_NEEDS_6))), std::string::npos);
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(online->room2, nullptr);
    // DELETE on the code page also clears the problem; the sixth key then sends the code.
    choose("DELETE");
    EXPECT_EQ(screen().find(escaped(tr::str(tr::CODE_NEEDS_6))), std::string::npos);
    keys("M7");
    ASSERT_NE(online->room2, nullptr);
    EXPECT_EQ(online->room2_code, "KXQ4M7");
    EXPECT_EQ(stack(), "Pause / Online");
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(requested("/v2/room/enter"));
    EXPECT_NE(bodies("/v2/room/enter").front().find("\"KXQ4M7\""), std::string::npos);
}

TEST_F(EntryPages, a_seventh_code_character_sends_nothing_and_a_refused_entry_stays_on_the_page) {
    online->game_id.clear();  // the driver is not ready: the entry is refused at once
    menu->push(online_menu::code_page(*online, settings, *menu, changed()));
    type("KXQ4M7");
    EXPECT_EQ(stack(), "Pause / Online / Enter code");
    EXPECT_NE(screen().find(escaped(tr::str(tr::ONLINE_NOT_READY))), std::string::npos);
    online->game_id = "qz3";
    choose("Q");  // a seventh character: refused by the limit, nothing sent
    EXPECT_EQ(online->room2, nullptr);
    press(SDL_SCANCODE_RETURN);  // the same six again, now taken
    EXPECT_NE(online->room2, nullptr);
    EXPECT_EQ(stack(), "Pause / Online");
}

TEST_F(EntryPages, joining_by_address_stores_it_in_lower_case_even_when_the_join_fails) {
    const struct {
        const char* name;
        const char* saved;  // the address setting before
        const char* typed;  // typed after the saved text, which the page starts with in capitals
        bool cleared;       // Backspace held over the saved text first
        const char* stored;
        int changes;
        int mode_after;
        const char* stack_after;
        tr::text problem;  // -1: none
    } cases[] = {
        {"nothing usable", "", "", false, "", 0, 0, "Pause / Online / More / Play by address / Join by address",
         tr::ADDR_TYPE},
        {"a bracket missing", "", "[::1", false, "[::1", 1, 0,
         "Pause / Online / More / Play by address / Join by address", tr::ADDR_NO_BRACKET},
        {"a port too high, after a saved host name", "host.invalid", ":99999", false, "host.invalid:99999", 1, 0,
         "Pause / Online / More / Play by address / Join by address", tr::ADDR_BAD_PORT},
        {"a good address", "old.host", "127.0.0.1:7702", true, "127.0.0.1:7702", 1, 2, "Pause / Online / Online",
         tr::text{0xffff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_address_page();
        settings.name = "ALICE";
        settings.address = c.saved;
        changes = 0;
        choose(tr::str(tr::ADDR_JOIN));
        ASSERT_EQ(menu->top_page().title, tr::str(tr::P_JOIN_ADDRESS));
        EXPECT_EQ(menu->top_page().rows.size(), 43u);  // 41 keys, DELETE and OK
        if (c.cleared)
            for (int i = 0; i < 12; ++i) menu->handle_event(menutest::key_down(SDL_SCANCODE_BACKSPACE, i > 0));
        type(c.typed);
        press(SDL_SCANCODE_RETURN);
        EXPECT_EQ(settings.address, c.stored);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(online->mode, c.mode_after);
        EXPECT_EQ(stack(), c.stack_after);
        if (c.problem.id != 0xffff) {
            EXPECT_NE(screen().find(escaped(tr::str(c.problem))), std::string::npos);
        }
    }
}

TEST_F(EntryPages, the_join_page_starts_with_the_saved_address_in_capitals) {
    settings.address = "myhost.lan:7701";
    menu->push(online_menu::join_address_page(*online, settings, *menu, changed()));
    EXPECT_NE(screen().find("MYHOST.LAN:7701"), std::string::npos);
    EXPECT_EQ(screen().find("myhost"), std::string::npos);
}

TEST_F(EntryPages, hosting_by_address_closes_the_page_or_shows_why_under_its_row) {
    HeldPort held;
    fresh_address_page();
    settings.name = "ALICE";
    settings.port = held.port;
    choose(tr::str(tr::ADDR_HOST));
    EXPECT_EQ(online->mode, 0);
    EXPECT_EQ(stack(), "Pause / Online / More / Play by address");
    const menu_item& host = menu->top_page().rows[0];
    ASSERT_TRUE(host.status);
    EXPECT_FALSE(host.status().empty());
    EXPECT_FALSE(static_cast<bool>(host.status_good));

    // The port row steps by one and marks the change.
    menu->select(2);
    press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(settings.port, held.port + 1);
    EXPECT_EQ(changes, 1);
    press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(settings.port, held.port);

    settings.port = qz3test::free_port();
    choose(tr::str(tr::ADDR_HOST));
    EXPECT_EQ(online->mode, 1);
    EXPECT_EQ(online->direct_port, settings.port);
    EXPECT_EQ(stack(), "Pause / Online / Online");
}

// Actions that need a name, with and without one: the action runs only after OK on the name
// page, which has closed by then.
TEST_F(EntryPages, actions_that_need_a_name_ask_for_it_first) {
    const struct {
        const char* name;
        const char* saved_name;
        const char* row;        // on Play by address
        const char* name_keys;  // typed on the name page by its keys, then OK
        int mode_after;
        const char* stack_after;
        const char* stored_name;
    } cases[] = {
        {"host, named", "ALICE", "Host by address", "", 1, "Pause / Online / Online", "ALICE"},
        {"host, unnamed", "", "Host by address", "BOB", 1, "Pause / Online / Online", "BOB"},
        {"join, named", "ALICE", "Join by address", "", 0, "Pause / Online / More / Play by address / Join by address",
         "ALICE"},
        {"join, unnamed", "", "Join by address", "B-1", 0, "Pause / Online / More / Play by address / Join by address",
         "B-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_address_page();
        settings.name = c.saved_name;
        settings.port = qz3test::free_port();
        changes = 0;
        choose(c.row);
        if (*c.saved_name == 0) {
            ASSERT_EQ(menu->top_page().title, tr::str(tr::P_YOUR_NAME));
            EXPECT_EQ(menu->top_page().rows.size(), 41u);  // 39 keys, DELETE and OK
            EXPECT_EQ(online->mode, 0);
            // OK with no name is refused and nothing runs.
            choose(tr::str(tr::KEY_OK));
            EXPECT_NE(screen().find(escaped(tr::str(tr::NAME_NEEDS))), std::string::npos);
            EXPECT_EQ(menu->top_page().title, tr::str(tr::P_YOUR_NAME));
            EXPECT_EQ(changes, 0);
            keys(c.name_keys);
            choose(tr::str(tr::KEY_OK));
            EXPECT_EQ(changes, 1);
        }
        EXPECT_EQ(settings.name, c.stored_name);
        EXPECT_EQ(online->mode, c.mode_after);
        EXPECT_EQ(stack(), c.stack_after);
    }
}

TEST_F(EntryPages, the_name_pages_clean_what_they_store_and_keep_their_problem_until_typing) {
    const struct {
        const char* name;
        bool room;
        const char* typed;
        const char* stored;  // "": refused
    } cases[] = {
        {"blanks only", false, "   ", ""},
        {"blanks around", false, "  ann lee ", "ANN LEE"},
        {"an apostrophe is no name character", false, "o'neil", "ONEIL"},
        {"a room name of blanks", true, "  ", ""},
        {"a room name with an apostrophe", true, " bob's dojo", "BOB'S DOJO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.name = "ZED";
        settings.room_name.clear();
        changes = 0;
        menu->open_root(menutest::titled("Pause", {menutest::labelled("Online")}));
        menu->push(c.room ? online_menu::room_name_page(settings, *menu, changed())
                          : online_menu::name_page(settings, *menu, changed(), nullptr));
        // The saved text (or the default room name) is there to edit: hold Backspace over it.
        if (c.room) {
            EXPECT_NE(screen().find("ZED'S ROOM"), std::string::npos);
        }
        for (int i = 0; i < 16; ++i) menu->handle_event(menutest::key_down(SDL_SCANCODE_BACKSPACE, i > 0));
        type(c.typed);
        choose(tr::str(tr::KEY_OK));
        const std::string& saved = c.room ? settings.room_name : settings.name;
        if (*c.stored) {
            EXPECT_EQ(saved, c.stored);
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(stack(), "Pause");
            continue;
        }
        EXPECT_EQ(saved, c.room ? "" : "ZED");
        EXPECT_EQ(changes, 0);
        const std::string problem = escaped(tr::str(c.room ? tr::ROOM_NAME_NEEDS : tr::NAME_NEEDS));
        EXPECT_NE(screen().find(problem), std::string::npos);
        // The DELETE key leaves the problem; Backspace clears it.
        choose(tr::str(tr::KEY_DELETE));
        EXPECT_NE(screen().find(problem), std::string::npos);
        press(SDL_SCANCODE_BACKSPACE);
        EXPECT_EQ(screen().find(problem), std::string::npos);
    }
}

TEST_F(EntryPages, escape_and_the_pads_east_leave_an_entry_page_without_saving) {
    settings.name = "ZED";
    for (const SDL_Event& leave :
         {menutest::key_down(SDL_SCANCODE_ESCAPE), menutest::pad_button(SDL_GAMEPAD_BUTTON_EAST)}) {
        bool ran = false;
        menu->push(online_menu::name_page(settings, *menu, changed(), [&] { ran = true; }));
        type("Q");
        menu->handle_event(leave);
        EXPECT_EQ(stack(), "Pause / Online");
        EXPECT_EQ(settings.name, "ZED");
        EXPECT_FALSE(ran);
        EXPECT_EQ(changes, 0);
    }
}

// The problem lines as the player sees them: pictures of the code page, the join page and Play
// by address after a refusal each.
TEST_F(EntryPages, refusals_show_on_the_pages_screens) {
    fresh_address_page();
    HeldPort held;
    settings.name = "ALICE";
    settings.port = held.port;
    choose(tr::str(tr::ADDR_HOST));
    press(SDL_SCANCODE_UP);  // the keyboard's prompts
    picture("online-address-host-refused");
    EXPECT_EQ(stack(), "Pause / Online / More / Play by address");

    choose(tr::str(tr::ADDR_JOIN));
    press(SDL_SCANCODE_LSHIFT);
    type("host.invalid:99999");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu->boxes("problem").size(), 1u);
    picture("online-join-bad-port");

    menu->back();
    menu->back();
    menu->push(online_menu::code_page(*online, settings, *menu, changed()));
    type("KXQ4");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu->boxes("problem").size(), 1u);
    picture("online-code-needs-six");
    menu->handle_event(menutest::pad_button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT));
    picture("online-code-needs-six-pad");
}

}  // namespace
