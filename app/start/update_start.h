// Starting the update check, once a day at most: the off, unattended, one-day and release rules,
// the address (the release list, or QZ3_UPDATE_URL) and the log's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/update_check.h"

struct FrontEnd;
struct MainLoop;
struct RunParts;
struct Settings;
struct UserSwitches;

// What the decision reads.
struct UpdateStartFacts {
    bool update_check = true;             // the setting
    int64_t update_checked = 0;           // the setting: when the last check started, s since 1970
    std::string update_tag;               // the setting: the newest release a check saw
    bool unattended = false;              // QZ3_HIDDEN or QZ3_QUIT_AFTER set
    std::optional<std::string> test_url;  // QZ3_UPDATE_URL
    std::string version_text;             // the build's, as in the banner
    int64_t now = 0;                      // s since 1970
};

// What to do: ask `address` with `agent`, or not; `log_line` (with its line end) is empty when
// nothing is logged.
struct UpdateStartPlan {
    bool ask = false;
    std::string address;
    std::string agent;
    std::string log_line;
};

UpdateStartPlan plan_update_check(const UpdateStartFacts& facts);

// The facts from the settings and the user's switches.
UpdateStartFacts update_start_facts(const Settings& settings, const UserSwitches& switches,
                                    const std::string& version_text, int64_t now);

// Decides with the settings and switches given, logs, and when a check starts sets
// update_checked to `now` with the settings' changed flag and starts `checker`. True when a
// check started.
bool start_update_check(Settings& settings, const UserSwitches& switches, const std::string& version_text, int64_t now,
                        update_check::checker& checker);

// The run's: the checker in `parts.update`, the build's version text; `now` in seconds since 1970.
// Also sets the loop's settings_changed when a check starts, and notes the start tick
// (SDL_GetTicks) in the loop for the update note.
void start_update_check(FrontEnd& run, RunParts& parts, MainLoop& loop, int64_t now);
