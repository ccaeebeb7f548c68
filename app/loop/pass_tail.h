// The end of every pass and of the run: the update check's answer and its note, the NVRAM every
// 60 s when it changed, the settings every 3 s when they changed and no menu is open; and the
// quit in its fixed order, with the program started again after Game > Version or Add Troupe
// Match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/update_check.h"

struct MainLoop;
struct PassContext;
struct Settings;

// At the tail of every pass, after the statistics; ends with the slow-pass count.
void pass_saves(PassContext& pass);
// The same on the clocks given: SDL's nanosecond and millisecond ticks.
void pass_saves_at(PassContext& pass, uint64_t now_ns, uint64_t now_ms);

// settings.ini written now when the settings changed and the run may write them (no quit-after
// count); a successful write clears both changed flags, a failed one leaves them for the next
// try. True when written. Also for the menu's closing.
bool save_changed_settings(PassContext& pass);

// Once, when the loop has ended: everything stopped, saved and destroyed, SDL quit, and the
// relaunch when asked for. `arguments` are the program's own, for the relaunch. Returns the
// run's exit code (0).
int quit_run(PassContext& pass, const std::vector<std::string>& arguments);

// --- the rules

// The settings need writing: the loop's flag, or the record's own (which the display's
// operations raise).
bool settings_dirty(const MainLoop& loop, const Settings& settings);

// The update check's report into the settings, once: a newer release is remembered, nothing
// newer forgets the one remembered.
void take_update_report(MainLoop& loop, Settings& settings, const update_check::report& report);

// What the update note waits for besides the settings.
struct NoteMoment {
    uint64_t now_ms = 0;  // SDL_GetTicks
    bool menu_ready = false;
    bool menu_open = false;
    bool toast_showing = false;
    bool vs_banner = false;  // a versus banner counts down
};
// The note of the remembered release shows now: not seen yet, within 30 s of the check's start,
// over no menu, toast or banner, and still newer than this build.
bool update_note_now(const MainLoop& loop, const Settings& settings, const NoteMoment& moment,
                     const update_check::note_facts& facts);
// The note's text, in the current language.
std::string update_note_text(const std::string& tag);
