// Fill jobs on their own threads, the kept list and the kept-fills file.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "extras/fill_result.h"
#include "extras/fill_solver.h"
#include "extras/select_fill.h"
#include "platform/file_read.h"
#include "platform/safe_save.h"

namespace wide_select {

std::vector<KeptFill> kept;
std::string kept_path;

namespace {

constexpr uint32_t magic = 0x51334B31;
constexpr uint32_t version = 4;
constexpr uint32_t most_columns = 4096;
constexpr uint32_t rows = uint32_t(picture_height);

// Detached writers may still run while the program's statics are destroyed, so the mutex and
// the counters they use are made once and never destroyed.
std::mutex& writer_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::atomic<uint64_t>& newest_generation() {
    static std::atomic<uint64_t>* g = new std::atomic<uint64_t>(0);
    return *g;
}
std::atomic<int>& writers_running() {
    static std::atomic<int>* n = new std::atomic<int>(0);
    return *n;
}

struct Bytes {
    std::vector<uint8_t> out;
    template <class T>
    void put(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));  // little-endian hosts only, as the file is
        out.insert(out.end(), b, b + sizeof(T));
    }
    template <class T>
    void put_vector(const std::vector<T>& v) {
        put(uint32_t(v.size()));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(v.data());
        out.insert(out.end(), p, p + v.size() * sizeof(T));
    }
};

// Reads through a function that fills a buffer; any short read sets the fault.
struct Reader {
    std::function<bool(void*, size_t)> take;
    bool fault = false;
    template <class T>
    T get() {
        T v{};
        if (!fault && !take(&v, sizeof(T))) fault = true;
        return v;
    }
    // A vector whose stored length must be one of `a` or `b`; the length is checked before
    // anything is allocated.
    template <class T>
    bool get_vector(std::vector<T>& v, size_t a, size_t b) {
        const uint32_t n = get<uint32_t>();
        if (fault || (n != a && n != b)) return fault = true, false;
        v.resize(n);
        if (n > 0 && !take(v.data(), size_t(n) * sizeof(T))) return fault = true, false;
        return true;
    }
};

bool read_fill(Reader& in, KeptFill& fill) {
    auto result = std::make_shared<FillResult>();
    fill.key = in.get<uint32_t>();
    result->columns = in.get<uint32_t>();
    result->vignette = in.get<uint32_t>() != 0;
    result->has_background = in.get<uint32_t>() != 0;
    result->ramp = in.get<float>();
    result->mean_light = in.get<double>();
    if (in.fault) return false;
    if (result->columns < 1 || result->columns > most_columns || !std::isfinite(result->ramp) || !(result->ramp > 0)) {
        in.fault = true;
        return false;
    }
    const size_t cells = size_t(result->columns + overlap) * rows;
    for (FillSide& side : result->side) {
        if (!in.get_vector(side.pixels, cells * 3, cells * 3) || !in.get_vector(side.mask, cells, cells) ||
            !in.get_vector(side.edge_width, rows, rows) || !in.get_vector(side.edge_colour, rows * 3, rows * 3) ||
            !in.get_vector(side.edge_base, 0, rows * 3) ||
            !in.get_vector(side.edge_slope, side.edge_base.size(), side.edge_base.size()))
            return false;
    }
    if (!in.get_vector(result->masked_rows, rows, rows)) return false;
    result->quick = false;
    fill.result = std::move(result);
    return true;
}

// The header and the fills; false after a fault, with `fills` then empty.
bool read_kept(Reader& in, std::vector<KeptFill>& fills) {
    fills.clear();
    const uint32_t m = in.get<uint32_t>(), v = in.get<uint32_t>();
    const uint32_t w = in.get<uint32_t>(), h = in.get<uint32_t>(), o = in.get<uint32_t>();
    const uint32_t count = in.get<uint32_t>();
    if (in.fault) return false;
    if (m != magic || v != version || w != uint32_t(picture_width) || h != rows || o != uint32_t(overlap) || count == 0)
        return true;
    std::vector<KeptFill> read;
    for (uint32_t i = 0; i < count && i < most_kept; ++i) {
        KeptFill fill;
        if (!read_fill(in, fill)) return false;
        if (fill.result->has_background) read.push_back(std::move(fill));
    }
    fills = std::move(read);
    return true;
}

void write_file(std::vector<KeptFill> snapshot, std::string path, uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(writer_mutex());
        // A newer snapshot is on its way; it writes the file.
        if (generation == newest_generation().load()) {
            const std::vector<uint8_t> bytes = kept_file_bytes(snapshot);
            SafeSave(path, bytes.data(), bytes.size());
        }
    }
    writers_running().fetch_sub(1);
}

}  // namespace

std::vector<uint8_t> kept_file_bytes(const std::vector<KeptFill>& fills) {
    Bytes b;
    for (uint32_t v : {magic, version, uint32_t(picture_width), rows, uint32_t(overlap), uint32_t(fills.size())})
        b.put(v);
    for (const KeptFill& fill : fills) {
        const FillResult& r = *fill.result;
        b.put(fill.key);
        b.put(r.columns);
        b.put(uint32_t(r.vignette));
        b.put(uint32_t(r.has_background));
        b.put(r.ramp);
        b.put(r.mean_light);
        for (const FillSide& side : r.side) {
            b.put_vector(side.pixels);
            b.put_vector(side.mask);
            b.put_vector(side.edge_width);
            b.put_vector(side.edge_colour);
            b.put_vector(side.edge_base);
            b.put_vector(side.edge_slope);
        }
        b.put_vector(r.masked_rows);
    }
    return std::move(b.out);
}

bool read_kept_bytes(const uint8_t* data, size_t length, std::vector<KeptFill>& fills) {
    size_t at = 0;
    Reader in{[&](void* to, size_t n) {
        if (length - at < n) return false;
        std::memcpy(to, data + at, n);
        at += n;
        return true;
    }};
    return read_kept(in, fills);
}

void load_kept(const std::string& path) {
    kept_path = path;
    kept.clear();
    const int fd = open_regular_file(path);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return;
    }
    Reader in{[f](void* to, size_t n) { return std::fread(to, 1, n, f) == n; }};
    std::vector<KeptFill> fills;
    const bool ok = read_kept(in, fills);
    std::fclose(f);
    if (ok) kept = std::move(fills);
    if (logging())
        std::fprintf(stderr, "(wide select) %zu kept fills read from %s%s\n", kept.size(), path.c_str(),
                     ok ? "" : " (not this version's: ignored)");
}

void save_kept() {
    if (kept_path.empty()) return;
    const uint64_t generation = newest_generation().fetch_add(1) + 1;
    writers_running().fetch_add(1);
    std::thread(write_file, kept, kept_path, generation).detach();
}

void add_kept(uint32_t screen, std::shared_ptr<const FillResult> result) {
    kept.insert(kept.begin(), KeptFill{screen, std::move(result)});
    if (kept.size() > most_kept) kept.pop_back();
    save_kept();
}

bool wait_for_writers(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (writers_running().load() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void start_fill_thread(std::shared_ptr<FillJob> job, const Picture& select, const Picture& composite, int screen,
                       int columns, bool quick) {
    std::thread([job = std::move(job), select, composite, screen, columns, quick] {
        job->result = solve(select, composite, screen, columns, quick);
        job->done.store(true, std::memory_order_release);
    }).detach();
}

}  // namespace wide_select
