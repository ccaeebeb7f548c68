// The host's side of the per-frame game inputs: the inputs step bound to the run's state, the
// boss-stage picker of the online step with its own record, the Troupe Match team-mode row, the
// Test press that the Arcade page's service row asks for (the boss-stage notices over the game are
// the online overlay's). SDL_main builds one for the run after the pass context; the pass reaches it through
// `PassContext::game_inputs`.
#pragma once

#include <cstdint>
#include <string>

#include "display/player_inputs.h"
#include "extras/frame_inputs.h"
#include "extras/stage_pick.h"
#include "extras/troupe_mode.h"

struct PassContext;
struct WindowState;

// The picture's shape as the scene builder's width needs it, from the run's window.
PictureFacts picture_facts(const WindowState& window);

class GameInputs {
public:
    explicit GameInputs(PassContext& pass);
    GameInputs(const GameInputs&) = delete;
    GameInputs& operator=(const GameInputs&) = delete;

    // One offline frame's inputs into the board, with a copy in `inputs`; the script's shots go
    // to the test automation, `quit` is set when the script ends the run and `test_menu_left` on
    // the frame at which the game has left the arcade's own test menu.
    InputRequest frame(PlayerInputs& inputs, bool& quit, bool& test_menu_left);
    // During a match, the local player's word through the online record of the picker.
    uint16_t online_word(uint16_t word);
    // The Game page's team-mode row.
    void toggle_team_mode();
    // The arcade's own test menu: Test pressed once the board has run its boot.
    void ask_test_menu();

    FrameInputs inputs;
    OstrelStagePick online_picker;  // the online step's own record
    int32_t team_remembered = -1;   // the team-mode byte as last seen or written
    bool team_flag = false;         // the host flag that a game-made change and the row clear

private:
    PassContext& pass;
    TroupeModeRow team_row;
    bool log_inputs = false;   // QZ3_TEST_INPUT_LOG
    uint8_t logged[24] = {};
};
