// The four text-entry pages (the player's name, a room's name, a room code, a host's address)
// and the name check that every online action needing a name goes through.

#include <memory>
#include <utility>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/pages/row_functions.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "online/text_cleaning.h"

namespace online_menu {

namespace {

// What sets one entry page apart from the others.
struct EntryKind {
    tr::text title;
    const char* keys;      // one key row per character, in order
    const char* alphabet;  // what may be typed
    size_t limit;
    bool delete_clears_message;
    bool ok_row;
    Screen (*screen)(std::shared_ptr<const Entry>, size_t);
};

const EntryKind name_kind{tr::P_YOUR_NAME, name_keys, name_alphabet, name_length, false, true, name_screen};
const EntryKind room_name_kind{tr::P_ROOM_NAME, room_name_keys, room_name_alphabet, room_name_length,
                               false,           true,           room_name_screen};
const EntryKind code_kind{tr::P_ENTER_CODE, code_alphabet, code_alphabet, code_length, true, false, code_screen};
const EntryKind address_kind{tr::P_JOIN_ADDRESS, address_alphabet, address_alphabet, address_length, true, true,
                             address_screen};

// `confirm` is the page's confirmation; `typed` runs after a key row, typing or a paste added
// text (empty: nothing to do).
menu_page entry_page(game_menu& menu, const EntryKind& kind, std::shared_ptr<Entry> entry,
                     std::function<void()> confirm, std::function<void()> typed) {
    const std::string alphabet = kind.alphabet;
    menu_page page;
    page.title = tr::str(kind.title);
    for (const char* key = kind.keys; *key; ++key) {
        menu_item row;
        row.label = std::string(1, *key);
        row.activate = [entry, alphabet, limit = kind.limit, c = *key, typed] {
            if (type_into(*entry, alphabet, limit, &c, 1) && typed) typed();
        };
        page.rows.push_back(std::move(row));
    }
    menu_item delete_row = rows::row(tr::KEY_DELETE);
    delete_row.activate = [entry, clears = kind.delete_clears_message] {
        if (!entry->text.empty()) entry->text.pop_back();
        if (clears) entry->message.clear();
    };
    page.rows.push_back(std::move(delete_row));
    if (kind.ok_row) {
        menu_item ok = rows::row(tr::KEY_OK);
        ok.activate = confirm;
        page.rows.push_back(std::move(ok));
    }
    page.initial = 0;
    page.text_entry = true;
    page.on_event = [&menu, entry, alphabet, limit = kind.limit, confirm, back = rows::back(menu),
                     changed = typed ? typed : std::function<void()>(rows::nothing)](const SDL_Event& event) {
        return entry_event(menu, *entry, alphabet, limit, event, confirm, back, changed);
    };
    page.screen = kind.screen(entry, kind.limit);
    return page;
}

}  // namespace

void name_first(OnlineSettings& settings, game_menu& menu, Changed changed, std::function<void()> then) {
    if (!settings.name.empty()) {
        if (then) then();
        return;
    }
    menu.push(name_page(settings, menu, std::move(changed), std::move(then)));
}

menu_page name_page(OnlineSettings& settings, game_menu& menu, Changed changed, std::function<void()> then) {
    auto entry = std::make_shared<Entry>();
    entry->text = settings.name;
    auto confirm = [entry, &settings, &menu, changed, then] {
        const std::string name = clean_player_name(entry->text);
        if (name.empty()) {
            entry->message = tr::str(tr::NAME_NEEDS);
            return;
        }
        settings.name = name;
        changed();
        // Going back drops the page that holds this action: keep what runs after it.
        const std::function<void()> next = then;
        menu.back();
        if (next) next();
    };
    return entry_page(menu, name_kind, entry, confirm, nullptr);
}

menu_page room_name_page(OnlineSettings& settings, game_menu& menu, Changed changed) {
    auto entry = std::make_shared<Entry>();
    entry->text = room_name_or_default(settings);
    auto confirm = [entry, &settings, &menu, changed] {
        const std::string name = clean_room_name(entry->text);
        if (name.empty()) {
            entry->message = tr::str(tr::ROOM_NAME_NEEDS);
            return;
        }
        settings.room_name = name;
        changed();
        menu.back();
    };
    return entry_page(menu, room_name_kind, entry, confirm, nullptr);
}

menu_page code_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    auto entry = std::make_shared<Entry>();
    auto submit = [entry, &online, &settings, &menu, changed] {
        if (entry->text.size() != code_length) {
            entry->message = tr::str(tr::CODE_NEEDS_6);
            return;
        }
        tr::line why;
        if (!online.room2_enter(settings, entry->text, why, false)) {
            entry->message = why.text();
            return;
        }
        back_to_online(online, settings, menu, changed);
    };
    // A code goes as soon as its sixth character is in.
    auto typed = [entry, submit] {
        if (entry->text.size() == code_length) submit();
    };
    return entry_page(menu, code_kind, entry, submit, typed);
}

menu_page join_address_page(Online& online, OnlineSettings& settings, game_menu& menu, Changed changed) {
    auto entry = std::make_shared<Entry>();
    for (char c : settings.address) entry->text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    auto confirm = [entry, &online, &settings, &menu, changed] {
        const std::string address = clean_address(entry->text);
        if (address.empty()) {
            entry->message = tr::str(tr::ADDR_TYPE);
            return;
        }
        // Kept even when the join then fails, so the player need not type it again.
        settings.address = address;
        changed();
        tr::line why;
        if (!online.join_direct(settings, why)) {
            entry->message = why.text();
            return;
        }
        // This page and Play by address close; the fresh online page takes the place of the one
        // below them.
        menu.back();
        menu.back();
        refresh(online, settings, menu, changed);
    };
    return entry_page(menu, address_kind, entry, confirm, nullptr);
}

}  // namespace online_menu
