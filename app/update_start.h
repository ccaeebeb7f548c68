// Starting the update check, once a day at most: the off, unattended, one-day and release rules,
// the address (the release list, or QZ3_UPDATE_URL) and the log's line.
#pragma once

#include <cstdint>

struct FrontEnd;
struct MainLoop;
struct RunParts;

// `now` in seconds since 1970. Sets update_checked and the settings' changed flag when a check
// starts, and notes the start tick in the loop for the update note.
void start_update_check(FrontEnd& run, RunParts& parts, MainLoop& loop, int64_t now);
