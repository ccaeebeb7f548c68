#include "platform/processes.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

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

}  // namespace

std::string own_program_path() { return link_target("/proc/self/exe"); }

std::string program_of_process(long pid) {
    if (pid <= 0) return "";
    return link_target("/proc/" + std::to_string(pid) + "/exe");
}

bool process_exists(long pid) { return pid > 0 && kill(pid_t(pid), 0) == 0; }

long own_process_id() { return long(getpid()); }

bool start_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // Descriptors that were opened without close-on-exec stay behind as well.
    bool ok = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t child = 0;
    ok = ok && posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}
