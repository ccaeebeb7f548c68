#include "platform/processes.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace {

std::string link_target(const std::string& link) {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    // A target that fills the buffer may have been cut.
    if (length <= 0 || size_t(length) >= buffer.size()) return "";
    buffer.resize(size_t(length));
    return buffer;
}

std::string error_text(int number) { return std::error_code(number, std::generic_category()).message(); }

// posix_spawn with only the standard three descriptors passed on; `input`, when not -1, becomes
// the program's standard input. `search` looks the program up on PATH. Returns 0 or the error's
// number.
int spawn(const std::string& program, const std::vector<std::string>& arguments, int input, bool search, pid_t& child) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int failure = posix_spawn_file_actions_init(&actions);
    if (failure != 0) return failure;
    if (input >= 0) failure = posix_spawn_file_actions_adddup2(&actions, input, 0);
    // Descriptors that were opened without close-on-exec stay behind as well.
    if (failure == 0) failure = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (failure == 0)
        failure = search ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                         : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failure;
}

}  // namespace

std::string own_program_path() { return link_target("/proc/self/exe"); }

std::string program_of_process(long pid) {
    if (pid <= 0) return "";
    return link_target("/proc/" + std::to_string(pid) + "/exe");
}

bool process_exists(long pid) { return pid > 0 && kill(pid_t(pid), 0) == 0; }

long own_process_id() { return long(getpid()); }

bool start_program(const std::string& program, const std::vector<std::string>& arguments) {
    pid_t child = 0;
    return spawn(program, arguments, -1, false, child) == 0;
}

bool start_program_with_input(const std::string& program, const std::vector<std::string>& arguments, InputPipe& pipe,
                              std::string& error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = error_text(errno);
        return false;
    }
    pid_t child = 0;
    const int failure = spawn(program, arguments, ends[0], program.find('/') == std::string::npos, child);
    close(ends[0]);
    if (failure != 0) {
        close(ends[1]);
        error = error_text(failure);
        return false;
    }
    pipe.fd = ends[1];
    pipe.pid = long(child);
    return true;
}

bool write_to_program(InputPipe& pipe, const void* data, size_t size, std::string& error) {
    if (pipe.fd < 0) {
        error = error_text(EBADF);
        return false;
    }
    // SIGPIPE is held back on this thread while it writes, so that a reader gone makes the write
    // fail with EPIPE instead of ending the process; the signal that this left pending is taken
    // before the mask is put back, unless one was pending before.
    sigset_t pipe_signal, old_mask, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigemptyset(&pending);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    const char* at = static_cast<const char*>(data);
    size_t left = size;
    int failure = 0;
    while (left > 0) {
        const ssize_t n = ::write(pipe.fd, at, left);
        if (n > 0) {
            at += n;
            left -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failure = n < 0 ? errno : EIO;
            break;
        }
    }
    if (failure == EPIPE && !was_pending) {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (failure != 0) error = error_text(failure);
    return failure == 0;
}

int finish_program(InputPipe& pipe) {
    if (pipe.fd >= 0) close(pipe.fd);
    pipe.fd = -1;
    if (pipe.pid <= 0) return -1;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_t(pipe.pid), &status, 0);
    } while (done < 0 && errno == EINTR);
    pipe.pid = -1;
    if (done < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
