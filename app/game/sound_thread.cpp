// The sound thread runs the sound board so that its cost does not add to the board's frame. It
// never holds sound_mutex while the sound board runs: `sound_busy` marks that time, and every
// other user of the sound board waits for it to clear while holding the mutex.
//
// Unbound (playing alone, menus) it runs exactly one sound frame per finished board frame, which
// finish_frame hands over and collects; `sound_busy` doubles as the hand-off flag. Bound (an
// online match, watching one) frames arrive at an irregular rate, so it keeps the stream topped
// up on its own clock, runs whatever command bytes finished frames appended, and runs the packets
// of frames that were not shown silently.
#include <SDL3/SDL_audio.h>

#include <chrono>

#include "app/game/game.h"

namespace {

constexpr auto bound_poll = std::chrono::nanoseconds(4000000);
constexpr int packets_a_turn = 16;
constexpr int top_ups_a_turn = 4;

void feed(snd::SoundBoard& sound, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) sound.midi_in(b);
}

}  // namespace

void Game::sound_start() { sound_thread = std::thread(&Game::sound_thread_body, this); }

void Game::sound_thread_body() {
    std::unique_lock<std::mutex> lock(sound_mutex);
    std::vector<int16_t> samples;  // bound mode's, reused
    std::vector<uint8_t> bytes;    // bound mode's, swapped with pending_commands
    bool pushed = false;           // the last top-up put samples into the stream
    for (;;) {
        if (!bound_stream) {
            sound_cv.wait(lock, [this] { return sound_busy || sound_quit || bound_stream; });
            if (sound_quit) return;
            // A frame handed over just before a stream was bound still runs, or finish_frame
            // would wait for it for ever.
            if (sound_busy) {
                lock.unlock();
                feed(sound, pending_commands);
                produced_samples.clear();
                sound.run(sound_frame_seconds, produced_samples);
                if (!sound_keep) produced_samples.clear();
                lock.lock();
                sound_busy = false;
                sound_cv.notify_all();
            }
            pushed = false;
            continue;
        }

        if (sound_packets.empty()) sound_cv.wait_until(lock, std::chrono::steady_clock::now() + bound_poll);
        if (sound_quit) return;

        for (int n = 0; n < packets_a_turn && bound_stream && !sound_packets.empty(); ++n) {
            std::vector<uint8_t> packet = std::move(sound_packets.front());
            sound_packets.pop_front();
            sound_busy = true;
            lock.unlock();
            feed(sound, packet);
            samples.clear();
            sound.run(sound_frame_seconds, samples);
            lock.lock();
            sound_busy = false;
            sound_cv.notify_all();
        }
        if (!sound_packets.empty()) continue;
        if (sound_hold) continue;
        if (!bound_stream) continue;
        if (pushed && SDL_GetAudioStreamQueued(bound_stream) == 0) ++ran_dry;

        pushed = false;
        for (int n = 0; n < top_ups_a_turn && bound_stream && SDL_GetAudioStreamQueued(bound_stream) < stream_target;
             ++n) {
            bytes.clear();
            bytes.swap(pending_commands);
            SDL_AudioStream* stream = bound_stream;  // bind waits for sound_busy to clear
            sound_busy = true;
            lock.unlock();
            feed(sound, bytes);
            samples.clear();
            sound.run(sound_frame_seconds, samples);
            SDL_PutAudioStreamData(stream, samples.data(), int(samples.size() * sizeof(int16_t)));
            lock.lock();
            sound_busy = false;
            sound_cv.notify_all();
            pushed = true;
        }
    }
}

void Game::bind_sound_stream(SDL_AudioStream* stream, int target_bytes) {
    {
        std::lock_guard<std::mutex> lock(sound_mutex);
        if (stream == bound_stream) return;
    }
    if (game_thread.joinable()) wait_idle();
    if (!sound_thread.joinable()) sound_start();
    {
        std::unique_lock<std::mutex> lock(sound_mutex);
        sound_cv.wait(lock, [this] { return !sound_busy; });
        if (stream && !produced_samples.empty()) {
            SDL_PutAudioStreamData(stream, produced_samples.data(), int(produced_samples.size() * sizeof(int16_t)));
            produced_samples.clear();
        }
        pending_commands.clear();
        sound_packets.clear();
        bound_stream = stream;
        stream_target = target_bytes;
    }
    sound_cv.notify_all();
}

void Game::queue_sound(const std::vector<uint8_t>& packet) {
    {
        std::lock_guard<std::mutex> lock(sound_mutex);
        if (!bound_stream) return;
        sound_packets.push_back(packet);
    }
    sound_cv.notify_all();
}

size_t Game::sound_queue_length() {
    std::lock_guard<std::mutex> lock(sound_mutex);
    return sound_packets.size();
}

void Game::set_sound_hold(bool hold) {
    {
        std::lock_guard<std::mutex> lock(sound_mutex);
        sound_hold = hold;
    }
    sound_cv.notify_all();
}

void Game::wait_sound_idle() {
    std::unique_lock<std::mutex> lock(sound_mutex);
    sound_cv.wait(lock, [this] { return !sound_busy; });
}

void Game::reset_sound_and_pictures() {
    if (game_thread.joinable()) wait_idle();
    {
        std::unique_lock<std::mutex> lock(sound_mutex);
        sound_cv.wait(lock, [this] { return !sound_busy; });
        produced_samples.clear();
        pending_commands.clear();
        sound_packets.clear();
        sound.reset();
    }
    scene_builder.fixed_models.clear();
    scene_builder.watched_models.clear();
    scenes[0] = video::Scene{};
    scenes[1] = video::Scene{};
    scene_paired = false;
    frames_finished = 0;
}
