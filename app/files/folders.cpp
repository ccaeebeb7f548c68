#include "app/files/folders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* app_name = "Quazar 3 Dudodi";

bool is_file(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool set(const char* value) { return value && *value; }

}  // namespace

FolderSources host_folder_sources() {
    FolderSources sources;
    if (const char* base = SDL_GetBasePath()) sources.base_path = base;
    sources.pref_path = []() -> std::optional<std::string> {
        char* pref = SDL_GetPrefPath(nullptr, app_name);
        if (!pref) return std::nullopt;
        std::string path = pref;
        SDL_free(pref);
        return path;
    };
    sources.getenv = [](const char* name) -> const char* { return std::getenv(name); };
    return sources;
}

std::string locate_program_folder(const FolderSources& sources) { return sources.base_path.value_or(""); }

std::optional<std::string> find_portable_marker(const std::string& program_folder) {
    if (program_folder.empty()) return std::nullopt;
    std::string above = program_folder;
    while (!above.empty() && above.back() == '/') above.pop_back();
    const size_t slash = above.rfind('/');
    above = slash == std::string::npos ? std::string() : above.substr(0, slash + 1);

    static const char* const names[] = {"portable.txt", "portable", "portable.txt.txt"};
    const struct {
        const std::string& folder;
        const char* where;
    } places[] = {{program_folder, " beside the program"}, {above, " in the folder above"}};
    for (const auto& place : places) {
        if (place.folder.empty()) break;
        for (const char* name : names)
            if (is_file(place.folder + name)) return std::string(name) + place.where;
    }
    return std::nullopt;
}

std::string find_assets_folder(const FolderSources& sources) {
    const std::string base = sources.base_path.value_or("");
    for (const std::string& folder : {base + "assets", base + "../../assets", std::string("assets")}) {
        if (FILE* f = std::fopen((folder + "/ui/menu.rml").c_str(), "rb")) {
            std::fclose(f);
            return folder;
        }
    }
    return "assets";
}

std::string resolve_folder(const std::string& text, const std::string& base,
                           const std::function<const char*(const char*)>& getenv) {
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front())
        t = t.substr(1, t.size() - 2);
    if (t == "~" || t.rfind("~/", 0) == 0) {
        const char* home = getenv ? getenv("HOME") : nullptr;
        if (!set(home)) home = getenv ? getenv("USERPROFILE") : nullptr;
        if (set(home)) t = std::string(home) + t.substr(1);
    }
    if (t.empty()) return "";
    fs::path path(t);
    if (!path.is_absolute()) {
        if (!base.empty()) path = fs::path(base) / path;
        if (!path.is_absolute()) {
            std::error_code error;
            fs::path absolute = fs::absolute(path, error);
            if (!error) path = absolute;
        }
    }
    return without_trailing_slashes(path.lexically_normal().string());
}

Folders fill_folders(const FolderSources& sources, const std::string& rom_zip, bool roms_option) {
    auto env = [&](const char* name) -> const char* { return sources.getenv ? sources.getenv(name) : nullptr; };
    auto pref = [&]() -> std::optional<std::string> {
        return sources.pref_path ? sources.pref_path() : std::optional<std::string>();
    };

    Folders f;
    f.rom_zip = rom_zip;
    if (const char* data = env("QZ3_DATA")) f.data_folder = data;
    f.program_folder = locate_program_folder(sources);
    f.portable = find_portable_marker(f.program_folder);

    if (f.rom_zip.empty()) {
        const std::string base = sources.base_path.value_or("");
        if (f.portable) {
            if (f.data_folder.empty()) f.data_folder = f.program_folder;
        } else if (!base.empty() && is_folder(base + "roms")) {
            if (f.data_folder.empty()) {
                f.data_folder = base;
                f.side_folder = without_trailing_slashes(pref().value_or(""));
            }
        } else if (!roms_option && !set(env("QZ3_ROMS")) && is_file("roms/qz3.zip")) {
            // A set found from the working folder: no ROM search this run.
            f.rom_zip = "roms/qz3.zip";
        } else if (f.data_folder.empty()) {
            f.data_folder = pref().value_or(".");
        }
    }
    if (f.data_folder.empty()) f.data_folder = (fs::path(f.rom_zip).parent_path() / "qz3_data").string();
    f.data_folder = without_trailing_slashes(f.data_folder);
    return f;
}

std::string folders_log_line(const Folders& folders) {
    if (!folders.portable) return "";
    return "portable (" + *folders.portable + "): everything in " + folders.data_folder + "\n";
}
