// Filling the {name} places of a template text with named values.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tr {

// A named value given in place by the caller: the place's name without braces, and its value.
using named_value = std::pair<const char*, std::string>;

// The template with each {name} replaced by the value of the first argument of that name. A
// place that no argument names stays as written, braces included; values are copied as they
// are and never scanned for places; there is no escape for braces.
std::string substitute(const std::string& templ, const std::vector<std::pair<std::string, std::string>>& args);
std::string fill_places(const std::string& templ, std::initializer_list<named_value> values);

// The place names of a template in order of occurrence, repeats kept ("" for a null template).
std::vector<std::string> places_of(const char* templ);

}  // namespace tr
