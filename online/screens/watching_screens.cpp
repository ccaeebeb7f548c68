// Watching a match by its watch code, and the screen after the watched match ended.

#include "localisation/places.h"
#include "online/pages/online_kit.h"
#include "online/screens/online_screens.h"
#include "online/screens/screen_parts.h"

namespace online_menu {
namespace {

// How far watching has come: 0 finding the match, 1 fetching its start, 2 catching up,
// 3 watching live.
int watch_step(const Online& online) {
    if (!online.viewer) return 0;
    if (online.viewer->state == 0 || online.viewer->state == 1) return 1;
    return online.watch_caught_up ? 3 : 2;
}

}  // namespace

Screen watching_screen(const Online& online, int stop_row) {
    return [&online, stop_row](int selected, bool gamepad) {
        const int reached = watch_step(online);
        std::vector<Step> steps;
        const tr::text captions[] = {tr::STEP_FIND, tr::STEP_START, tr::STEP_CATCH_UP, tr::STEP_WATCH};
        for (int i = 0; i < 4; ++i)
            steps.push_back({tr::str(captions[i]), i < reached ? step_done : i == reached ? step_now : step_waiting});

        std::string sub = "&nbsp;";
        const std::string first = online.side_name(0);
        if (!first.empty())
            sub =
                tr::fill_places(escaped(tr::str(tr::P1_VS_P2)),
                                {{"p1", flag_image(online.side_country(0), "flag") + escaped(first)},
                                 {"p2", escaped(online.side_name(1)) + flag_image(online.side_country(1), "flag r")}});

        const std::string title = tr::format(tr::WATCHING_CODE, {{"code", online.watch_code_text()}});
        const std::string col = element("title", escaped(title)) + element("sub", sub) +
                                element("stepsat", steps_markup(steps)) +
                                element("status", escaped(online.status_word())) +
                                element("btns", button(stop_row, selected, tr::BUTTON_STOP));
        return framed(col, foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                                {"B", "Esc", tr::line(tr::HINT_CLOSE_MENU)}}));
    };
}

Screen watch_over_screen(const Online& online, int watch_again_row, int back_row,
                         std::shared_ptr<const std::string> note) {
    return [&online, watch_again_row, back_row, note = std::move(note)](int selected, bool gamepad) {
        const Online::LastMatch& match = online.last_match;
        const std::string names = element("n", flag_image(match.country[0], "flag") + escaped(match.watched_names[0])) +
                                  score_middle(match.matches_won[0], match.matches_won[1]) +
                                  element("n", escaped(match.watched_names[1]) + flag_image(match.country[1], "flag"));
        const std::string watched = tr::format(tr::WATCHED_FOR, {{"time", minutes_seconds(match.seconds)}});
        const std::string sub = tr::format(tr::WATCH_OVER_WHY, {{"why", match.reason.text()}, {"watched", watched}});

        std::string buttons;
        if (watch_again_row >= 0) buttons += button(watch_again_row, selected, tr::BUTTON_WATCH_AGAIN);
        buttons += button(back_row, selected, tr::BUTTON_BACK);
        const std::string col = element("title", escaped(tr::str(tr::MATCH_OVER))) + element("mini", names) +
                                element("sub", escaped(sub)) + problem_line(note ? *note : std::string()) +
                                element("btns", buttons) + element("note", escaped(tr::str(tr::WATCH_AGAIN_NOTE)));
        return framed(col, foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                                {"B", "Esc", tr::line(tr::HINT_PLAY_SOLO)}}));
    };
}

}  // namespace online_menu
