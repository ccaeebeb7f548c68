// A pass's picture: the interpolation flag, the target picture rate and the screen check, the
// picture budget, the picture's size and parameters, the view width, whether to draw, drawing,
// the governor, composing, the FPS display and presenting; after the present the first
// picture's and the keyboard focus's steps and the pass-end sleeps. Also the statistics at the
// pass's tail (title, frame timings, pace report, slow passes) and the audio's pause with the
// menu.
#pragma once

struct PassContext;

// Step 20 of a pass, after the frames and the half-frame start.
void picture_step(PassContext& pass);

// The title statistics, the pace report and the slow passes, at the pass's tail.
void pass_statistics(PassContext& pass);

// Once a pass after the events: the audio device paused while the menu is open outside an
// online match or watching, resumed when it closes.
void pause_audio_with_menu(PassContext& pass);

// F9: the title's text cleared and the title statistics started over.
void restart_title_statistics(PassContext& pass);
