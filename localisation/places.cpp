#include "localisation/places.h"

#include <cstring>
#include <string_view>

namespace tr {

std::string substitute(const std::string& templ, const std::vector<std::pair<std::string, std::string>>& args) {
    std::string result;
    std::size_t pos = 0;
    while (pos < templ.size()) {
        const std::size_t open = templ.find('{', pos);
        if (open == std::string::npos) break;
        const std::size_t close = templ.find('}', open);
        if (close == std::string::npos) break;
        result.append(templ, pos, open - pos);
        // The name may be empty and may itself hold a '{': "{{n}" names "{n".
        const std::string_view name(templ.data() + open + 1, close - open - 1);
        const std::pair<std::string, std::string>* match = nullptr;
        for (const auto& arg : args) {
            if (arg.first == name) {
                match = &arg;
                break;
            }
        }
        if (match)
            result += match->second;
        else
            result.append(templ, open, close - open + 1);
        pos = close + 1;
    }
    if (pos < templ.size()) result.append(templ, pos, std::string::npos);
    return result;
}

std::string fill_places(const std::string& templ, std::initializer_list<named_value> values) {
    std::vector<std::pair<std::string, std::string>> args;
    args.reserve(values.size());
    for (const auto& value : values) args.emplace_back(value.first ? value.first : "", value.second);
    return substitute(templ, args);
}

std::vector<std::string> places_of(const char* templ) {
    std::vector<std::string> names;
    if (!templ) return names;
    const char* pos = templ;
    while (const char* open = std::strchr(pos, '{')) {
        const char* close = std::strchr(open, '}');
        if (!close) break;
        names.emplace_back(open + 1, close);
        pos = close + 1;
    }
    return names;
}

}  // namespace tr
