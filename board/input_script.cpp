// Input scripts: the parser, the random players and one frame's step.
#include "board/input_script.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#include "platform/file_read.h"

namespace tk {
namespace {

struct InputName {
    const char* name;
    int index;  // into the 24 input bytes: 2 x input + player
};

constexpr InputName input_names[] = {
    {"p1.coin", 0},   {"p2.coin", 1},   {"p1.start", 2},   {"p2.start", 3},   {"test", 4},     {"service", 6},
    {"p1.up", 8},     {"p2.up", 9},     {"p1.down", 10},   {"p2.down", 11},   {"p1.left", 12}, {"p2.left", 13},
    {"p1.right", 14}, {"p2.right", 15}, {"p1.punch", 16},  {"p2.punch", 17},  {"p1.kick", 18}, {"p2.kick", 19},
    {"p1.guard", 20}, {"p2.guard", 21}, {"p1.escape", 22}, {"p2.escape", 23},
};

// The random player's eight inputs start at "up" (input 4) and follow in the board's order.
constexpr int random_first_input = 4;
constexpr int random_inputs = 8;

constexpr const char* command_names[] = {"press", "hold", "release", "random", "mark", "shot", "quit"};

constexpr uint32_t default_press_frames = 6;
constexpr size_t most_reserved_commands = 65536;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

unsigned digit_of(char c) {
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                  : 99;
}

// The leading digits of `text` in `base`, saturating at the largest u64; the rest is ignored.
uint64_t leading_number(std::string_view text, unsigned base) {
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit = digit_of(c);
        if (digit >= base) break;
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) return std::numeric_limits<uint64_t>::max();
        value = value * base + digit;
    }
    return value;
}

// A value token: -1 unless it starts with a digit; then decimal, hexadecimal after "0x", octal
// after a leading 0, clamped to the largest i32.
int32_t value_of(std::string_view token) {
    if (token.empty() || digit_of(token[0]) > 9) return -1;
    uint64_t value;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') && digit_of(token[2]) < 16)
        value = leading_number(token.substr(2), 16);
    else if (token[0] == '0')
        value = leading_number(token, 8);
    else
        value = leading_number(token, 10);
    return int32_t(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

// One step of the 64-bit linear congruential generator (Knuth's MMIX constants); the number is
// the new state's top 31 bits.
uint32_t draw(uint64_t& state) {
    state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    return uint32_t(state >> 33);
}

void set_byte(uint8_t (&inputs)[24], std::string_view name, uint8_t value) {
    if (uint8_t* byte = InputScript::input_byte(inputs, name)) *byte = value;
}

void write_random(uint8_t (&inputs)[24], int player, const RandomPlayer& random) {
    for (int i = 0; i < random_inputs; ++i) inputs[2 * (random_first_input + i) + player] = random.inputs[i];
}

}  // namespace

uint8_t* InputScript::input_byte(uint8_t (&inputs)[24], std::string_view name) {
    for (const InputName& n : input_names)
        if (name == n.name) return &inputs[n.index];
    return nullptr;
}

bool InputScript::read(const std::string& path, std::string& error) {
    std::string text;
    if (!read_whole_file(path, text, error, largest_script)) return false;
    return parse(text, path, error);
}

bool InputScript::parse(std::string_view text, const std::string& path, std::string& error) {
    commands.clear();
    next = 0;
    holds.clear();
    random[0] = random[1] = RandomPlayer{};
    hold_index.clear();
    press_ends.clear();
    // At most a command a line: one allocation instead of a copy of every command at each growth,
    // up to a bound, since blank lines and comments take no command.
    commands.reserve(std::min(size_t(std::count(text.begin(), text.end(), '\n')) + 1, most_reserved_commands));
    constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    uint64_t previous = 0;
    uint64_t line_number = 0;
    while (!text.empty()) {
        size_t line_end = text.find('\n');
        std::string_view line = text.substr(0, line_end);
        text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
        ++line_number;
        line = line.substr(0, line.find('#'));

        std::string_view tokens[4];
        int count = 0;
        for (size_t at = 0; count < 4;) {
            while (at < line.size() && is_space(line[at])) ++at;
            if (at == line.size()) break;
            size_t start = at;
            while (at < line.size() && !is_space(line[at])) ++at;
            tokens[count++] = line.substr(start, at - start);
        }
        if (count < 2) continue;

        auto fail = [&](std::string_view what) {
            error = path + ":" + std::to_string(line_number) + ": " + std::string(what);
            return false;
        };
        if (std::find(std::begin(command_names), std::end(command_names), tokens[1]) == std::end(command_names))
            return fail("unknown command " + std::string(tokens[1]));
        // A frame the counter can never reach (the largest u64 included: it is also what a
        // number too long for 64 bits saturates to) is refused rather than silently never run.
        uint64_t frame;
        if (tokens[0][0] == '+') {
            const uint64_t after = leading_number(tokens[0].substr(1), 10);
            if (after >= never - previous) return fail("frame too large");
            frame = previous + after;
        } else {
            frame = leading_number(tokens[0], 10);
            if (frame == never) return fail("frame too large");
        }
        if (frame < previous) return fail("frame goes backwards");

        ScriptCommand command;
        command.frame = frame;
        command.command = tokens[1];
        command.argument = tokens[2];
        command.value = value_of(tokens[3]);
        previous = command.frame;
        commands.push_back(std::move(command));
    }
    return true;
}

void InputScript::drop_hold(size_t index, uint8_t (&inputs)[24]) {
    set_byte(inputs, holds[index].name, 0);
    hold_index.erase(holds[index].name);
    if (index + 1 != holds.size()) {
        holds[index] = std::move(holds.back());
        hold_index[holds[index].name] = index;
    }
    holds.pop_back();
}

ScriptActions InputScript::frame(uint8_t (&inputs)[24], uint64_t frame) {
    ScriptActions actions;
    const auto later_first = std::greater<>();

    while (!press_ends.empty() && press_ends.front().first <= frame) {
        const auto [until, command] = press_ends.front();
        std::pop_heap(press_ends.begin(), press_ends.end(), later_first);
        press_ends.pop_back();
        auto held = hold_index.find(commands[command].argument);
        if (held != hold_index.end() && holds[held->second].until == until) drop_hold(held->second, inputs);
    }

    for (int player = 0; player < 2; ++player) {
        RandomPlayer& r = random[player];
        if (!r.on) continue;
        if (frame >= r.next_change) {
            uint32_t n[6];
            for (uint32_t& number : n) number = draw(r.state);
            r.next_change = frame + 3 + n[0] % 18;
            // Directions 0-7 go round from up through right, down and left; 8-11 are none.
            static constexpr uint8_t directions[12][4] = {
                {1, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 0}, {0, 1, 1, 0},
                {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
            };
            std::memcpy(r.inputs, directions[n[1] % 12], 4);
            r.inputs[4] = n[2] % 100 < 35;  // punch
            r.inputs[5] = n[3] % 100 < 35;  // kick
            r.inputs[6] = n[4] % 100 < 25;  // guard
            r.inputs[7] = n[5] % 100 < 8;   // escape
        }
        write_random(inputs, player, r);
    }

    for (; next < commands.size() && commands[next].frame <= frame; ++next) {
        const ScriptCommand& c = commands[next];
        if (c.command == "press" || c.command == "hold") {
            uint64_t until = c.command == "hold" ? held_until_released
                                                 : frame + (c.value > 0 ? uint64_t(c.value) : default_press_frames);
            auto [held, added] = hold_index.try_emplace(c.argument, holds.size());
            if (added)
                holds.push_back({c.argument, until});
            else
                holds[held->second].until = until;
            if (until != held_until_released) {
                press_ends.emplace_back(until, size_t(next));
                std::push_heap(press_ends.begin(), press_ends.end(), later_first);
            }
        } else if (c.command == "release") {
            auto held = hold_index.find(c.argument);
            if (held != hold_index.end()) drop_hold(held->second, inputs);
            set_byte(inputs, c.argument, 0);
        } else if (c.command == "random") {
            RandomPlayer& r = random[c.argument == "p2" ? 1 : 0];
            r.on = c.value >= 0;
            r.state = uint64_t(int64_t(c.value)) * 0x9E3779B1ull + 1;
            r.next_change = 0;
            if (!r.on) {
                std::memset(r.inputs, 0, sizeof r.inputs);
                write_random(inputs, c.argument == "p2" ? 1 : 0, r);
            }
        } else if (c.command == "mark") {
            actions.marks.push_back(c.argument);
        } else if (c.command == "shot") {
            actions.shots.push_back(c.argument.empty() ? "shot" : c.argument);
        } else if (c.command == "quit") {
            actions.quit = true;
        }
    }

    // Only these names have bytes; any other hold changes nothing.
    for (const InputName& n : input_names)
        if (hold_index.count(n.name)) inputs[n.index] = 1;
    return actions;
}

}  // namespace tk
