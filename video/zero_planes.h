// Planes of the rasteriser that the system hands over as zero pages. A plane made at its size
// from nothing is zero without a byte of it written, and each of its pages costs memory only
// once the renderer writes it: the rows of a large picture that the 3D never reaches cost
// nothing, and making the planes is not a pass over a hundred megabytes.
//
// The elements of a plane are left as the allocation made them (zero) rather than constructed:
// a plane grows only from empty (a freed plane), never after holding values.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace video {

template <typename T>
struct ZeroPages {
    using value_type = T;

    ZeroPages() = default;
    template <typename U>
    ZeroPages(const ZeroPages<U>&) {}

    T* allocate(size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) {
            std::fprintf(stderr, "raster: out of memory for a plane of %zu bytes\n", count * sizeof(T));
            std::abort();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) { std::free(memory); }

    // Value-initialised elements are the allocation's zeros; anything else is built as usual.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroPages<U>&) const {
        return true;
    }
};

template <typename T>
using Plane = std::vector<T, ZeroPages<T>>;

}  // namespace video
