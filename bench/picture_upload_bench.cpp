// The copy of a picture into a streaming texture (lock, rows at the texture's pitch, unlock) on
// SDL's software renderer over a surface, for the 1008 x 512 wide picture and the 2730 x 1536
// picture of 4x at 16:9.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "display/picture_targets.h"

namespace {

void upload(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Surface* surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    SDL_Texture* texture = renderer ? make_picture_texture(renderer, w, h) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<uint32_t> picture(size_t(w) * h);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    for (auto _ : state) {
        upload_picture(texture, picture.data(), w, h);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()) * 4);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}
BENCHMARK(upload)->Args({1008, 512})->Args({2730, 1536})->Unit(benchmark::kMicrosecond);

}  // namespace
