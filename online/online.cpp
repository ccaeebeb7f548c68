#include "online/online.h"

#include "net/http_socket.h"

Online::Online(tk::Tarsus& board_in)
    : adapter(board_in),
      board(&board_in),
      players_count(std::make_shared<std::atomic<int32_t>>(-1)),
      players_job(std::make_shared<std::atomic<bool>>(false)),
      frame_ring(frame_ring_size) {
    // The adapter asks how many of the peer's inputs are final, to settle each frame's sound.
    adapter.pending_inputs = [this]() -> int32_t {
        if (mode != 3 || !session || session->phase != 1) return -1;
        return static_cast<int32_t>(session->remote_inputs.size());
    };
}

bool Online::connect_progress() const {
    if (mode == 1 || mode == 2) return session && session->started;
    if (mode == 4) return !watch_caught_up;
    return false;
}
