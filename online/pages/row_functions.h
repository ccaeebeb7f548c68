// The small functions that the online pages' rows are made of, one family each: going back,
// the pages' key hooks, the settings' toggles, steps and cycles, the rules' toggles and the
// value texts. A page builds fresh ones every time it is built; the value functions read what
// they show on every render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <SDL3/SDL_events.h>

#include "localisation/tr.h"
#include "menu/menu_page.h"
#include "online/online.h"
#include "online/online_settings.h"

class game_menu;

namespace online_menu::rows {

using Changed = std::function<void()>;

// The cycles of the stepped rows: players in a room (0: no limit) and the ping limit in ms
// (0: any).
inline constexpr int32_t players_cycle_values[] = {0, 2, 3, 4, 5, 6, 8, 10, 12, 16};
inline constexpr int32_t ping_cycle_values[] = {0, 80, 100, 150, 200, 250};

// A row with a label and a help text in the current language.
menu_item row(tr::text label, tr::text help);
menu_item row(tr::text label);

// --- going back and the pages' key hooks
std::function<void()> back(game_menu& menu);
// Escape or Backspace pressed (not a repeat), or the pad's East: one page back.
std::function<bool(const SDL_Event&)> back_on_keys(game_menu& menu);
// Escape pressed (not a repeat), or the pad's East: the whole menu closes; Backspace passes on.
std::function<bool(const SDL_Event&)> close_on_keys(game_menu& menu);
// The Back row: BACK with no help, going back.
menu_item back_row(game_menu& menu);

// --- the settings' changes; each calls `changed` after its change
// Flips the flag whatever the step.
std::function<void(int)> settings_toggle(uint8_t& flag, Changed changed);
// The stage-select flag flips only while no online activity runs; otherwise nothing happens.
std::function<void(int)> stage_select_toggle(const Online& online, OnlineSettings& settings, Changed changed);
// 0 becomes 2 and anything else 0.
std::function<void(int)> room_listed_toggle(OnlineSettings& settings, Changed changed);
std::function<void(int)> ping_cycle(OnlineSettings& settings, Changed changed);
// Off, on, detailed, wrapping both ways.
std::function<void(int)> connection_step(OnlineSettings& settings, Changed changed);
// One port number per step, held to 1024..65535.
std::function<void(int)> port_step(OnlineSettings& settings, Changed changed);
// Auto, 0, 1 ... 10, held at both ends; during a match or a watched one the running session
// takes the new value at once.
std::function<void(int)> delay_step(Online& online, OnlineSettings& settings, Changed changed);

// The entry of `table` after (step >= 0) or before `value`, wrapping. The value's place is the
// last entry equal to it; a value not in the table counts as the first entry.
int32_t cycle_step(const int32_t* table, size_t size, int32_t value, int step);
template <size_t N>
int32_t cycle_step(const int32_t (&table)[N], int32_t value, int step) {
    return cycle_step(table, N, value, step);
}

// --- a page's own record: changes that mark nothing as changed
template <class Record, class Flag>
std::function<void(int)> rule_toggle(std::shared_ptr<Record> record, Flag Record::*flag) {
    return [record = std::move(record), flag](int) { (*record).*flag = !((*record).*flag); };
}
template <class Record>
std::function<void(int)> players_cycle(std::shared_ptr<Record> record, int32_t Record::*max) {
    return [record = std::move(record), max](int step) {
        (*record).*max = cycle_step(players_cycle_values, (*record).*max, step);
    };
}
// Does nothing: a change without effect, or a `changed` that is not needed.
inline void nothing() {}
inline void nothing_with(int) {}

// --- value texts
std::string on_off(bool on);
// The number, or "No limit" for players when it is 0.
std::string players_text(int32_t max);
// "Any" at 0 or below, else "{n} ms".
std::string ping_text(int32_t max_ping);
// "Off", "On", "Detailed".
std::string connection_text(int32_t connection);
// Auto (with the running session's delay during a match or a watched one), "1 frame",
// "{n} frames".
std::string delay_text(const Online& online, int32_t delay);

template <class Flag>
std::function<std::string()> on_off_of(const Flag& flag) {
    return [&flag] { return on_off(flag != 0); };
}
template <class Record, class Flag>
std::function<std::string()> on_off_of(std::shared_ptr<Record> record, Flag Record::*flag) {
    return [record = std::move(record), flag] { return on_off((*record).*flag != 0); };
}

}  // namespace online_menu::rows
