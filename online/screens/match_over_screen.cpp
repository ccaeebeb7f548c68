// The end of a match this player played: who played, the score of the pairing, why it ended,
// three figures, and what PLAY AGAIN will do.

#include "online/pages/online_kit.h"
#include "online/screens/online_screens.h"
#include "online/screens/screen_parts.h"

namespace online_menu {
namespace {

// What PLAY AGAIN does, by how the match was made and who hosted it.
tr::line again_note(const Online::LastMatch& match, const OnlineSettings& settings) {
    const bool named = !match.opponent.empty();
    const tr::line name = tr::line::from_text(match.opponent);
    tr::line note;
    if (!match.via_lobby && !match.was_host) {
        const tr::line address = tr::line::from_text(settings.address);
        note = named ? tr::line(tr::AGAIN_JOINS_ADDRESS, {{"address", address}, {"name", name}})
                     : tr::line(tr::AGAIN_JOINS_ADDRESS_ANON, {{"address", address}});
    } else if (!match.via_lobby) {
        note = named ? tr::line(tr::AGAIN_WAITS, {{"name", name}}) : tr::line(tr::AGAIN_WAITS_ANON);
    } else if (!match.was_host) {
        const std::string& c = match.room_code;
        const tr::line code = tr::line::from_text(c.size() == 6 ? c.substr(0, 3) + "-" + c.substr(3) : std::string());
        note = named ? tr::line(tr::AGAIN_JOINS_ROOM, {{"code", code}, {"name", name}})
                     : tr::line(tr::AGAIN_JOINS_ROOM_ANON, {{"code", code}});
    } else {
        note = named ? tr::line(tr::AGAIN_KEEPS_CODE, {{"name", name}}) : tr::line(tr::AGAIN_KEEPS_CODE_ANON);
    }
    if (match.lost) return tr::line(tr::USUALLY_WIFI, {{"then", note}});
    return note;
}

std::string stat(const std::string& value_classes, const std::string& value, tr::text label) {
    return element("stat", element(value_classes.c_str(), value) + element("l", escaped(tr::str(label))));
}

}  // namespace

Screen match_over_screen(const Online& online, const OnlineSettings& settings, int play_again_row, int new_opponent_row,
                         int back_row, std::shared_ptr<const std::string> note) {
    return [&online, &settings, play_again_row, new_opponent_row, back_row, note = std::move(note)](int selected,
                                                                                                    bool gamepad) {
        const Online::LastMatch& match = online.last_match;
        const std::string own = escaped(settings.name);
        const std::string opponent = match.opponent.empty() ? "?" : escaped(match.opponent);
        // Side 0 is the host's; the flag stands on the outer side of each name.
        const std::string left = flag_image(match.country[0], "flag") + (match.was_host ? own : opponent);
        const std::string right = (match.was_host ? opponent : own) + flag_image(match.country[1], "flag");
        const std::string names = element(match.was_host ? "n me" : "n", left) +
                                  score_middle(match.matches_won[0], match.matches_won[1]) +
                                  element(match.was_host ? "n" : "n me", right);

        const std::string ping = tr::format(tr::N_MS, {{"n", std::to_string(match.ping_ms)}});
        const std::string stats =
            stat("v", minutes_seconds(match.seconds), tr::STAT_PLAYED) +
            stat("v", escaped(ping), match.lost ? tr::STAT_LAST_PING : tr::STAT_PING) +
            (match.relayed ? stat("v relay", escaped(tr::str(tr::CELL_RELAY)), tr::STAT_CONNECTION)
                           : stat("v good", escaped(tr::str(tr::CELL_DIRECT)), tr::STAT_CONNECTION));

        std::string buttons = button(play_again_row, selected, tr::BUTTON_PLAY_AGAIN_CAPS);
        if (new_opponent_row >= 0) buttons += button(new_opponent_row, selected, tr::BUTTON_NEW_OPPONENT_CAPS);
        buttons += button(back_row, selected, tr::BUTTON_BACK);

        const std::string title = match.lost ? element("title red", escaped(tr::str(tr::CONNECTION_LOST)))
                                             : element("title", escaped(tr::str(tr::MATCH_OVER)));
        const std::string col = title + element("mini", names) + element("sub", escaped(match.reason.text())) +
                                element("stats", stats) + problem_line(note ? *note : std::string()) +
                                element("btns", buttons) + element("note", escaped(again_note(match, settings).text()));
        return framed(col, foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                                {"B", "Esc", tr::line(tr::HINT_PLAY_SOLO)}}));
    };
}

}  // namespace online_menu
