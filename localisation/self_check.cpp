#include "localisation/self_check.h"

#include <algorithm>
#include <set>

#include "localisation/languages.h"
#include "localisation/places.h"

namespace tr {

namespace {

// The sorted places of a text, each in braces and joined: "{mine}{theirs}".
std::string places_text(const std::vector<std::string>& sorted) {
    std::string result;
    for (const std::string& name : sorted) result += "{" + name + "}";
    return result;
}

std::vector<std::string> sorted_places(const char* text) {
    std::vector<std::string> names = places_of(text);
    std::sort(names.begin(), names.end());
    return names;
}

std::string name_of(const checked_tables& tables, std::size_t id) { return tables.names[id] ? tables.names[id] : ""; }

}  // namespace

void check_language(const char* label, const entry* entries, std::size_t count, std::vector<std::string>& messages,
                    const checked_tables& tables) {
    const std::string code = label ? label : "";
    std::vector<unsigned> seen(text_count, 0);
    for (std::size_t i = 0; entries && i < count; ++i) {
        const entry& e = entries[i];
        if (e.id >= text_count) {
            messages.push_back(code + ": an entry for an ID that isn't in en");
            continue;
        }
        const std::string name = name_of(tables, e.id);
        if (seen[e.id]++ > 0) messages.push_back(code + ": " + name + " is translated twice");
        if (!e.str || e.str[0] == '\0') {
            messages.push_back(code + ": " + name + " is empty");
            continue;
        }
        const std::vector<std::string> mine = sorted_places(e.str);
        const std::vector<std::string> english = sorted_places(tables.english[e.id]);
        if (mine != english) {
            messages.push_back(code + ": " + name + " has " + (mine.empty() ? "no places" : places_text(mine)) +
                               ", English " + (english.empty() ? "none" : places_text(english)));
        }
    }
    for (std::size_t id = 0; id < text_count; ++id) {
        if (seen[id] == 0) messages.push_back(code + ": " + name_of(tables, id) + " isn't translated");
    }
}

std::vector<std::string> self_check(const checked_tables& tables) {
    std::vector<std::string> messages;
    std::set<std::string> names;
    for (std::size_t id = 0; id < text_count; ++id) {
        const std::string name = name_of(tables, id);
        if (!names.insert(name).second) messages.push_back("the ID " + name + " is in en twice");
        if (!tables.english[id] || tables.english[id][0] == '\0') messages.push_back(name + ": no English");
    }
    for (int language = 1; language < language_count - 1; ++language) {
        check_language(languages[language].code, tables.translations[language], tables.counts[language], messages,
                       tables);
    }
    return messages;
}

}  // namespace tr
