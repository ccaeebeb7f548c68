// How a handler family describes its execution states to the handler generator (m68k-gen).
// A description is the ordered list of what the state does: code on the record, idle cycles, bus
// accesses, and branches and loops around them. The generator numbers the accesses, writes the
// full handler that runs the list from its start and the partial handler that resumes it right
// after any access, and fills the handler tables. See m68000/README.md.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace m68kgen {

using where = std::source_location;

enum class space { data, program, cpu };

// What an access does besides the bus call itself.
struct access_options {
    // The access_type value; empty: 0x11 for a data read, 0x12 for a program read, 0x1b for a
    // CPU-space read, 0x01 for a write.
    std::string type = {};
    // Code right after the access has passed its odd-address test: where the read's word goes
    // (it is in bus_result), what else the step latches.
    std::string then = {};
    // Code between the out-of-cycles exit and the odd-address test. It also runs first when the
    // partial handler resumes after this access.
    std::string on_resume = {};
    // The call goes through read_word_24 (reads only).
    bool via_read_word_24 = false;
    // The access never ends the slice: the handler goes on whatever the cycles show, so the
    // next stop comes after a later access (TAS's read, which nothing may part from its write).
    bool no_stop = false;
};

// A branch or loop condition: a C++ expression on the record, optionally with code before it
// whose locals the expression may use (decide).
struct test {
    test(const char* condition) : condition(condition) {}
    test(std::string condition) : condition(std::move(condition)) {}
    test(std::string prelude, std::string condition) : prelude(std::move(prelude)), condition(std::move(condition)) {}
    std::string prelude;
    std::string condition;
};
inline test decide(std::string prelude, std::string condition) {
    return test(std::move(prelude), std::move(condition));
}

struct step;
// The steps of a state, in order. A sequence placed in a sequence is spliced in.
struct sequence {
    sequence() = default;
    sequence(std::initializer_list<sequence> parts);
    sequence(step s);
    sequence& operator+=(const sequence& more);
    std::vector<std::shared_ptr<const step>> steps;
};

enum class step_kind { code, idle, access, branch, loop };

struct step {
    step_kind kind;
    where location;
    std::string text;     // code; idle cycles; the access's address; the branch's condition
    test condition = "";  // branch, loop
    // Accesses.
    bool write = false;
    bool byte = false;
    space where_to = space::data;
    std::string data = {};  // writes: the word, or the byte
    access_options options = {};
    sequence then_steps = {};  // branch: taken; loop: the body
    sequence else_steps = {};
};

// Code on the record, as in a member function of m68000_device. Its locals end with it.
sequence code(std::string text, where location = where::current());
// Internal cycles, charged without a test: a count, or an expression.
sequence idle(int cycles, where location = where::current());
sequence idle(std::string cycles, where location = where::current());
// One bus access of 4 cycles at address (an expression assigned to bus_address; empty: the access
// is at bus_address as it stands). A word access at an odd address makes no bus call: after the
// out-of-cycles exit it ends in the address error.
sequence read_word(space from, std::string address, access_options options = {}, where location = where::current());
sequence read_byte(space from, std::string address, access_options options = {}, where location = where::current());
sequence write_word(std::string address, std::string data, access_options options = {},
                    where location = where::current());
sequence write_byte(std::string address, std::string data, access_options options = {},
                    where location = where::current());
sequence if_(test condition, sequence then_steps, sequence else_steps = {}, where location = where::current());
sequence while_(test condition, sequence body, where location = where::current());

struct state_description {
    std::string stem;
    sequence body;
    where location;
};

// One family's descriptions: the states it builds, and code that its states share (static
// functions, constants) placed before its handlers.
class family {
public:
    void state(std::string stem, sequence body, where location = where::current());
    void preamble(std::string text, where location = where::current());

    const std::vector<state_description>& states() const { return states_; }
    const std::vector<std::pair<std::string, where>>& preambles() const { return preambles_; }

private:
    std::vector<state_description> states_;
    std::vector<std::pair<std::string, where>> preambles_;
};

// The families the generator runs, in the order of m68000/families.cmake.
struct family_source {
    const char* name;
    void (*describe)(family&);
};
extern const family_source family_sources[];
extern const unsigned family_source_count;

}  // namespace m68kgen
