// How much slower the tests run under the build's sanitizer, for the limits a test sets in real
// time (a child's run, a match played to its end). ctest's own timeouts grow by the same
// factors (cmake/Qz3Testing.cmake); a test is never skipped for being slow under a sanitizer.
#pragma once

namespace qz3test {

#if defined(__SANITIZE_THREAD__)
// Shadow memory and the history of every access: a frame's save takes about 100 ms.
inline constexpr int sanitizer_slowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int sanitizer_slowdown = 3;
#else
inline constexpr int sanitizer_slowdown = 1;
#endif

}  // namespace qz3test
