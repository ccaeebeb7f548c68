// libFuzzer target: load_state on states made from a real one. The memories stay those of a
// state of the mini game (they are copied, never interpreted); the input is the tail sections,
// and with the first byte's low bit set its next 24 bytes replace the header. A refused state
// must leave the board as it was; after an accepted one the board must run a frame, and the
// original state then goes back in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

std::unique_ptr<tk::Tarsus> board;
std::vector<uint8_t> base;   // a state of the mini game after some frames
std::vector<uint8_t> state;  // base's memories with the input's header and tail

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    board = std::make_unique<tk::Tarsus>();
    std::string error;
    if (!qz3test::load_mini_game(*board, error)) std::abort();
    board->rtc_time = 0;
    for (int i = 0; i < 20; ++i) board->run_frame();
    board->save_state(base);
    state = base;
    if (const char* seeds = std::getenv("QZ3_FUZZ_SEEDS")) {
        const uint64_t fixed = board->state_size();
        std::vector<uint8_t> tail = {0};
        tail.insert(tail.end(), base.begin() + fixed, base.end());
        write_seed(seeds, "tail", tail);
        std::vector<uint8_t> header = {1};
        header.insert(header.end(), base.begin(), base.begin() + 24);
        header.insert(header.end(), base.begin() + fixed, base.end());
        write_seed(seeds, "header-and-tail", header);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint64_t fixed = board->state_size();
    const bool header = data[0] & 1;
    ++data, --size;
    if (header) {
        if (size < 24) return 0;
        std::memcpy(state.data(), data, 24);
        data += 24, size -= 24;
    }
    state.resize(fixed);
    state.insert(state.end(), data, data + size);

    // What a refused load could have changed: the tail's fields and the upload list (the
    // memories are copied only after the whole tail has been checked).
    auto tail_of = [] {
        std::vector<uint8_t> bytes;
        tk::StateWriter writer{bytes};
        board->write_state_rest(writer);
        bytes.push_back(uint8_t(board->uploads.size()));
        bytes.push_back(uint8_t(board->upload_count));
        return bytes;
    };
    const std::vector<uint8_t> before = tail_of();
    if (board->load_state(state.data(), state.size())) {
        board->run_frame();
        if (!board->load_state(base.data(), base.size())) std::abort();
    } else if (tail_of() != before) {
        std::abort();
    }
    std::memcpy(state.data(), base.data(), 24);
    return 0;
}
