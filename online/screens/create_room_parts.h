// The pieces of the create-room screen: one row of the page drawn as a label and a value cell,
// and the markers above and below the box of rule rows that say how many rows are out of view.
#pragma once

#include <string>
#include <vector>

#include "localisation/text.h"
#include "menu/menu_page.h"

namespace online_menu {

// Row `index` of `rows`, selected when it is `selected`. With arrows the value is escaped and
// put between the change arrows; without them it is markup and placed as it is.
std::string create_row(const std::vector<menu_item>& rows, int selected, int index, const std::string& value,
                       bool arrows, const char* classes);
// The marker "up" or "down" of the rule box: empty (and not "on") while count is below 1.
std::string more_marker(const char* direction, int count, tr::text id);

}  // namespace online_menu
