// The four text-entry screens. Each shows the text typed so far and, with a gamepad, the
// on-screen keyboard whose keys are the page's rows; without one, a line on what may be typed.

#include "localisation/places.h"
#include "online/pages/online_kit.h"
#include "online/pages/text_entry.h"
#include "online/screens/online_screens.h"
#include "online/screens/screen_parts.h"

namespace online_menu {
namespace {

enum class Shown { name_boxes, room_name, code_boxes, address };

struct EntryLook {
    tr::text title, sub;
    Shown shown;
    const char* keys;
    size_t columns;
    bool ok;
    const char* keyboard_class;
    tr::text small;
};

// The paste line: the translation's words around the two key caps, with no empty element left
// where the translation puts the keys at its start or end.
std::string paste_line() {
    std::string line =
        "<div>" +
        tr::fill_places(escaped(tr::str(tr::CODE_PASTE)), {{"keys",
                                                            "</div><div class=\"key\">Ctrl</div><div>+</div><div "
                                                            "class=\"key\">V</div><div>"}}) +
        "</div>";
    const std::string empty = "<div></div>";
    for (size_t at = line.find(empty); at != std::string::npos; at = line.find(empty)) line.erase(at, empty.size());
    return line;
}

std::string entry_foot(Shown shown, bool gamepad) {
    const tr::line type(tr::HINT_TYPE), erase(tr::HINT_DELETE);
    switch (shown) {
    case Shown::code_boxes:
        return foot_hints(gamepad, {{"A", nullptr, type},
                                    {"X", "Backspace", erase},
                                    {"Y", nullptr, tr::line(tr::HINT_PASTE)},
                                    {"B", "Esc", tr::line(tr::HINT_BACK)}});
    case Shown::address:
        return foot_hints(gamepad, {{"A", nullptr, type},
                                    {nullptr, "Enter", tr::line(tr::HINT_JOIN)},
                                    {"X", "Backspace", erase},
                                    {"Start", nullptr, tr::line(tr::HINT_JOIN)},
                                    {"B", "Esc", tr::line(tr::HINT_CANCEL)}});
    default:
        return foot_hints(gamepad, {{"A", nullptr, type},
                                    {nullptr, "Enter", tr::line(tr::HINT_SAVE)},
                                    {"X", "Backspace", erase},
                                    {"Start", nullptr, tr::line(tr::HINT_SAVE)},
                                    {"B", "Esc", tr::line(tr::HINT_CANCEL)}});
    }
}

Screen entry_screen(std::shared_ptr<const Entry> entry, size_t limit, EntryLook look) {
    return [entry = std::move(entry), limit, look](int selected, bool gamepad) {
        const std::string& text = entry->text;
        std::string col = element("title", escaped(tr::str(look.title))) + element("sub", escaped(tr::str(look.sub)));
        const std::string boxes_at = gamepad ? "<div style=\"margin-top: 36dp\">" : "<div style=\"margin-top: 64dp\">";
        switch (look.shown) {
        case Shown::name_boxes: col += boxes_at + code_boxes(text, limit, "nm", true, false, "set") + "</div>"; break;
        case Shown::code_boxes: col += boxes_at + code_boxes(text, limit, "", true, true, "set") + "</div>"; break;
        case Shown::room_name: col += element("roomname", escaped(text) + "<span class=\"caret\"></span>"); break;
        case Shown::address: col += element("address", text.empty() ? "&nbsp;" : escaped(text)); break;
        }
        if (gamepad) {
            col += screen_keyboard(look.keys, look.columns, selected, look.ok, look.keyboard_class);
        } else {
            const std::string typing = look.shown == Shown::code_boxes
                                           ? element("line", paste_line())
                                           : "<div>" + escaped(tr::str(tr::JUST_TYPE_IT)) + "</div>";
            col += element("typed", typing + element("small", escaped(tr::str(look.small))));
        }
        col += problem_line(entry->message);
        return framed(col, entry_foot(look.shown, gamepad));
    };
}

}  // namespace

Screen name_screen(std::shared_ptr<const Entry> entry, size_t limit) {
    return entry_screen(
        std::move(entry), limit,
        {tr::NAME_TITLE, tr::NAME_SUB, Shown::name_boxes, name_keys, 14, true, "name", tr::NAME_LETTERS});
}

Screen room_name_screen(std::shared_ptr<const Entry> entry, size_t limit) {
    return entry_screen(std::move(entry), limit,
                        {tr::ROOM_NAME_TITLE, tr::ROOM_NAME_SUB, Shown::room_name, room_name_keys, 14, true, "name",
                         tr::ROOM_NAME_LETTERS});
}

Screen code_screen(std::shared_ptr<const Entry> entry, size_t limit) {
    return entry_screen(
        std::move(entry), limit,
        {tr::CODE_TITLE, tr::CODE_SUB, Shown::code_boxes, code_alphabet, 11, false, "code", tr::CODE_JOINS_ITSELF});
}

Screen address_screen(std::shared_ptr<const Entry> entry, size_t limit) {
    return entry_screen(
        std::move(entry), limit,
        {tr::ADDR_TITLE, tr::ADDR_SUB, Shown::address, address_alphabet, 14, true, "name", tr::ADDR_LETTERS});
}

}  // namespace online_menu
