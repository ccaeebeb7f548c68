// The markup that the menu engine writes for a page of rows and for the overlay's messages,
// byte for byte; every outside text in it is escaped once.
#pragma once

#include <string>
#include <vector>

#include "menu/menu_page.h"

// The rows of a page: ids "r" + index, the class "selected" on the selected row, status lines
// after their rows. While capturing, the selected row's value has no arrows.
std::string rows_markup(const menu_page& page, int selected, bool capturing);
// The titles of the pages above the root, joined by "  /  " (not escaped).
std::string breadcrumb(const std::vector<menu_page>& pages);
std::string notice_markup(const std::string& title, const std::string& text, const std::string& small);
std::string banner_markup(const std::string& title, const std::string& sub, const std::string& button);
