// Runs a piece of a test in a forked child: with its files held to a size (a full disk, since
// tests run as root and permissions stop nothing), or to be killed at a moment of the parent's
// choosing.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qz3test {

// The body's result (true 0, false 1) as the child's exit code; -1 when the child did not exit.
// No file of the child may grow past `limit` bytes: a write beyond it fails as on a full disk.
inline int run_with_file_limit(rlim_t limit, const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of killing
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace qz3test
