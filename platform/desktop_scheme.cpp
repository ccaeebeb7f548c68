#include "platform/desktop_scheme.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/safe_save.h"

namespace fs = std::filesystem;

namespace {

std::string folder_from(const std::function<const char*(const char*)>& getenv, const char* variable,
                        const char* under_home) {
    const char* value = getenv ? getenv(variable) : nullptr;
    // Relative values are to be ignored by the rules.
    if (value && value[0] == '/') return value;
    const char* home = getenv ? getenv("HOME") : nullptr;
    if (!home || !*home) return "";
    return std::string(home) + under_home;
}

bool valid_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c >= 0x80) {
            if (c >= 0xC2 && c <= 0xDF)
                extra = 1;
            else if ((c & 0xF0) == 0xE0)
                extra = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                extra = 3;
            else
                return false;
        }
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string read_file(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` to `path` unless the file already holds it; a symbolic link is written through
// to its target, so that a linked dotfile stays linked.
bool put_when_changed(const std::string& path, const std::string& text, bool& wrote) {
    bool exists = false;
    if (read_file(path, exists) == text && exists) return true;
    std::error_code error;
    std::string target = path;
    if (fs::is_symlink(path, error)) {
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (error) return false;
        target = resolved.string();
    }
    fs::create_directories(fs::path(target).parent_path(), error);
    if (!SafeSave(target, text.data(), text.size())) return false;
    wrote = true;
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

DesktopFolders user_desktop_folders(const std::function<const char*(const char*)>& getenv) {
    DesktopFolders folders;
    const std::string data = folder_from(getenv, "XDG_DATA_HOME", "/.local/share");
    const std::string config = folder_from(getenv, "XDG_CONFIG_HOME", "/.config");
    if (!data.empty()) folders.applications = data + "/applications";
    if (!config.empty()) folders.mimeapps_list = config + "/mimeapps.list";
    return folders;
}

std::string exec_argument(const std::string& path) {
    if (path.empty() || !valid_utf8(path)) return "";
    std::string quoted;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "";
        // Inside double quotes these four take a backslash; then the string escapes double
        // every backslash; a per cent sign is written twice so that it is no field code.
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return "\"" + quoted + "\"";
}

std::string scheme_desktop_entry(const std::string& program, const std::string& scheme, const std::string& name) {
    const std::string exec = exec_argument(program);
    if (exec.empty()) return "";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           name +
           "\n"
           "Comment=Opens " +
           scheme +
           ":// links\n"
           "Exec=" +
           exec +
           " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/" +
           scheme + ";\n";
}

std::string mimeapps_with_default(const std::string& text, const std::string& mime_type, const std::string& entry_id) {
    const std::string line = mime_type + "=" + entry_id;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);

    bool in_defaults = false;
    bool placed = false;
    long first_defaults_end = -1;  // the index after the last line of the first default group
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        const std::string t = trimmed(l);
        if (!t.empty() && t[0] == '[') {
            if (in_defaults && first_defaults_end < 0) first_defaults_end = long(out.size());
            in_defaults = t == "[Default Applications]";
            out.push_back(l);
            continue;
        }
        if (in_defaults) {
            const size_t equals = t.find('=');
            if (equals != std::string::npos && trimmed(t.substr(0, equals)) == mime_type) {
                if (!placed) out.push_back(line);
                placed = true;
                continue;
            }
        }
        out.push_back(l);
    }
    if (in_defaults && first_defaults_end < 0) first_defaults_end = long(out.size());
    if (!placed) {
        if (first_defaults_end >= 0) {
            // After the group's last line that is not blank.
            long at = first_defaults_end;
            while (at > 0 && trimmed(out[size_t(at - 1)]).empty()) --at;
            out.insert(out.begin() + at, line);
        } else {
            if (!out.empty() && !trimmed(out.back()).empty()) out.push_back("");
            out.push_back("[Default Applications]");
            out.push_back(line);
        }
    }
    std::string result;
    for (const std::string& l : out) result += l + "\n";
    return result;
}

SchemeRegistration register_url_scheme(const DesktopFolders& folders, const std::string& entry_id,
                                       const std::string& entry_text, const std::string& scheme) {
    if (folders.applications.empty() || folders.mimeapps_list.empty() || entry_text.empty())
        return SchemeRegistration::failed;
    bool wrote = false;
    if (!put_when_changed(folders.applications + "/" + entry_id, entry_text, wrote)) return SchemeRegistration::failed;
    bool exists = false;
    const std::string old_list = read_file(folders.mimeapps_list, exists);
    const std::string new_list = mimeapps_with_default(old_list, "x-scheme-handler/" + scheme, entry_id);
    if (!put_when_changed(folders.mimeapps_list, new_list, wrote)) return SchemeRegistration::failed;
    return wrote ? SchemeRegistration::written : SchemeRegistration::unchanged;
}
