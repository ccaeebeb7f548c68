#include "localisation/line.h"

#include "localisation/lookup.h"
#include "localisation/net_errors.h"
#include "localisation/places.h"

namespace tr {

line::line(tr::text id_, std::initializer_list<std::pair<const char*, line>> args_) : id(id_.id) {
    args.reserve(args_.size());
    for (const auto& arg : args_) args.emplace_back(arg.first ? arg.first : "", arg.second);
}

line line::from_text(std::string raw_) {
    line result;
    result.raw = std::move(raw_);
    return result;
}

void line::clear() {
    id = -1;
    raw.clear();
    args.clear();
}

std::string line::text_in(int language) const {
    if (id < 0) {
        if (language == 0 || raw.empty()) return raw;
        // The pieces cut out of a recognised text are shorter than it, so this ends.
        const line known = from_net_error(raw);
        return known.id >= 0 ? known.text_in(language) : raw;
    }
    std::vector<std::pair<std::string, std::string>> rendered;
    rendered.reserve(args.size());
    for (const auto& [name, value] : args) rendered.emplace_back(name, value.text_in(language));
    const char* templ = id < static_cast<int>(text_count) ? lookup_in(static_cast<std::uint16_t>(id), language) : "";
    return substitute(templ, rendered);
}

std::string line::text() const { return text_in(current()); }

std::string line::english() const { return text_in(0); }

}  // namespace tr
