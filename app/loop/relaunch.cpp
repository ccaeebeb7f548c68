#include "app/loop/relaunch.h"

#include "platform/processes.h"

namespace {

bool names_a_version(const std::string& value) { return value == "qz3" || value == "tm" || value == "qz3tm"; }

}  // namespace

std::vector<std::string> without_game_option(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.rfind("--game=", 0) == 0 && names_a_version(a.substr(7))) continue;
        if (a == "--game" && i + 1 < arguments.size() && names_a_version(arguments[i + 1])) {
            ++i;
            continue;
        }
        kept.push_back(a);
    }
    return kept;
}

bool relaunch_self(int argc, char** argv) {
    const std::string program = own_program_path();
    if (program.empty()) return false;
    std::vector<std::string> arguments(argv, argv + argc);
    // The program's name stays first even if it reads like an option.
    if (arguments.empty()) arguments.push_back(program);
    std::vector<std::string> rest = without_game_option({arguments.begin() + 1, arguments.end()});
    rest.insert(rest.begin(), arguments.front());
    return start_program(program, rest);
}
