// The host's kept files: what a background NVRAM save costs the main thread, a screenshot's PNG,
// and settings.ini written and read, also with thousands of pad mappings (which must cost the
// same per line at any count: one a pad is kept).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/files/settings.h"
#include "platform/bg_saver.h"
#include "platform/png_writer.h"
#include "tests/support/files.h"

namespace {

// The main thread's part of a background save: one copy and a short critical section. The
// writer thread is not started, so the disk stays out of the figure.
void BM_bg_saver_put_nvram_images(benchmark::State& state) {
    bg_saver saver([](const std::string&, const uint8_t*, size_t) { return true; });
    const std::vector<uint8_t> backup(131072, 0x5A), eeprom(128, 0xFF);
    for (auto _ : state) {
        saver.put("/data/backup", backup.data(), backup.size());
        saver.put("/data/eeprom", eeprom.data(), eeprom.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (131072 + 128));
}
BENCHMARK(BM_bg_saver_put_nvram_images);

void BM_write_png(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
    for (size_t i = 0; i < pixels.size() / 2; ++i) pixels[i] = uint32_t(i % 496) * 0x010203u;  // half smooth
    qz3test::TempDir dir;
    const std::string path = (dir / "shot.png").string();
    for (auto _ : state) benchmark::DoNotOptimize(write_png(path, pixels.data(), w, h));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_write_png)->Args({496, 384})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_settings_text(benchmark::State& state) {
    Settings s;
    s.pad_mappings.assign(4, "030000005e0400008e02000014010000,Pad,a:b0,b:b1,x:b2,y:b3,platform:Linux");
    ConfigWriter writer;
    for (auto _ : state) benchmark::DoNotOptimize(writer.text(s));
}
BENCHMARK(BM_settings_text);

void BM_settings_read(benchmark::State& state) {
    qz3test::TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    ConfigWriter writer;
    writer.write(Settings(), path);
    for (auto _ : state) {
        Settings s;
        ConfigReader::read(s, path);
        benchmark::DoNotOptimize(s.volume);
    }
}
BENCHMARK(BM_settings_read);

void BM_settings_read_pad_mappings(benchmark::State& state) {
    qz3test::TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    Settings many;
    for (int64_t i = 0; i < state.range(0); ++i)
        many.pad_mappings.push_back("03000000" + std::to_string(10000000 + i % 1000) + "0000000000000000,Pad " +
                                    std::to_string(i) + ",a:b0,b:b1,platform:Linux");
    ConfigWriter writer;
    writer.write(many, path);
    for (auto _ : state) {
        Settings s;
        ConfigReader::read(s, path);
        benchmark::DoNotOptimize(s.pad_mappings.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_settings_read_pad_mappings)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
