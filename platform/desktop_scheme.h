// The registration of a URL scheme with the Linux desktop for the current user, by the
// freedesktop.org rules: a desktop entry in the user's applications folder that opens the
// scheme's links, and that entry named as the scheme's default in the user's mimeapps.list.
#pragma once

#include <functional>
#include <string>

struct DesktopFolders {
    std::string applications;   // $XDG_DATA_HOME/applications
    std::string mimeapps_list;  // $XDG_CONFIG_HOME/mimeapps.list
};

// The user's folders from XDG_DATA_HOME and XDG_CONFIG_HOME, each falling back to its place
// under HOME when unset or not absolute; empty texts when even HOME is unknown.
DesktopFolders user_desktop_folders(const std::function<const char*(const char*)>& getenv);

// A path as one argument of an Exec line: in double quotes, with the quoting and the string
// escapes applied. Empty when the path cannot be written in a desktop entry (a control
// character, or not UTF-8).
std::string exec_argument(const std::string& path);

// The desktop entry that opens `scheme` links with `program`; empty when the program's path
// cannot be written in one.
std::string scheme_desktop_entry(const std::string& program, const std::string& scheme, const std::string& name);

// `text` (a mimeapps.list, possibly empty) with `entry_id` as the default of `mime_type`; every
// other line as it was.
std::string mimeapps_with_default(const std::string& text, const std::string& mime_type, const std::string& entry_id);

enum class SchemeRegistration {
    unchanged,  // both files already said so: nothing was written
    written,
    failed,
};

// Writes the entry `entry_id` (a file name ending in ".desktop") and the default, each only
// when its content changes, each through a temporary file.
SchemeRegistration register_url_scheme(const DesktopFolders& folders, const std::string& entry_id,
                                       const std::string& entry_text, const std::string& scheme);
