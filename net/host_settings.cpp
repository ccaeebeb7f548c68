#include "net/host_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "net/adapter.h"
#include "net/state_hash.h"

namespace qz3net {
namespace {

// The byte `index` of the game's settings block in the blob, or 0 when the description has no
// block or the byte lies outside the backup RAM.
uint64_t settings_byte_at(const tk::GameDesc* desc, int32_t index) {
    if (desc == nullptr || desc->settings_at == 0 || index <= 0) return 0;
    const uint64_t at = uint64_t(desc->settings_at) + uint64_t(index);
    return at < tk::backup_size ? blob_backup_at + at : 0;
}

void write_ram_word(tk::Tarsus& board, uint32_t position, uint32_t value) {
    if (position == 0 || (position & 3) != 0 || uint64_t(position) + 4 > board.ram.size()) return;
    board.write32(position, value);
}

}  // namespace

int test_vs_rounds(const char* value) {
    if (value == nullptr) return 3;
    char* end = nullptr;
    errno = 0;
    const long rounds = std::strtol(value, &end, 10);
    if (end == value || errno != 0 || rounds <= 0) return 1;
    return int(std::min<long>(rounds, 5));
}

std::vector<uint8_t> host_settings_blob(const tk::Tarsus& board) {
    static const int rounds = test_vs_rounds(std::getenv("QZ3_TEST_VS_ROUNDS"));
    std::vector<uint8_t> blob(blob_size, 0);
    std::memcpy(blob.data(), "QZ3B", 4);
    std::copy_n(board.backup.begin(), std::min<size_t>(board.backup.size(), tk::backup_size),
                blob.begin() + blob_backup_at);
    if (const uint64_t at = settings_byte_at(board.desc, board.desc ? board.desc->rounds_vs : 0); at != 0) {
        if (blob[at] >= 2 && blob[at] <= 5) blob[at] = uint8_t(rounds);
    }
    static_assert(sizeof board.eeprom.contents == 128, "the blob carries the EEPROM's 128 bytes");
    std::memcpy(blob.data() + blob_eeprom_at, board.eeprom.contents, 128);
    blob[blob_versus_at] = uint8_t(random_versus_count());
    return blob;
}

std::vector<uint8_t> host_settings(const Adapter& adapter) {
    std::vector<uint8_t> blob = host_settings_blob(*adapter.board);
    const tk::GameDesc* desc = adapter.board->desc;
    const uint64_t team = settings_byte_at(desc, desc ? desc->team_size : 0);
    const uint64_t rounds = settings_byte_at(desc, desc ? desc->rounds_vs : 0);
    if (adapter.spare >= 0 && team != 0) blob[team] = uint8_t(adapter.spare);
    // Three against three is never played in a single round.
    if (team != 0 && rounds != 0 && blob[team] == 0 && blob[rounds] == 1) blob[rounds] = 3;
    if (adapter.expect_tail) {
        const uint8_t tail[8] = {'Q', 'Z', '3', 'H', 1, adapter.terms_flag, uint8_t(adapter.patches_on ? 1 : 0), 0};
        blob.insert(blob.end(), tail, tail + 8);
    }
    return blob;
}

uint64_t rom_hash(const tk::Tarsus& board) {
    // The hash is taken over the program as it stands without the patches. The board keeps
    // what each patch replaced, so the unpatched program is rebuilt in a copy rather than by
    // taking the patches out of the board, which would also clear the patch table's RAM.
    const bool patched = board.desc != nullptr && (!board.free_play_undo.empty() || !board.patches.empty());
    std::vector<uint8_t> unpatched;
    if (patched) {
        unpatched = board.fixed_rom;
        const uint64_t base = board.desc->code_offset;
        auto byte = [&](uint64_t offset) -> uint8_t* {
            const uint64_t at = (base + offset) ^ 3;
            return at < unpatched.size() ? &unpatched[at] : nullptr;
        };
        for (const tk::PatchedSpan& span : board.free_play_undo)
            for (uint64_t i = 0; i < span.old_bytes.size(); ++i)
                if (uint8_t* b = byte(span.offset + i)) *b = span.old_bytes[i];
        for (auto p = board.patches.rbegin(); p != board.patches.rend(); ++p)
            for (int i = 0; i < 4; ++i)
                if (uint8_t* b = byte(p->offset + uint64_t(i))) *b = uint8_t(p->word >> (24 - 8 * i));
    }
    const std::vector<uint8_t>& fixed = patched ? unpatched : board.fixed_rom;
    uint64_t h = 0;
    auto chain = [&h](uint64_t region_hash) { h = (h * 0x100000001b3ull) ^ region_hash; };
    // The pages of the two large ROMs that the set's files left as zeros are not read.
    auto sparse_hash = [](const void* data, size_t length, const tk::WrittenPages& pages) {
        static_assert(tk::WrittenPages::page == qznet::zero_page_size);
        return qznet::state_hash(data, length, [&pages](size_t page) { return !pages.may_hold_data(page); });
    };
    chain(qznet::state_hash(fixed.data(), fixed.size()));
    chain(sparse_hash(board.banked_rom.data(), board.banked_rom.size(), board.banked_rom_pages));
    chain(sparse_hash(board.vrom.data(), board.vrom.size() * sizeof(uint32_t), board.vrom_pages));
    chain(qznet::state_hash(board.sound_program.data(), board.sound_program.size()));
    chain(qznet::state_hash(board.samples.data(), board.samples.size()));
    return h;
}

void set_versus_count(tk::Tarsus& board, int value) {
    if (board.desc != nullptr) write_ram_word(board, board.desc->versus_count_at, uint32_t(value));
}

void set_game_seed(tk::Tarsus& board, int value) {
    if (board.desc != nullptr) write_ram_word(board, board.desc->seed_at, uint32_t(value));
}

int random_versus_count() {
    std::random_device device("default");
    return int(device() & 15);
}

}  // namespace qz3net
