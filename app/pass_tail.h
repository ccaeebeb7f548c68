// The end of every pass and of the run: the update check's answer and its note, the NVRAM every
// 60 s when it changed, the settings every 3 s when they changed and no menu is open; and the
// quit in its fixed order, with the program started again after Game > Version or Add Troupe
// Match.
#pragma once

#include <string>
#include <vector>

struct PassContext;

// At the tail of every pass, after the statistics.
void pass_saves(PassContext& pass);

// Once, when the loop has ended: everything stopped, saved and destroyed, SDL quit, and the
// relaunch when asked for. `arguments` are the program's own, for the relaunch. Returns the
// run's exit code (0).
int quit_run(PassContext& pass, const std::vector<std::string>& arguments);
