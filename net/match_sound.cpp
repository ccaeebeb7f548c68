// The sound of each frame during a match. A frame may run several times (ahead of the other
// player's input, then again after a rollback); its sound-command bytes are kept per frame and
// played so that each sound is heard once: effects of a guessed frame at once, music only when
// the frame's inputs are final, and at that point whatever the final run made that its guess
// had not already played.
#include <algorithm>

#include "net/adapter.h"

namespace qz3net {
namespace {

constexpr uint32_t match_distance = 4;  // frames around a frame where a guessed effect still matches
constexpr uint32_t kept_behind = 8;     // settled frames whose records are kept

void append_code(std::vector<uint8_t>& out, uint16_t code) {
    out.push_back(0xA0);
    out.push_back(uint8_t(code >> 8));
    out.push_back(uint8_t(code));
}

}  // namespace

bool parse_sound_codes(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& codes) {
    codes.clear();
    if (bytes.size() % 3 != 0) return false;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        if (bytes[i] != 0xA0 || bytes[i + 1] >= 0x80 || bytes[i + 2] >= 0x80) {
            codes.clear();
            return false;
        }
        codes.push_back(uint16_t(bytes[i + 1] << 8 | bytes[i + 2]));
    }
    return true;
}

void read_game_events(Adapter& adapter, std::vector<uint8_t>& out) {
    adapter.events_taken = true;
    out.clear();
    uint32_t confirmed = 0xFFFFFFFF;
    if (adapter.pending_inputs) {
        const int32_t pending = adapter.pending_inputs();
        confirmed = pending < 0 ? 0xFFFFFFFF : uint32_t(pending);
    }
    const uint32_t b = adapter.frame;
    const bool seen = adapter.sound_frames.count(b) != 0;
    FrameSound& record = adapter.sound_frames[b];

    record.bytes.assign(adapter.board->sound_queue.begin(), adapter.board->sound_queue.end());
    adapter.board->sound_queue.clear();
    bool only_effects = parse_sound_codes(record.bytes, adapter.code_scratch);
    for (uint16_t code : adapter.code_scratch) only_effects = only_effects && is_effect(code);
    record.music = !only_effects;

    const uint32_t settled_to = uint32_t(std::min<uint64_t>(uint64_t(b) + 1, confirmed));
    if (!seen) record.ran_ahead = b >= confirmed;

    while (adapter.sound_cursor < settled_to) {
        adapter.emit_frame_sound(adapter.sound_cursor, out);
        ++adapter.sound_cursor;
    }

    // The first run of a frame ahead of its inputs decides now; a re-run never plays ahead.
    if (!seen && b >= confirmed && !record.bytes.empty()) {
        if (record.music) {
            ++adapter.music_held;
            const uint32_t from = std::max(confirmed, adapter.sound_cursor);
            if (uint64_t(b) + 1 > from) adapter.max_ahead = std::max(adapter.max_ahead, b + 1 - from);
        } else {
            bool behind_music = false;
            for (auto it = adapter.sound_frames.lower_bound(adapter.sound_cursor);
                 it != adapter.sound_frames.end() && it->first < b; ++it)
                behind_music = behind_music || it->second.music;
            if (behind_music) {
                ++adapter.effects_behind;
            } else {
                out.insert(out.end(), record.bytes.begin(), record.bytes.end());
                parse_sound_codes(record.bytes, record.guessed);  // the settling above reused the scratch
            }
        }
    }

    while (!adapter.sound_frames.empty() &&
           uint64_t(adapter.sound_frames.begin()->first) + kept_behind < adapter.sound_cursor)
        adapter.sound_frames.erase(adapter.sound_frames.begin());
}

void Adapter::emit_frame_sound(uint32_t f, std::vector<uint8_t>& out) {
    auto found = sound_frames.find(f);
    if (found == sound_frames.end()) return;
    const FrameSound& record = found->second;
    if (!parse_sound_codes(record.bytes, code_scratch)) {
        out.insert(out.end(), record.bytes.begin(), record.bytes.end());
        return;
    }
    for (uint16_t code : code_scratch) {
        if (is_effect(code)) {
            if (take_guessed_effect(f, code)) continue;  // its guess already played it
            if (record.ran_ahead) ++effects_late;
        }
        append_code(out, code);
    }
    if (f >= match_distance) {
        auto old = sound_frames.find(f - match_distance);
        if (old != sound_frames.end()) {
            guesses_unmade += old->second.guessed.size();
            old->second.guessed.clear();
        }
    }
}

bool Adapter::take_guessed_effect(uint32_t f, uint16_t code) {
    for (uint32_t d = 0; d <= match_distance; ++d) {
        const int64_t near[2] = {int64_t(f) - d, int64_t(f) + d};
        for (int side = 0; side < (d == 0 ? 1 : 2); ++side) {
            if (near[side] < 0 || near[side] > int64_t(UINT32_MAX)) continue;
            auto found = sound_frames.find(uint32_t(near[side]));
            if (found == sound_frames.end()) continue;
            std::vector<uint16_t>& guessed = found->second.guessed;
            auto hit = std::find(guessed.begin(), guessed.end(), code);
            if (hit != guessed.end()) {
                guessed.erase(hit);
                return true;
            }
        }
    }
    return false;
}

}  // namespace qz3net
