#include "localisation/lookup.h"

#include <atomic>
#include <cstring>

#include "localisation/lookup_tables.h"
#include "localisation/pseudo.h"

namespace tr {

namespace {

constexpr int pseudo_language = 13;

// Several threads render texts (the online jobs' notices, the sound and game threads' log
// lines) while the main thread may change the language; nothing else is ordered by this value,
// so relaxed access is enough.
std::atomic<int> current_language{0};

// Built by the first caller while concurrent first callers wait; a build that runs out of
// memory leaves it unbuilt for the next caller.
const lookup_tables& tables() {
    static const lookup_tables built = build_tables(translation_tables, translation_counts);
    return built;
}

}  // namespace

lookup_tables build_tables(const entry* const translations[language_count], const std::size_t counts[language_count]) {
    lookup_tables t;
    t.by_language[0].assign(english_texts, english_texts + text_count);
    for (int language = 1; language < pseudo_language; ++language) {
        std::vector<const char*>& texts = t.by_language[language];
        texts = t.by_language[0];
        const entry* entries = translations[language];
        for (std::size_t i = 0; entries && i < counts[language]; ++i) {
            const entry& e = entries[i];
            if (e.id < text_count && e.str && e.str[0] != '\0') texts[e.id] = e.str;
        }
    }
    t.pseudo_store.resize(text_count);
    t.by_language[pseudo_language].resize(text_count);
    for (std::size_t id = 0; id < text_count; ++id) {
        t.pseudo_store[id] = pseudo(english_texts[id]);
        t.by_language[pseudo_language][id] = t.pseudo_store[id].c_str();
    }
    return t;
}

const char* lookup_in(std::uint16_t id, int language) {
    const lookup_tables& t = tables();
    if (language < 0 || language >= language_count) language = 0;
    const std::vector<const char*>& texts = t.by_language[language];
    return id < texts.size() ? texts[id] : "";
}

const char* c_str(text id) { return lookup_in(id.id, current()); }

const char* lookup(std::uint16_t id) { return lookup_in(id, current()); }

std::string str(text id) { return lookup_in(id.id, current()); }

std::string format(text id, std::initializer_list<named_value> values) {
    return fill_places(lookup_in(id.id, current()), values);
}

int current() { return current_language.load(std::memory_order_relaxed); }

void set_current(int language) { current_language.store(language, std::memory_order_relaxed); }

int id_of(const char* name) {
    if (!name) return -1;
    for (std::size_t id = 0; id < text_count; ++id) {
        if (std::strcmp(id_names[id], name) == 0) return static_cast<int>(id);
    }
    return -1;
}

}  // namespace tr
