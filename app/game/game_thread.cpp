// The game thread: one board frame or one posted job at a time, handed over by the main thread,
// so that a frame runs while the main thread draws the previous picture. One condition variable
// carries both directions (work posted or quit, work done); every change is followed by a
// notify-all and each waiter re-checks its own condition.
#include <SDL3/SDL_timer.h>

#include <cstdio>

#include "app/game/cores.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"

namespace {

double milliseconds_since(uint64_t start_ns) { return double(SDL_GetTicksNS() - start_ns) / 1e6; }

}  // namespace

void Game::post_frame() { job_start(true); }

void Game::post_job(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(game_mutex);
        posted_job = std::move(job);
    }
    job_start(true);
}

void Game::job_start(bool keep) {
    if (!game_thread.joinable()) game_thread = std::thread(&Game::game_thread_body, this);
    {
        std::lock_guard<std::mutex> lock(game_mutex);
        keep_samples = keep;
        go = true;
    }
    game_cv.notify_all();
}

void Game::wait_idle() {
    std::unique_lock<std::mutex> lock(game_mutex);
    // A job may call code that waits for the game thread: it must not wait for itself.
    if (std::this_thread::get_id() == game_thread_id) return;
    game_cv.wait(lock, [this] { return !go; });
}

double Game::run_frame_timed() {
    const uint64_t start = SDL_GetTicksNS();
    board.begin_frame();
    // Code that the game changed after it had run as compiled sends every later instruction to
    // the interpreter: said once, after the first half-frame
    // at whose end the change still stands.
    if (board.cpu.rec == &rec) {
        const int64_t changed_at = rec.take_stale_change();
        if (changed_at >= 0)
            std::fprintf(stderr,
                         "dudodiiler: the program changed at %08X as it ran: the interpreter runs it until that code "
                         "is back or the program is dudodiiled again\n",
                         unsigned(changed_at));
    }
    frame_times.board_ms += milliseconds_since(start);
    return frame_times.board_ms;
}

void Game::game_thread_body() {
    std::unique_lock<std::mutex> lock(game_mutex);
    game_thread_id = std::this_thread::get_id();
    for (;;) {
        game_cv.wait(lock, [this] { return go || quit; });
        if (quit) return;
        std::function<void()> job = std::move(posted_job);
        posted_job = nullptr;
        const bool keep = keep_samples;
        lock.unlock();

        game_label.exchange(job ? "a match's step" : "a frame");
        if (job) {
            job();
        } else {
            run_frame_timed();
            finish_frame(keep, true);
            count_frame_core();
        }
        game_label.exchange("idle");

        lock.lock();
        go = false;
        game_cv.notify_all();
        job = nullptr;
    }
}
