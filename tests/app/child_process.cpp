#include "tests/app/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/sanitizer.h"

extern char** environ;

namespace qz3test {

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int counter = 0;

}  // namespace

Child::Child(const std::vector<std::string>& arguments,
             const std::map<std::string, std::optional<std::string>>& environment, const std::string& folder,
             const std::optional<std::string>& err_file) {
    const std::string stem = folder + "/.child" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    out_path = stem + ".out";
    err_path = err_file.value_or(stem + ".err");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& t : env_texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (pid > 0) wait(0);
}

std::string Child::out_so_far() const { return read_all(out_path); }

ChildResult Child::wait(double seconds) {
    ChildResult result;
    if (pid <= 0) return result;
    // The limit is the program's time in a plain build: a sanitizer's is slower by its factor.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * sanitizer_slowdown);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 || std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
    if (status != -1 && WIFEXITED(status)) result.code = WEXITSTATUS(status);
    result.out = read_all(out_path);
    result.err = read_all(err_path);
    return result;
}

ChildResult run_child(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment, const std::string& folder,
                      double seconds, const std::optional<std::string>& err_file) {
    Child child(arguments, environment, folder, err_file);
    return child.wait(seconds);
}

}  // namespace qz3test
