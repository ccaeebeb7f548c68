#include "extras/troupe_mode.h"

#include <cstdio>

#include "board/tarsus.h"

namespace {

// The team-mode byte's position in backup RAM, or -1 when the game has none there.
int64_t team_byte_at(const tk::Tarsus& board) {
    const tk::GameDesc* desc = board.desc;
    if (!desc || desc->settings_at == 0 || desc->team_size <= 0) return -1;
    const uint64_t at = uint64_t(desc->settings_at) + uint64_t(desc->team_size);
    return at < board.backup.size() ? int64_t(at) : -1;
}

}  // namespace

void sync_troupe_mode(TroupeModeSync& sync) {
    if (!sync.board || !sync.troupe_match_1v1 || !sync.remembered) return;
    if (sync.suspended && *sync.suspended) return;
    const int64_t at = team_byte_at(*sync.board);
    if (at < 0) return;
    if (sync.wait_idle) sync.wait_idle();
    uint8_t& byte = sync.board->backup[size_t(at)];
    const int c = byte, r = *sync.remembered;
    uint8_t& setting = *sync.troupe_match_1v1;
    if ((c == 0 || c == 1) && r >= 0 && c != r) {
        // The game changed it itself, in its test menu.
        setting = uint8_t(c);
        if (sync.changed) *sync.changed = true;
        if (sync.cleared) *sync.cleared = false;
        std::fprintf(stderr, "Troupe Match mode: %s, as the arcade's settings have it\n", c == 1 ? "1 vs 1" : "3 vs 3");
        *sync.remembered = setting;
        return;
    }
    if (c != setting) byte = setting;
    *sync.remembered = setting;
}

void toggle_troupe_mode(TroupeModeRow& row) {
    if (!row.sync || !row.sync->troupe_match_1v1) return;
    if (row.locked && *row.locked) return;
    if (row.online_mode && row.online_mode() != 0) return;
    TroupeModeSync& sync = *row.sync;
    *sync.troupe_match_1v1 = *sync.troupe_match_1v1 ? 0 : 1;
    if (sync.changed) *sync.changed = true;
    if (row.second_flag) *row.second_flag = false;
    // The program's new value wins over whatever the byte holds.
    if (sync.remembered) *sync.remembered = -1;
    sync_troupe_mode(sync);
}
