// The entry, watching, waiting, couldn't-connect and match-over screens drawn by the menu engine
// in a real window under a private X server, with the longest names and texts they show: the
// layout checks (texts past their boxes or the window, texts over texts or boxes) find nothing
// in any language, and English, Japanese and the pseudo-language leave a picture of each.

#include <functional>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "tests/menu/menu_test_support.h"
#include "tests/online/pages/screens_test_support.h"
#include "tests/ui/png_writer.h"

namespace online_menu {
namespace {

using screenstest::Driver;

// The widest letters of the typing alphabets, as long as they may be.
const std::string longest_name = "WWWWWWWWWW";
const std::string longest_room = "WWWWWWWWWWWWWWWW";

// A screen page as the online pages build it: one row per selectable element.
struct Built {
    int rows = 0;
    int selected = 0;
    bool gamepad = false;
    Screen screen;
};

struct Fixture {
    const char* name;
    std::function<Built(Driver&, std::shared_ptr<Entry>&, std::shared_ptr<std::string>&)> build;
};

Built entry_page(Screen screen, size_t keys, bool ok, bool gamepad) {
    return {int(keys) + (ok ? 2 : 1), int(keys), gamepad, std::move(screen)};
}

// An entry screen typed full, with a problem line under it.
Fixture entry_fixture(const char* name, Screen (*make)(std::shared_ptr<const Entry>, size_t), size_t limit,
                      const char* keys, bool ok, std::string text, bool gamepad) {
    return {name, [=](Driver&, std::shared_ptr<Entry>& entry, std::shared_ptr<std::string>&) {
                entry->text = text;
                entry->message = tr::str(tr::ADDR_NO_BRACKET);
                return entry_page(make(entry, limit), std::char_traits<char>::length(keys), ok, gamepad);
            }};
}

void watched_players(Online& o) {
    o.mode = 4;
    o.watch_code = "WWWWWW";
    o.watch_names[0] = o.watch_names[1] = longest_name;
    o.watch_countries[0] = "GB";
    o.watch_countries[1] = "JP";
}

void lobby_match(Online& o, int mode, int phase) {
    o.mode = mode;
    o.is_host = mode == 1;
    o.lobby_active = true;
    o.lobby_phase = phase;
    o.room_code = "WWWWWW";
    o.opponent_name = longest_name;
    o.opponent_country = "BR";
}

void last_match(Online& o, bool lost) {
    Online::LastMatch& m = o.last_match;
    m.valid = 1;
    m.lost = lost;
    m.via_lobby = 1;
    m.room_code = "WWWWWW";
    m.opponent = longest_name;
    m.reason = tr::line(tr::NET_YOU_LEFT);
    m.seconds = 3725;
    m.ping_ms = 1000;
    m.matches_won[0] = 99;
    m.matches_won[1] = 98;
    m.country[0] = "DE";
    m.country[1] = "KR";
}

const Fixture fixtures[] = {
    entry_fixture("name-keys", name_screen, name_length, name_keys, true, longest_name, false),
    entry_fixture("name-pad", name_screen, name_length, name_keys, true, longest_name, true),
    entry_fixture("room-name-keys", room_name_screen, room_name_length, room_name_keys, true, longest_room, false),
    entry_fixture("room-name-pad", room_name_screen, room_name_length, room_name_keys, true, longest_room, true),
    entry_fixture("code-keys", code_screen, code_length, code_alphabet, false, "WWW", false),
    entry_fixture("code-pad", code_screen, code_length, code_alphabet, false, "WWWWWW", true),
    entry_fixture("address-keys", address_screen, address_length, address_alphabet, true,
                  "[2001:db8:85a3::8a2e:370:7334]:65535", false),
    entry_fixture("address-pad", address_screen, address_length, address_alphabet, true,
                  "[2001:db8:85a3::8a2e:370:7334]:65535", true),
    {"watching",
     [](Driver& d, auto&, auto&) {
         watched_players(d.online);
         return Built{1, 0, false, watching_screen(d.online, 0)};
     }},
    {"watching-live",
     [](Driver& d, auto&, auto&) {
         watched_players(d.online);
         d.online.viewer = std::make_unique<qznet::watch::Viewer>(d.online.adapter, qznet::watch::Viewer::Options{});
         d.online.viewer->state = 4;
         d.online.watch_caught_up = true;
         return Built{1, 0, true, watching_screen(d.online, 0)};
     }},
    {"watch-over",
     [](Driver& d, auto&, std::shared_ptr<std::string>& note) {
         last_match(d.online, false);
         d.online.last_match.watched = 1;
         d.online.last_match.watched_names[0] = d.online.last_match.watched_names[1] = longest_name;
         d.online.last_match.reason = tr::line(tr::WATCH_BETWEEN);
         *note = tr::str(tr::LOBBY_TROUBLE);
         return Built{2, 1, false, watch_over_screen(d.online, 0, 1, note)};
     }},
    {"random-searching",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 2, 5);
         d.online.random_mode = true;
         d.online.players_searching = 999;
         d.online.watch_feature = true;
         return Built{1, 0, false, random_screen(d.online, 0)};
     }},
    {"random-found",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 2, 6);
         d.online.random_mode = true;
         d.online.watch_feature = true;
         d.online.ping_check = true;
         return Built{1, 0, true, random_screen(d.online, 0)};
     }},
    {"room-host",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 1, 3);
         d.online.listed_as = longest_room;
         return Built{2, 0, false, room_code_screen(d.online, true, 0, 1)};
     }},
    {"room-host-notice",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 1, 6);
         d.online.listed_as = longest_room;
         d.online.join_failure = tr::line(tr::LOBBY_TROUBLE);
         return Built{2, 1, true, room_code_screen(d.online, true, 0, 1)};
     }},
    {"room-guest",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 2, 6);
         d.with_session(longest_name, false);
         return Built{1, 0, false, room_code_screen(d.online, false, -1, 0)};
     }},
    {"room-guest-line",
     [](Driver& d, auto&, auto&) {
         lobby_match(d.online, 2, 4);
         d.online.line_position = 99;
         d.online.line_total = 99;
         return Built{1, 0, true, room_code_screen(d.online, false, -1, 0)};
     }},
    {"direct-host",
     [](Driver& d, auto&, auto&) {
         d.online.mode = 1;
         d.online.is_host = true;
         d.online.direct_port = 65535;
         d.online.direct_status = "192.168.100.200";
         d.online.local_addresses = {{"192.168.100.200", "Ethernet"}};
         return Built{1, 0, false, direct_screen(d.online, d.settings, true, 0)};
     }},
    {"direct-host-many",
     [](Driver& d, auto&, auto&) {
         d.online.mode = 1;
         d.online.is_host = true;
         d.online.direct_port = 65535;
         for (int i = 0; i < 8; ++i)
             d.online.local_addresses.push_back({"192.168.100." + std::to_string(200 + i), "Wireless LAN adapter"});
         d.online.direct_status = d.online.local_addresses[0].address;
         d.with_session(longest_name, false);
         return Built{1, 0, true, direct_screen(d.online, d.settings, true, 0)};
     }},
    {"direct-guest",
     [](Driver& d, auto&, auto&) {
         d.online.mode = 2;
         // The title holds the address as typed; the longest address of four numbers and a port.
         d.settings.address = "192.168.100.200:65535";
         d.online.join_address = d.settings.address;
         return Built{1, 0, false, direct_screen(d.online, d.settings, false, 0)};
     }},
    {"failure-join",
     [](Driver& d, auto&, std::shared_ptr<std::string>& note) {
         d.online.last_activity = 2;
         d.online.status_kind = 6;
         d.online.room_code = "WWWWWW";
         d.online.opponent_name = longest_name;
         d.online.status_line = tr::line(tr::COULDNT_CONNECT_TO, {{"name", tr::line::from_text(longest_name)}});
         *note = tr::str(tr::LOBBY_TROUBLE);
         return Built{2, 0, false, failure_screen(d.online, d.settings, 0, 1, note)};
     }},
    {"failure-quick",
     [](Driver& d, auto&, auto&) {
         d.online.last_activity = 5;
         d.online.status_kind = 3;
         d.online.status_line = tr::line(tr::LOBBY_TROUBLE);
         return Built{2, 1, true, failure_screen(d.online, d.settings, 0, 1, nullptr)};
     }},
    {"match-over",
     [](Driver& d, auto&, std::shared_ptr<std::string>& note) {
         last_match(d.online, false);
         d.settings.name = longest_name;
         d.online.last_match.random = 1;
         *note = tr::str(tr::LOBBY_TROUBLE);
         return Built{3, 0, false, match_over_screen(d.online, d.settings, 0, 1, 2, note)};
     }},
    {"match-lost",
     [](Driver& d, auto&, auto&) {
         last_match(d.online, true);
         d.settings.name = longest_name;
         d.online.last_match.relayed = 1;
         return Built{2, 1, true, match_over_screen(d.online, d.settings, 0, -1, 1, nullptr)};
     }},
};

class OnlineScreenShots : public menutest::MenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(OnlineScreenShots, every_screen_fits_and_is_drawn) {
    language = GetParam();
    tr::set_current(language);
    ASSERT_TRUE(start(1280, 720)) << SDL_GetError();
    menu->apply_language();
    const std::string code = tr::code_of(unsigned(language));
    const bool pictures = language == 0 || language == 2 || language == 13;
    for (const Fixture& fixture : fixtures) {
        Driver d;
        auto entry = std::make_shared<Entry>();
        auto note = std::make_shared<std::string>();
        Built built = fixture.build(d, entry, note);
        menu_page page;
        page.title = tr::str(tr::P_ONLINE);
        for (int i = 0; i < built.rows; ++i) page.rows.push_back(menutest::labelled("row " + std::to_string(i)));
        page.initial = built.selected;
        page.screen = built.screen;
        menu->close();
        menu->gamepad_hints = built.gamepad;
        menu->open_root(page);
        for (int pass = 0; pass < 2; ++pass) {
            SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
            SDL_RenderClear(renderer);
            menu->update(false);
        }
        std::vector<std::string> found;
        for (const auto& list : {menu->overflow(), menu->clashes()})
            found.insert(found.end(), list.begin(), list.end());
        for (const std::string& f : found) ADD_FAILURE() << code << " " << fixture.name << ": " << f;
        EXPECT_FALSE(menu->boxes("col").empty()) << fixture.name;

        if (!pictures) continue;
        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        const std::string path = menutest::output_folder() + "/online-" + fixture.name + "-" + code + "-1280x720.png";
        std::string error;
        EXPECT_TRUE(uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
            << error;
        SDL_DestroySurface(rgba);
    }
    menu->close();
}

std::string language_name(const ::testing::TestParamInfo<int>& info) {
    std::string code = tr::code_of(unsigned(info.param));
    for (char& c : code)
        if (c == '-') c = '_';
    return code;
}

INSTANTIATE_TEST_SUITE_P(Languages, OnlineScreenShots, ::testing::Range(0, int(tr::language_count)), language_name);

}  // namespace
}  // namespace online_menu
