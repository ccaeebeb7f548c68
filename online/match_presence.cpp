// Who is really playing a match: the game-RAM probes of the character select and of the players'
// presence, the Start presses that bring a side back into the game, and the small operations the
// match and the pages share (the match's terms, a new random search, the input delay).
#include <algorithm>
#include <cstdio>

#include "net/http_socket.h"
#include "net/match_terms.h"
#include "online/guest_ram.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

constexpr uint16_t start_bit = 0x100;
// Where the game keeps who is in: bit 4 player 1, bit 5 player 2.
constexpr uint32_t in_game_byte = 0x10009C;

bool start_edge(const std::vector<uint16_t>& inputs, size_t frame) {
    if ((inputs[frame] & start_bit) == 0) return false;
    return frame == 0 || (inputs[frame - 1] & start_bit) == 0;
}

}  // namespace

bool Online::select_cursor(int side, int& row, int& column) const {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    if (desc == nullptr || desc->player_block_at == 0 || desc->mode_byte_at == 0) return false;
    if (guest_byte(board, uint64_t(desc->mode_byte_at) + 8) != 18) return false;
    const uint64_t at = uint64_t(desc->player_block_at) + (side ? 128 : 0);
    const int row_byte = guest_byte(board, at - 1), column_byte = guest_byte(board, at);
    if (row_byte < 0 || column_byte < 0) return false;
    row = row_byte & 1;
    column = column_byte;
    return column <= 6;
}

int Online::picked_fighter(int side) const {
    const tk::GameDesc* desc = board ? board->desc : nullptr;
    if (desc == nullptr || desc->player_block_at == 0) return -1;
    return guest_byte(board, uint64_t(desc->player_block_at) + (side ? 128 : 0) - 3);
}

bool Online::side_in_game(int side) const {
    if (board == nullptr || in_game_byte >= board->ram.size()) return false;
    return (board->ram[in_game_byte] >> (4 + (side & 1))) & 1;
}

int Online::start_press_log() {
    if (!session || mode != 3) return 0;
    const std::vector<uint16_t>* history[2];
    const int own = is_host ? 0 : 1;
    history[own] = &session->local_inputs;
    history[own ^ 1] = &session->remote_inputs;

    for (int side = 0; side < 2; ++side) {
        const std::vector<uint16_t>& inputs = *history[side];
        while (!start_seen[side] && start_scan[side] < inputs.size()) {
            if (inputs[start_scan[side]] & start_bit) start_seen[side] = true;
            ++start_scan[side];
        }
    }
    // A table's match asks for no Start before both players are in: the join pulses press it.
    if (room2 && room2->at_table && !both_seen) return 0;
    if (!start_seen[own]) return 1;
    if (!start_seen[own ^ 1]) return 2;
    if (!both_seen) return 0;

    const uint8_t steady = scene_now.fight_state & 3;
    const uint8_t latest = in_game_bits & 3;
    bool waiting[2] = {};
    for (int side = 0; side < 2; ++side) {
        const int player = side + 1;
        const std::vector<uint16_t>& inputs = *history[side];
        if (steady & (1 << side)) {
            out_position[side] = -1;
            pressed_since_out[side] = false;
            continue;
        }
        if (latest & (1 << side)) continue;
        if (out_position[side] == -1) {
            const uint64_t out_frame = left_input[side] < 0 ? inputs.size() : uint64_t(left_input[side]);
            const uint64_t d = std::min<uint64_t>(out_frame, inputs.size());
            out_position[side] = int64_t(d);
            for (uint64_t back = 1; back <= 172 && back <= d; ++back) {
                const uint64_t frame = d - back;
                if (start_edge(inputs, frame)) {
                    pressed_since_out[side] = true;
                    std::fprintf(
                        stderr,
                        "online: player %d pressed Start at frame %zu, %zu frames before they went out at %zu\n",
                        player, size_t(frame), size_t(d - frame), size_t(d));
                    break;
                }
            }
            seen_at[side] = inputs.size();
            std::fprintf(stderr, "online: player %d out of the game at frame %zu (seen at %zu)\n", player, size_t(d),
                         inputs.size());
        }
        while (!pressed_since_out[side] && uint64_t(out_position[side]) < inputs.size()) {
            const uint64_t at = uint64_t(out_position[side]);
            if (start_edge(inputs, at)) {
                pressed_since_out[side] = true;
                std::fprintf(stderr, "online: player %d pressed Start at frame %zu%s\n", player, size_t(at),
                             at < seen_at[side] ? " (before the reading caught up: missed before)" : "");
            }
            ++out_position[side];
        }
        waiting[side] = !pressed_since_out[side];
    }
    if (waiting[own]) return 3;
    if (waiting[own ^ 1]) return 4;
    return 0;
}

bool Online::log_terms(const std::string& as, const std::string& them) {
    peer_ostrel = -1;
    if (!them.empty()) {
        peer_ostrel = 0;
        const std::string older = tag_troupe ? "+ostrel" : "+ostrel2";
        size_t at = them.find('+');
        while (at != std::string::npos) {
            const size_t next = them.find('+', at + 1);
            const std::string tag = them.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (tag == "+ostrel3" || tag == older) peer_ostrel = 1;
            at = next;
        }
    }
    const std::string terms = as.empty() ? version : as;
    qz3net::Terms record;
    if (!qz3net::same_game(terms, version, host_pool, tag_troupe, record)) return false;
    match_terms = terms;
    adapter.expect_tail = record.on_host_options;
    adapter.patches_on = record.ostrel_on;
    adapter.patches_variant = record.ostrel_variant;
    adapter.terms_flag = record.on_host_options ? tag_stage : record.stage;
    adapter.spare = record.team_mode;
    if (terms != version)
        online_log("the match's terms: " + terms +
                   (record.on_host_options ? " (the host's settings)" : " (the other player's version)"));
    return true;
}

void Online::random_search() {
    lobby_phase = 5;
    lobby_ticket.clear();
    players_searching = 0;
    miss_count = 0;
    next_poll_ms = now_ms;
    online_log("searching for a random opponent");
}

void Online::apply_input_delay(int setting) {
    auto_delay = setting < 0;
    advisor = qznet::DelayAdvisor{};
    if (session && !auto_delay) session->options.input_delay = std::clamp(setting, 0, 15);
}

int32_t Online::room2_start_state() {
    if (!session || mode != 3 || !both_seen || survivors_bits == 3) return 0;
    start_press_log();
    const uint8_t steady = scene_now.fight_state & 3;
    if (survivors_bits & ~steady & 3) return 0;  // one who stayed in has gone out since
    const uint8_t in = steady | survivors_bits;
    if (!(in & 1) && pressed_since_out[0]) return 1;
    if (in & 2) return 0;
    return pressed_since_out[1] ? 1 : 0;
}

bool Online::room_ws_open() const { return room_ws && room_ws->state() == 1; }
