// The update check's own small GET of the release list, or the read of a file that stands in
// for it in tests (a plain path or a file:// address).
#pragma once

#include <atomic>
#include <string>

namespace update_check {

struct answer {
    int status = 0;     // the HTTP status; 0 without an answer; 200 for a file that opened
    std::string body;   // as received, at most 1 MiB
    std::string error;  // empty on success
};

// `address` is http://, https:// (matched case-sensitively) or else a file path; `timeout_ms`
// bounds each of resolving, connecting, sending and receiving; setting `cancel` stops the read.
answer fetch(const std::string& address, const std::string& agent, int timeout_ms, std::atomic<bool>& cancel);

// The file at `path`, unchanged, its first 1 MiB.
answer read_file(const std::string& path);

}  // namespace update_check
