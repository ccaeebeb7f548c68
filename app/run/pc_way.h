// The host's one switch between the PC way of playing (FREE PLAY, its notices removed, the boot
// run unseen) and the arcade way (the game's own coin setting): on unless arcade mode is in
// force. Set at start-up; the boot and the input reader read it.
#pragma once

#include <atomic>

inline std::atomic<bool> pc_way{true};
