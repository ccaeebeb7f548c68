// state-diff: where two save states differ, section by section. Each state file has its section
// index beside it, the same name with ".sections" in place of its extension, as the match-state
// test switch writes them (QZ3_TEST_MATCH_STATES, app/testing/test_switches.h). Prints the differing
// sections, their first and last differing byte from the section's start and how many differ;
// exits 0 when the states are equal, 1 when they differ, 2 on an error.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/state_diff.h"
#include "platform/file_read.h"

namespace {

bool read_state(const char* path, std::vector<uint8_t>& bytes, std::vector<tk::NamedSection>& index) {
    std::string error;
    if (!read_whole_file(path, bytes, error)) {
        std::fprintf(stderr, "state-diff: %s\n", error.c_str());
        return false;
    }
    const std::string sections = std::filesystem::path(path).replace_extension(".sections").string();
    std::string text;
    if (!read_whole_file(sections, text, error)) {
        std::fprintf(stderr, "state-diff: %s\n", error.c_str());
        return false;
    }
    if (!tk::parse_state_index(text, index, error)) {
        std::fprintf(stderr, "state-diff: %s: %s\n", sections.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: state-diff STATE_A STATE_B\n", stderr);
        return 2;
    }
    std::vector<uint8_t> a, b;
    std::vector<tk::NamedSection> index_a, index_b;
    if (!read_state(argv[1], a, index_a) || !read_state(argv[2], b, index_b)) return 2;
    const std::vector<tk::StateDifference> differences = tk::state_differences(a, index_a, b, index_b);
    std::fputs(tk::describe_differences(differences).c_str(), stdout);
    return differences.empty() ? 0 : 1;
}
