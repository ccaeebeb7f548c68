// http-probe URL: one GET of the online code's HTTP layer, for tests and reviewers. Prints the
// status, the body's size and the error text; exits 0 when an answer came whole.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: http-probe URL [TIMEOUT_MS]\n");
        return 2;
    }
    int timeout_ms = argc == 3 ? std::atoi(argv[2]) : 8000;
    qznet::http::Result result = qznet::http::request("GET", argv[1], "", timeout_ms, 64u << 20);
    std::printf("status: %d\nbody: %zu bytes\nerror: %s\n", result.status, result.body.size(),
                result.error.empty() ? "none" : result.error.c_str());
    return result.error.empty() ? 0 : 1;
}
