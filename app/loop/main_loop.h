// The main loop, the folder that holds it and its pass: what SDL_main runs from the end of
// start-up to the quit. A pass hands over what the game thread finished, serves the menus' and
// other copies' requests, routes the window's events, lets the online code run, runs the frames
// the pacing grants, draws and presents one picture and does the periodic saves. The loop's
// record is `MainLoop` (app/run/loop_state.h); what the steps share is `PassContext`
// (app/run/pass_context.h).
//
//   main_loop.cpp     the pass and the two frame loops
//   events.cpp        the events, the hotkeys and the free camera's controls (events.h)
//   pacing.cpp        the frame grant, the half-frame start, the screen check, the pass-end sleeps
//   picture_step.cpp  the draw decision, drawing, the governor, composing, presenting, statistics
//   pass_tail.cpp     the update answer and note, the periodic saves, the quit
//   link_step.cpp     the links that another copy handed over, and the pending link followed
//   menu_host.cpp     the in-game pages filled in from the run
//   game_inputs.cpp   the per-frame game inputs and the boss-stage picker
//   free_camera.cpp   the host's side of the free camera
//   recording.cpp     a run that records itself into a video and its sound
//   relaunch.cpp      the program started again after the quit
//
// What the loop may call: the run's records (app/run/), the test automation's steps
// (app/testing/), the online glue (app/online/), the game host (app/game/) and the files
// (app/files/); never start-up (app/start/). Two folders call back into it: the online glue (a
// match's end starts the run again, the glue pauses the audio with the menu, and its overlay
// reads the boss-stage picker) and the test automation (its keys pause the game and its shots
// take the pass's window).
#pragma once

struct PassContext;

// Runs passes until `running` is false. The quit is the caller's (quit_run).
void run_main_loop(PassContext& pass);

// One pass, as run_main_loop runs them (tests run passes one by one).
void main_loop_pass(PassContext& pass);

// F3 and a changed Arcade settings block: the game booted again (refused on an online match's
// board) and the loop's frame state started over.
void restart_run(PassContext& pass);
