// One board frame of a match: the character select's probes (which end the select-screen
// delay mode), the rounds-to-win setting, the session's advance, and what follows a frame that
// ran: the scene as the board shows it now, the ring of run frames and the confirmed scene with
// the match's result, and who dropped out of the game.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "online/guest_ram.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

// The screen value of the previous frame for the test log; process-wide, used by this step only.
int last_test_screen = -1000;

bool test_select_log() {
    static const bool on = std::getenv("QZ3_TEST_SEL_LOG") != nullptr;
    return on;
}

}  // namespace

void Online::select_probe() {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    const int value = desc ? guest_byte(board, desc->select_screen_at) : -1;
    const uint32_t frame = session->frames;
    if (value != select_byte) {
        select_byte = value;
        if (session->auto_delay_on || value == 5)
            online_log("the select's byte " + std::to_string(value) + " at frame " + std::to_string(frame));
    }
    if (test_select_log() && desc && desc->mode_byte_at != 0) {
        const int mode_byte = guest_byte(board, desc->mode_byte_at);
        if (mode_byte >= 0) {
            const int screen = mode_byte == 5 ? guest_byte(board, uint64_t(desc->mode_byte_at) + 8) : -mode_byte;
            if (screen != last_test_screen) {
                last_test_screen = screen;
                online_log("(test) the mode " + std::to_string(mode_byte) + ", its screen " + std::to_string(screen) +
                           " at frame " + std::to_string(frame));
            }
        }
    }
    if (value < 0) return;  // a game without the byte stays in the select's delay mode
    if (value == 5) {
        select_left_frame = -1;
        return;
    }
    if (select_left_frame == -1) select_left_frame = int32_t(frame);
    if (session->auto_delay_on) {
        session->set_auto_delay(false);
        online_log("the character select over: rollback again, input delay " +
                   std::to_string(session->options.input_delay) + " (frame " + std::to_string(frame) + ", " +
                   std::to_string(session->confirmed_frames()) + " confirmed)");
    }
}

int32_t Online::read_rounds_to_win() const {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    if (desc == nullptr || desc->settings_at == 0 || desc->rounds_vs <= 0) return 0;
    const int value = backup_byte(board, uint64_t(desc->settings_at) + uint64_t(desc->rounds_vs));
    return value < 0 ? 0 : value;
}

void Online::confirm_frames() {
    const uint32_t confirmed = session->confirmed_frames();
    for (; confirmed_seen < confirmed; ++confirmed_seen) {
        const uint32_t f = confirmed_seen;
        const FrameRecord& record = frame_ring[f % frame_ring_size];
        if (record.frame != f) continue;
        scene_confirmed.feed(record.scene);
        if (rounds_to_win < 1 || rounds_to_win > 5) continue;
        const int a = record.scene[0], b = record.scene[1];
        if (!scoring) {
            if (draw_seen) {
                if (a == 0 && b == 0) {
                    match_result = 0;
                    draw_seen = false;
                }
                continue;
            }
            if (a == 0 && b == 0 && (record.scene[2] & 3) == 3) {
                scoring = true;
                match_result = -1;
            }
        } else if (a >= rounds_to_win || b >= rounds_to_win) {
            scoring = false;
            if (a != b) {
                match_result = a > b ? 1 : 2;
            } else {
                draw_seen = true;
            }
        }
    }
}

bool Online::step(uint16_t input) {
    if (mode == 4) return watch_step(input);
    if (mode != 3 || !session) return false;
    select_probe();
    if (!both_seen) rounds_to_win = read_rounds_to_win();

    snapper.poll(*session);
    if (!session->advance(input)) return false;
    after_frame();
    return true;
}

void Online::after_frame() {
    scene_now.update(*board);
    if (feed.on && !feed.gave_up) {
        feed.take_inputs(*session);
        snapper.step(*session, adapter, feed.start.match_id, now_ms);
        const int32_t scores[4] = {scene_now.wins[0], scene_now.wins[1], scene_now.rounds[0], scene_now.rounds[1]};
        for (int i = 0; i < 4; ++i) feed.scores[i] = uint8_t(std::clamp(scores[i], 0, 255));
        feed.scores[4] = 0;
    }
    if (!frame_done_installed) {
        frame_done_installed = true;
        adapter.frame_done = [this](uint32_t frame) {
            uint8_t scene[3];
            if (!qz3net::read_scene(*board, scene)) return;
            FrameRecord& record = frame_ring[frame % frame_ring_size];
            record.frame = frame;
            for (int i = 0; i < 3; ++i) record.scene[i] = scene[i];
        };
    }
    confirm_frames();
    if ((scene_confirmed.fight_state & 3) == 3) both_confirmed = true;
    if ((scene_now.fight_state & 3) == 3) both_seen = true;

    const uint8_t bits = scene_now.pending[2] & 3;
    for (int side = 0; side < 2; ++side) {
        if ((in_game_bits & (1 << side)) && !(bits & (1 << side)))
            left_input[side] = int64_t(session->local_inputs.size()) - 1;
    }
    in_game_bits = bits;
}
