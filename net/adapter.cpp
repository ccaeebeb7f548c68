#include "net/adapter.h"

#include <cstring>
#include <string>
#include <utility>

#include "net/host_settings.h"
#include "net/input_word.h"
#include "net/match_terms.h"
#include "net/state_hash.h"

namespace qz3net {
namespace {

constexpr uint32_t coin_boot_limit = 300;  // frames the game gets to write its coin setting
constexpr uint8_t free_play_coin_setting = 27;
constexpr uint64_t state_room = 0x2000000;  // for the board's tail sections
constexpr uint32_t frame_bytes = 4;
// A prepared state buffer: the fixed part, and room for the tail at the sizes a match keeps it
// (a larger tail makes the board's save take a larger buffer itself).
constexpr uint64_t prepared_state_room = 0x200000;
constexpr size_t most_spare_states = 32;

uint32_t fnv1a(const std::string& text) {
    uint32_t h = 0x811c9dc5u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x01000193u;
    }
    return h;
}

void append_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

Adapter::Adapter(tk::Tarsus& board_in) : board(&board_in) {}

bool Adapter::coin_setting_in_place() const {
    const tk::GameDesc* desc = board->desc;
    if (desc == nullptr || desc->coin_setting_at == 0 || desc->free_play_flag_at >= board->backup.size() ||
        desc->coin_setting_at >= board->backup.size())
        return false;
    const uint8_t setting = board->backup[desc->coin_setting_at];
    return setting >= 1 && setting <= free_play_coin_setting;
}

void Adapter::boot_frames(uint32_t count, bool until_coin_setting) {
    for (uint32_t i = 0; i < count; ++i) {
        if (until_coin_setting && coin_setting_in_place()) return;
        board->run_frame();
        if (i % 60 == 59 && boot_progress) boot_progress(i);
    }
}

bool Adapter::start(const std::vector<uint8_t>& settings) {
    patches_mismatch = false;
    const tk::GameDesc* desc = board->desc;
    if (desc == nullptr || !board->loaded()) return false;

    // Every check of the blob comes before the board is touched.
    if (settings.size() != (expect_tail ? blob_size_with_tail : blob_size) ||
        std::memcmp(settings.data(), "QZ3B", 4) != 0)
        return false;
    if (expect_tail) {
        const uint8_t* tail = settings.data() + blob_tail_at;
        if (std::memcmp(tail, "QZ3H", 4) != 0 || tail[4] != 1 || tail[5] > 1 || tail[6] > 1) return false;
        terms_flag = tail[5];
        if ((tail[6] != 0) != patches_on) {
            patches_mismatch = true;
            return false;
        }
        if (tail[6] == 1 && desc->patch_table == nullptr) return false;
    }

    if (wait_idle) wait_idle();
    if (reset_av) reset_av();
    board->debug_mode = false;  // the arcade's debug mode stays off in a match
    std::memcpy(board->backup.data(), settings.data() + blob_backup_at, tk::backup_size);
    std::memcpy(board->eeprom.contents, settings.data() + blob_eeprom_at, 128);

    if (patches_on) {
        if (board->apply_patches(true, false, patches_variant != 0) == 0) return false;
    } else {
        board->apply_patches(false, false, false);
    }
    // A game without the FREE PLAY patch, or without the coin setting and the settings block
    // below, skips those steps.
    if (desc->free_play_text != 0 && board->patch_free_play() != 2) return false;
    if (dudodiile) dudodiile();

    board->rtc_time = 0;
    board->reset();
    if (desc->coin_setting_at != 0) {
        boot_frames(coin_boot_limit, true);
        if (!coin_setting_in_place()) return false;
        board->backup[desc->coin_setting_at] = free_play_coin_setting;
        board->backup[desc->free_play_flag_at] = 1;
    }
    if (desc->settings_at != 0 && desc->stage_select > 0 &&
        uint64_t(desc->settings_at) + uint64_t(desc->stage_select) < board->backup.size())
        board->backup[desc->settings_at + uint32_t(desc->stage_select)] = uint8_t(1 - (terms_flag != 0 ? 1 : 0));

    board->reset();
    boot_frames(uint32_t(std::max(desc->boot_frames, 0)), false);
    set_versus_count(*board, settings[blob_versus_at] & 15);
    board->sound_queue.clear();  // the boot's sound is never played

    frame = 0;
    sound_frames.clear();
    sound_cursor = 0;
    effects_late = guesses_unmade = music_held = effects_behind = 0;
    max_ahead = 0;
    hashes.clear();
    history_base = 0;
    return true;
}

void Adapter::prepare_state_buffers(size_t count) {
    if (states_coming.valid() || spare_states.size() >= count) return;
    const size_t missing = count - spare_states.size();
    states_coming = std::async(std::launch::async, [missing] {
        std::vector<std::vector<uint8_t>> made(missing);
        for (std::vector<uint8_t>& buffer : made) {
            buffer.reserve(tk::state_fixed_size + prepared_state_room);
            buffer.resize(tk::state_fixed_size);  // zeroed: every page touched here, not in the match
        }
        return made;
    });
}

void Adapter::keep_state_buffers(std::vector<std::vector<uint8_t>>& buffers) {
    for (std::vector<uint8_t>& buffer : buffers)
        if (buffer.capacity() >= tk::state_fixed_size && spare_states.size() < most_spare_states)
            spare_states.push_back(std::move(buffer));
    buffers.clear();
}

void Adapter::save(std::vector<uint8_t>& state) {
    if (wait_idle) wait_idle();
    if (state.capacity() == 0) {
        if (states_coming.valid())
            for (std::vector<uint8_t>& made : states_coming.get()) spare_states.push_back(std::move(made));
        if (!spare_states.empty()) {
            state.swap(spare_states.back());
            spare_states.pop_back();
        }
    }
    // The vector still holds an earlier state of this session: the board rewrites only the pages
    // changed since, which is what keeps a save per frame cheap. The board keeps room for its
    // largest tail and the frame counter, so a longer tail never moves the state.
    board->save_state(state);
    append_u32(state, frame);
}

bool Adapter::load(const std::vector<uint8_t>& state) {
    if (state.size() < frame_bytes) return false;
    if (wait_idle) wait_idle();
    const size_t board_bytes = state.size() - frame_bytes;
    if (!board->load_state(state.data(), board_bytes)) return false;
    // Only once the board took the state: a refused one leaves the counter with the board.
    uint32_t loaded = 0;
    for (int i = 0; i < 4; ++i) loaded |= uint32_t(state[board_bytes + size_t(i)]) << (8 * i);
    frame = loaded;
    return true;
}

void Adapter::step(const uint16_t inputs[2], bool replaying) {
    if (step_starting) step_starting(frame, replaying);
    write_input_word(inputs[0], 0, board->inputs);
    write_input_word(inputs[1], 1, board->inputs);
    board->debug_mode = false;
    events_taken = false;
    if (run_frame)
        run_frame(replaying, board->inputs, inputs);
    else
        board->run_frame();
    // The host's frame runner may have taken the frame's sound itself.
    if (!events_taken) {
        std::vector<uint8_t> sound;
        read_game_events(*this, sound);
        if (sound_to_queue) {
            if (queue_sound) queue_sound(sound);
        } else if (!sound.empty() && collect_sound) {
            collect_sound(sound);
        }
    }
    if (frame_done) frame_done(frame);
    ++frame;
    if (hash_every != 0 && frame % hash_every == 0) {
        board->save_state(state_scratch);
        const size_t skip = std::min<size_t>(tk::state_header_size, state_scratch.size());
        hashes[frame] = qznet::state_hash(state_scratch.data() + skip, state_scratch.size() - skip);
    }
}

size_t Adapter::hash_offset() {
    return test_desync_frame != 0 && frame >= test_desync_frame ? tk::state_header_size + 1 : tk::state_header_size;
}

uint32_t Adapter::format_id() {
    const std::string text = std::string("qz3|") + netplay_version + "|" + (board->desc ? board->desc->id : "") +
                             "|2|" + std::to_string(tk::ram_size) + "|" + std::to_string(tk::backup_size) + "|8";
    const uint32_t id = fnv1a(text);
    return id != 0 ? id : 1;
}

bool Adapter::load_at(const std::vector<uint8_t>& state, const std::vector<uint8_t>& extra, uint32_t at_frame) {
    (void)extra;  // snapshots of this game carry no extra data
    const qznet::StateBounds bounds = state_bounds();
    if (state.size() < bounds.min || state.size() > bounds.max) return false;
    std::vector<uint8_t> current;
    save(current);
    if (load(state) && frame == at_frame) {
        sound_frames.clear();
        sound_cursor = frame;
        hashes.clear();
        history_base = int32_t(frame);
        return true;
    }
    load(current);
    return false;
}

qznet::StateBounds Adapter::state_bounds() {
    const uint64_t min = board->state_size() + frame_bytes;
    return {min, min + state_room};
}

}  // namespace qz3net
