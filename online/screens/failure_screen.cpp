// COULDN'T CONNECT: what was being attempted, the steps with the one that failed crossed out,
// the failure, TRY AGAIN and BACK.

#include "online/pages/online_kit.h"
#include "online/screens/online_screens.h"
#include "online/screens/screen_parts.h"

namespace online_menu {
namespace {

Step step(tr::text caption, int state) { return {tr::str(caption), state}; }

}  // namespace

Screen failure_screen(const Online& online, const OnlineSettings& settings, int try_again_row, int back_row,
                      std::shared_ptr<const std::string> note) {
    return [&online, &settings, try_again_row, back_row, note = std::move(note)](int selected, bool gamepad) {
        // The failed activity and the lobby phase it had reached.
        const Online::Activity activity = online.last_activity;
        const Online::LobbyPhase f = online.status_kind;
        std::string sub;
        std::vector<Step> steps;
        switch (activity) {
        case 2:
        case 8: {
            const std::string name = online.opponent_shown_name();
            std::string code = online.room_code_text();
            if (activity == 8 && online.room2_code.size() == 6)
                code = online.room2_code.substr(0, 3) + "-" + online.room2_code.substr(3);
            sub = name.empty() ? tr::format(tr::TO_ROOM, {{"code", code}})
                               : tr::format(tr::TO_NAMES_ROOM, {{"name", name}, {"code", code}});
            steps = {step(tr::STEP_CODE, step_done), step(tr::STEP_ROOM_FOUND, f == 6 ? step_done : step_bad),
                     step(tr::STEP_CONNECT, f == 6 ? step_bad : step_waiting), step(tr::STEP_FIGHT, step_waiting)};
            break;
        }
        case 1:
        case 7:
            sub = tr::str(tr::COULDNT_OPEN_ROOM);
            steps = {step(tr::STEP_ROOM_OPEN, f == 3 || f == 6 ? step_done : step_bad),
                     step(tr::STEP_OPPONENT, f == 6   ? step_done
                                             : f == 3 ? step_bad
                                                      : step_waiting),
                     step(tr::STEP_CONNECT, f == 6 ? step_bad : step_waiting), step(tr::STEP_FIGHT, step_waiting)};
            break;
        case 4:
            sub = tr::format(tr::TO_ADDRESS, {{"address", settings.address}});
            steps = {step(tr::STEP_CONNECT, step_bad), step(tr::STEP_FIGHT, step_waiting)};
            break;
        case 5: {
            const bool found = f == 3 || f == 6;
            sub = tr::str(tr::FINDING_RANDOM);
            steps = {step(tr::STEP_SEARCH, found ? step_done : step_bad),
                     step(tr::STEP_FOUND, found ? step_done : step_waiting),
                     step(tr::STEP_CONNECT, f == 6 ? step_bad : step_waiting), step(tr::STEP_FIGHT, step_waiting)};
            break;
        }
        case 6:
            sub = tr::str(tr::WATCHING_A_MATCH);
            steps = {step(tr::STEP_FIND, step_bad), step(tr::STEP_START, step_waiting),
                     step(tr::STEP_CATCH_UP, step_waiting), step(tr::STEP_WATCH, step_waiting)};
            break;
        default:
            sub = tr::str(tr::HOSTING_BY_ADDRESS);
            steps = {step(tr::STEP_CONNECT, step_bad), step(tr::STEP_FIGHT, step_waiting)};
            break;
        }
        const std::string col = element("title red", escaped(tr::str(tr::COULDNT_CONNECT))) +
                                element("sub", escaped(sub)) + element("stepsat", steps_markup(steps)) +
                                element("status plain", escaped(online.status_line.text())) +
                                problem_line(note ? *note : std::string()) +
                                element("btns", button(try_again_row, selected, tr::BUTTON_TRY_AGAIN_CAPS) +
                                                    button(back_row, selected, tr::BUTTON_BACK));
        return framed(col, foot_hints(gamepad, {{"A", "Enter", tr::line(tr::HINT_SELECT)},
                                                {"B", "Esc", tr::line(tr::HINT_BACK)}}));
    };
}

}  // namespace online_menu
