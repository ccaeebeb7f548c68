// A large memory of the board (the banked program ROM, video ROM) that is zero when made without
// a byte of it being written: its pages come from the system as zero pages and cost memory only
// once written. A board of the mini game or a test's board leaves most of these memories as they
// were made, so making one costs what it uses, not 200 MB of page faults.
//
// It is a byte vector without growth: made at its size, moved, compared; `resize` makes a new
// memory and keeps what fits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace tk {

template <typename T>
class LargeMemory {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    LargeMemory() = default;
    explicit LargeMemory(size_t count) : data_(allocate(count)), size_(count) {}
    LargeMemory(const LargeMemory& other) : LargeMemory(other.size_) {
        if (size_ != 0) std::memcpy(data_, other.data_, size_ * sizeof(T));
    }
    LargeMemory(LargeMemory&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    LargeMemory& operator=(LargeMemory other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~LargeMemory() { std::free(data_); }

    // The memory of `bytes` taken over as the host-order (little-endian) words its bytes make,
    // without a copy; a trailing part word is dropped. `bytes` is left empty.
    static LargeMemory from_bytes(LargeMemory<uint8_t>&& bytes) requires(!std::is_same_v<T, uint8_t>) {
        static_assert(std::endian::native == std::endian::little, "the words are read in the host's order");
        LargeMemory words;
        words.size_ = bytes.size() / sizeof(T);
        words.data_ = reinterpret_cast<T*>(bytes.release());
        return words;
    }

    // A new memory of `count` elements holding the first ones of this one.
    void resize(size_t count) {
        LargeMemory made(count);
        if (count != 0 && size_ != 0) std::memcpy(made.data_, data_, std::min(count, size_) * sizeof(T));
        *this = std::move(made);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    bool operator==(const LargeMemory& other) const {
        return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_ * sizeof(T)) == 0);
    }

    // Gives up the memory (to be freed with std::free) and leaves this one empty.
    T* release() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    // calloc takes pages this large straight from the system, already zero, and writes none.
    // Running out of memory for the board's memories ends the program.
    static T* allocate(size_t count) {
        if (count == 0) return nullptr;
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) {
            std::fprintf(stderr, "board: out of memory for a memory of %zu bytes\n", count * sizeof(T));
            std::abort();
        }
        return static_cast<T*>(memory);
    }

    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace tk
