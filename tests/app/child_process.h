// Runs a program of the build as a user would: its own environment, its standard output and
// error caught in files (or its error sent to a file of the test's choice), with a time limit.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz3test {

struct ChildResult {
    int code = -1;  // the exit code; -1 when it was killed or did not start
    std::string out;
    std::string err;
};

class Child {
public:
    // `environment` changes this process's environment for the child: a value sets, none
    // removes. The child works in `folder`, where its caught output goes too. `err_file`
    // sends its stderr to that file instead of the caught one.
    Child(const std::vector<std::string>& arguments,
          const std::map<std::string, std::optional<std::string>>& environment, const std::string& folder,
          const std::optional<std::string>& err_file = std::nullopt);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }
    // What the child wrote so far.
    std::string out_so_far() const;
    // Waits at most `seconds` (times the sanitizer's slowdown); a child still running then is
    // killed.
    ChildResult wait(double seconds);

private:
    pid_t pid = -1;
    std::string out_path, err_path;
};

// Starts, waits (at most `seconds`) and returns what the program did.
ChildResult run_child(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::optional<std::string>>& environment, const std::string& folder,
                      double seconds = 30, const std::optional<std::string>& err_file = std::nullopt);

}  // namespace qz3test
