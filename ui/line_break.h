// Where a line of text may break, for the scripts the menus use: Latin and Cyrillic break only
// after spaces (and after a hyphen between letters); Chinese, Japanese and Korean break between
// any two characters except before closing marks and after opening marks; no-break spaces and
// word joiners never break.
#pragma once

namespace ui {

// A space, tab, line feed or carriage return: white space that collapses and lets the line break.
bool is_collapsible_space(char32_t cp);

// Whether a line may break between two adjacent characters (neither a collapsible space).
bool can_break_between(char32_t before, char32_t after);

}  // namespace ui
