#include "tests/cpu/assembler.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <mutex>

#include "tests/support/files.h"

extern char** environ;

namespace ppctest {
namespace {

// Runs a program with an argument vector (no shell) and waits for it.
bool run_program(const std::vector<std::string>& args, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start " + args[0];
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + " failed";
        return false;
    }
    return true;
}

std::mutex cache_mutex;
std::map<std::string, uint32_t> cache;

}  // namespace

bool assemble(const std::vector<std::string>& lines, std::vector<uint32_t>& words, std::string& error) {
    qz3test::TempDir dir;
    {
        std::ofstream source(dir / "case.s");
        source << "    .text\n";
        for (const std::string& line : lines) source << "    " << line << "\n";
    }
    std::string object = (dir / "case.o").string(), binary = (dir / "case.bin").string();
    if (!run_program({QZ3_PPC_AS, "-a32", "-mbig", "-many", "-mregnames", "--fatal-warnings", "-o", object,
                      (dir / "case.s").string()},
                     error))
        return false;
    if (!run_program({QZ3_PPC_OBJCOPY, "-O", "binary", "-j", ".text", object, binary}, error)) return false;
    return qz3test::load_words(binary, words, error);
}

std::vector<uint32_t> encode_all(const std::vector<std::string>& texts) {
    std::lock_guard<std::mutex> lock(cache_mutex);
    std::vector<std::string> missing;
    for (const std::string& text : texts)
        if (!cache.count(text)) missing.push_back(text);
    if (!missing.empty()) {
        std::vector<uint32_t> words;
        std::string error;
        bool ok = assemble(missing, words, error) && words.size() == missing.size();
        if (ok) {
            for (size_t i = 0; i < missing.size(); ++i) cache[missing[i]] = words[i];
        } else {
            // Find the text at fault, one at a time.
            for (const std::string& text : missing) {
                words.clear();
                if (assemble({text}, words, error) && words.size() == 1)
                    cache[text] = words[0];
                else
                    ADD_FAILURE() << "cannot assemble \"" << text << "\" as one instruction: " << error;
            }
        }
    }
    std::vector<uint32_t> result;
    for (const std::string& text : texts) result.push_back(cache.count(text) ? cache[text] : 0);
    return result;
}

uint32_t encode(const std::string& text) { return encode_all({text})[0]; }

}  // namespace ppctest
