// The log is stderr. At start-up it is discarded (the setting log = 0), left on a terminal, or
// moved to log.txt in the data folder after the three logs before it have been rotated
// (log.1.txt the newest, log.3.txt the oldest kept). The banner then opens it.
#pragma once

#include <string>

// The setting log as the early read finds it in settings.ini: every piece of up to 255
// characters scanned with " log = %d", the last match deciding; on when none matches.
bool log_wanted(const std::string& settings_path);

enum class LogPlace {
    discarded,  // on the null device
    terminal,   // left where it was
    file,       // on log.txt, unbuffered
    unchanged,  // log.txt could not be opened: stderr stays where it was
};

// Sends stderr to its place for the run.
LogPlace set_up_log(const std::string& data_folder, bool wanted);

// "Quazar 3 Dudodi <version> (<build date>, online <netplay version>) on <system>\n".
std::string banner_line(const std::string& system);

// The menus' version line: "Quazar 3 Dudodi <version><build suffix> · <build date>".
std::string menu_version_text();
