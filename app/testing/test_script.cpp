#include "app/testing/test_script.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <cstdlib>
#include <cstring>

#include "app/run/plain_numbers.h"

namespace {

// The items of a comma-separated text, empty ones included (the text with a comma appended,
// split at every comma).
std::vector<std::string> items_of(const char* text) {
    std::vector<std::string> items;
    if (text == nullptr) return items;
    const std::string all = std::string(text) + ",";
    size_t from = 0;
    for (size_t comma = all.find(','); comma != std::string::npos; comma = all.find(',', from)) {
        items.push_back(all.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

uint64_t decimal(const char* text) { return std::strtoull(text, nullptr, 10); }

// A comma that starts another step: an "@" follows it before any further comma or "=".
bool starts_step(const std::string& text, size_t comma) {
    for (size_t i = comma + 1; i < text.size(); ++i) {
        if (text[i] == '@') return true;
        if (text[i] == ',' || text[i] == '=') return false;
    }
    return false;
}

}  // namespace

std::vector<KeyStep> parse_key_steps(const char* text) {
    std::vector<KeyStep> steps;
    for (const std::string& item : items_of(text)) {
        const size_t at = item.find('@');
        if (item.empty() || at == std::string::npos) continue;
        const std::string name = item.substr(0, at);
        KeyStep step;
        step.scancode = static_cast<int32_t>(SDL_GetScancodeFromName(name.c_str()));
        step.frame = decimal(item.c_str() + at + 1);
        steps.push_back(step);
    }
    return steps;
}

std::vector<uint64_t> parse_shot_passes(const char* text) {
    std::vector<uint64_t> passes;
    for (const std::string& item : items_of(text))
        if (!item.empty()) passes.push_back(decimal(item.c_str()));
    return passes;
}

std::vector<std::string> parse_menu_keys(const char* text) {
    std::vector<std::string> keys;
    for (std::string& item : items_of(text))
        if (!item.empty()) keys.push_back(std::move(item));
    return keys;
}

std::vector<StickStep> parse_stick_steps(const char* text) {
    std::vector<StickStep> steps;
    for (const std::string& item : items_of(text)) {
        const size_t at = item.find('@');
        if (item.size() < 2 || at == std::string::npos) continue;
        StickStep step;
        step.kind = item[0];
        step.number = atoi_saturated(item.c_str() + 1);
        step.pass = decimal(item.c_str() + at + 1);
        steps.push_back(step);
    }
    return steps;
}

bool stick_attached_at_start(const char* text) { return text != nullptr && std::strchr(text, 'p') == nullptr; }

int64_t menu_key_due(uint64_t start, uint64_t pass, size_t count) {
    if (pass < start + menu_keys_delay) return -1;
    const uint64_t since = pass - start - menu_keys_delay;
    if (since % menu_keys_every != 0) return -1;
    const uint64_t index = since / menu_keys_every;
    return index < count ? static_cast<int64_t>(index) : -1;
}

int32_t menu_key_scancode(const std::string& name) {
    struct Short {
        const char* name;
        SDL_Scancode scancode;
    };
    static constexpr Short shorts[] = {
        {"esc", SDL_SCANCODE_ESCAPE}, {"up", SDL_SCANCODE_UP},       {"down", SDL_SCANCODE_DOWN},
        {"left", SDL_SCANCODE_LEFT},  {"right", SDL_SCANCODE_RIGHT}, {"enter", SDL_SCANCODE_RETURN},
    };
    for (const Short& s : shorts)
        if (name == s.name) return static_cast<int32_t>(s.scancode);
    return static_cast<int32_t>(SDL_GetScancodeFromName(name.c_str()));
}

bool shot_name_allowed(const std::string& name) {
    return name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

namespace freecam {

std::vector<TestStep> parse_test_script(const char* text) {
    std::vector<TestStep> steps;
    if (text == nullptr) return steps;
    const std::string script = text;
    size_t pos = 0;
    while (pos < script.size()) {
        const size_t at = script.find('@', pos);
        if (at == std::string::npos) break;
        TestStep step;
        step.name = script.substr(pos, at - pos);
        const char* digits = script.c_str() + at + 1;
        char* end = nullptr;
        step.at = std::strtoull(digits, &end, 10);
        size_t after = static_cast<size_t>(end - script.c_str());
        if (after < script.size() && script[after] == '=') {
            const size_t value_from = after + 1;
            size_t value_end = script.size();
            for (size_t comma = script.find(',', value_from); comma != std::string::npos;
                 comma = script.find(',', comma + 1))
                if (starts_step(script, comma)) {
                    value_end = comma;
                    break;
                }
            step.value = script.substr(value_from, value_end - value_from);
            after = value_end;
        }
        steps.push_back(std::move(step));
        pos = after + 1;
    }
    return steps;
}

std::vector<TestStep> read_test_script() { return parse_test_script(std::getenv("QZ3_TEST_FREECAM")); }

}  // namespace freecam
