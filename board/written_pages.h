// Which 4 KB pages of a large memory hold data. The ROM set's load marks the pages its files
// wrote; the others still hold the zeros their memory was made with. Knowing that lets the load
// leave them alone when it turns and mirrors a region, and lets a reader of the whole memory
// hash them without touching them: a system may back a page with memory even when it is only
// read, and a small set leaves most of the 128 MB and 64 MB ROMs untouched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tk {

class WrittenPages {
public:
    static constexpr uint64_t page = 4096;

    // A map that knows nothing: every page may hold data.
    WrittenPages() = default;
    // A map of `size` bytes with no page written yet.
    explicit WrittenPages(uint64_t size) : size_(size), pages_((size + page - 1) / page, false) {}

    bool known() const { return !pages_.empty(); }
    uint64_t size() const { return size_; }

    // Bytes from to to - 1 were written (the pages they reach, within the map).
    void mark(uint64_t from, uint64_t to) {
        for (uint64_t p = from / page; p < pages_.size() && p * page < to; ++p) pages_[p] = true;
    }

    // Whether page p (bytes p x 4096 onwards) may hold anything but zeros: a page past the map
    // is not known to be zero.
    bool may_hold_data(uint64_t p) const { return p >= pages_.size() || pages_[p]; }

    // f(from, to) for each run of written pages, in bytes: page-aligned, the last ended at the size.
    template <typename F>
    void each_run(F f) const {
        for (uint64_t p = 0; p < pages_.size();) {
            if (!pages_[p]) {
                ++p;
                continue;
            }
            const uint64_t first = p;
            while (p < pages_.size() && pages_[p]) ++p;
            f(first * page, std::min(p * page, size_));
        }
    }

    // The map of a memory twice this size whose second half is a copy of the first (the size a
    // whole number of pages).
    WrittenPages twice() const {
        WrittenPages both;
        both.size_ = 2 * size_;
        both.pages_ = pages_;
        both.pages_.insert(both.pages_.end(), pages_.begin(), pages_.end());
        return both;
    }

private:
    uint64_t size_ = 0;
    std::vector<bool> pages_;
};

}  // namespace tk
