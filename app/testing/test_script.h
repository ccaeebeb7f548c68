// The test automation's scripts: the lists that its environment variables give, read once, and
// the small rules that say when a step of them is due. Everything here is a plain function of
// a text or a number, so tests read the lists without a window.
//
//   QZ3_KEYS          key name @ frame, ...      keys pressed at published frames
//   QZ3_SHOT_AT       pass, ...                  window shots at passes
//   QZ3_MENU_KEYS     key name, ... (or `shot`)  one key every 6 passes from the start pass + 30
//   QZ3_TEST_VJOY     kind number @ pass, ...    the test stick's steps, each held for 8 passes
//   QZ3_TEST_FREECAM  name @ clock [= value], ...  the free camera's script
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A key pressed when the published-frame count reaches `frame`.
struct KeyStep {
    int32_t scancode = 0;  // 0 for a name SDL does not know
    uint64_t frame = 0;
    bool operator==(const KeyStep&) const = default;
};

// A step of the test stick: pressed on `pass`, released on `pass` + 8.
struct StickStep {
    char kind = 0;  // + - b h p q; anything else does nothing
    int32_t number = 0;
    uint64_t pass = 0;
    bool operator==(const StickStep&) const = default;
};

inline constexpr uint64_t stick_hold_passes = 8;
inline constexpr uint64_t menu_keys_delay = 30;  // passes from the start pass to the first key
inline constexpr uint64_t menu_keys_every = 6;
inline constexpr uint64_t after_key_shot_frames = 3;

std::vector<KeyStep> parse_key_steps(const char* text);
std::vector<uint64_t> parse_shot_passes(const char* text);
std::vector<std::string> parse_menu_keys(const char* text);
std::vector<StickStep> parse_stick_steps(const char* text);

// Whether the stick is attached at start-up: the variable is set and holds no `p` step's letter.
bool stick_attached_at_start(const char* text);

// The menu key that acts on `pass` for the start pass `start`: its index in the list, or -1.
int64_t menu_key_due(uint64_t start, uint64_t pass, size_t count);

// The scancode a menu key's name presses: the six short names, else SDL's name of the key.
int32_t menu_key_scancode(const std::string& name);

// A shot's name may not leave the shots' folder: none holding "/" or "..".
bool shot_name_allowed(const std::string& name);

namespace freecam {

// One step of the free camera's script, done once its clock has come.
struct TestStep {
    std::string name;
    std::string value;  // may hold commas (a `move` step's three numbers)
    uint64_t at = 0;
    bool done = false;
    bool operator==(const TestStep&) const = default;
};

std::vector<TestStep> parse_test_script(const char* text);
// QZ3_TEST_FREECAM's steps; none when it is unset.
std::vector<TestStep> read_test_script();

}  // namespace freecam
