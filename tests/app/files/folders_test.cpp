#include "app/files/folders.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, {'x'}, error)) << error;
}

// The working folder of a test, put back afterwards.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : old(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old); }

private:
    fs::path old;
};

struct World {
    std::map<std::string, std::string> env;
    int pref_asked = 0;
};

FolderSources sources_of(World& world, std::optional<std::string> base, std::optional<std::string> pref) {
    FolderSources s;
    s.base_path = std::move(base);
    s.pref_path = [&world, pref] {
        ++world.pref_asked;
        return pref;
    };
    s.getenv = [&world](const char* name) -> const char* {
        const auto it = world.env.find(name);
        return it == world.env.end() ? nullptr : it->second.c_str();
    };
    return s;
}

}  // namespace

// Each row lays out a program folder "prog/", a per-user folder "pref/" and a working folder
// "work/" under a fresh folder (written T below), then fills the folders.
TEST(folders, the_fill_rules_apply_in_their_order) {
    struct Case {
        const char* name;
        std::vector<std::string> files;          // made under T
        std::vector<std::string> folders;        // made under T
        std::map<std::string, std::string> env;  // "T" in a value stands for the folder
        bool base = true, pref = true;
        std::string rom_zip;  // on the command line
        bool roms_option = false;
        // Expected, "T" standing for the folder.
        std::string data, side, rom, portable;
        bool pref_asked;
    };
    const std::vector<Case> cases = {
        {"installed", {}, {}, {}, true, true, "", false, "T/pref", "", "", "", true},
        {"no preference path", {}, {}, {}, true, false, "", false, ".", "", "", "", true},
        {"no base path", {"prog/portable.txt"}, {}, {}, false, true, "", false, "T/pref", "", "", "", true},
        {"QZ3_DATA with a trailing slash",
         {},
         {},
         {{"QZ3_DATA", "T/mine//"}},
         true,
         true,
         "",
         false,
         "T/mine",
         "",
         "",
         "",
         false},
        {"QZ3_DATA at the root", {}, {}, {{"QZ3_DATA", "/"}}, true, true, "", false, "/", "", "", "", false},
        {"portable.txt beside the program",
         {"prog/portable.txt"},
         {},
         {},
         true,
         true,
         "",
         false,
         "T/prog",
         "",
         "",
         "portable.txt beside the program",
         false},
        {"portable in the folder above",
         {"portable"},
         {},
         {},
         true,
         true,
         "",
         false,
         "T/prog",
         "",
         "",
         "portable in the folder above",
         false},
        {"portable.txt.txt beside the program",
         {"prog/portable.txt.txt"},
         {},
         {},
         true,
         true,
         "",
         false,
         "T/prog",
         "",
         "",
         "portable.txt.txt beside the program",
         false},
        {"a folder named portable.txt is no marker",
         {},
         {"prog/portable.txt"},
         {},
         true,
         true,
         "",
         false,
         "T/pref",
         "",
         "",
         "",
         true},
        {"portable with QZ3_DATA keeps QZ3_DATA",
         {"prog/portable"},
         {},
         {{"QZ3_DATA", "T/mine"}},
         true,
         true,
         "",
         false,
         "T/mine",
         "",
         "",
         "portable beside the program",
         false},
        {"a roms folder beside the program",
         {},
         {"prog/roms"},
         {},
         true,
         true,
         "",
         false,
         "T/prog",
         "T/pref",
         "",
         "",
         true},
        {"a roms folder beside the program and QZ3_DATA",
         {},
         {"prog/roms"},
         {{"QZ3_DATA", "T/mine"}},
         true,
         true,
         "",
         false,
         "T/mine",
         "",
         "",
         "",
         false},
        {"roms/qz3.zip in the working folder",
         {"work/roms/qz3.zip"},
         {},
         {},
         true,
         true,
         "",
         false,
         "roms/qz3_data",
         "",
         "roms/qz3.zip",
         "",
         false},
        {"roms/qz3.zip but --roms given",
         {"work/roms/qz3.zip"},
         {},
         {},
         true,
         true,
         "",
         true,
         "T/pref",
         "",
         "",
         "",
         true},
        {"roms/qz3.zip but QZ3_ROMS set",
         {"work/roms/qz3.zip"},
         {},
         {{"QZ3_ROMS", "T/sets"}},
         true,
         true,
         "",
         false,
         "T/pref",
         "",
         "",
         "",
         true},
        {"a zip on the command line",
         {},
         {},
         {},
         true,
         true,
         "T/sets/qz3.zip",
         false,
         "T/sets/qz3_data",
         "",
         "T/sets/qz3.zip",
         "",
         false},
        {"a bare zip name on the command line",
         {},
         {},
         {},
         true,
         true,
         "qz3.zip",
         false,
         "qz3_data",
         "",
         "qz3.zip",
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string t = dir.path().string();
        auto in_t = [&](const std::string& text) { return text.rfind("T/", 0) == 0 ? t + text.substr(1) : text; };
        for (const std::string& f : c.files) touch(dir / f);
        for (const std::string& f : c.folders) fs::create_directories(dir / f);
        fs::create_directories(dir / "prog");
        fs::create_directories(dir / "work");
        World world;
        for (const auto& [k, v] : c.env) world.env[k] = in_t(v);
        const FolderSources sources = sources_of(world, c.base ? std::optional(t + "/prog/") : std::nullopt,
                                                 c.pref ? std::optional(t + "/pref/") : std::nullopt);
        InFolder in_work(dir / "work");
        const Folders f = fill_folders(sources, in_t(c.rom_zip), c.roms_option);
        EXPECT_EQ(f.program_folder, c.base ? t + "/prog/" : "");
        EXPECT_EQ(f.data_folder, in_t(c.data));
        EXPECT_EQ(f.side_folder, in_t(c.side));
        EXPECT_EQ(f.rom_zip, in_t(c.rom));
        EXPECT_EQ(f.portable.value_or(""), c.portable);
        EXPECT_EQ(world.pref_asked > 0, c.pref_asked);
        EXPECT_EQ(folders_log_line(f),
                  c.portable.empty() ? "" : "portable (" + c.portable + "): everything in " + f.data_folder + "\n");
    }
}

TEST(folders, resolve_folder_makes_typed_folders_absolute_and_plain) {
    TempDir dir;
    InFolder in_dir(dir.path());
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* name;
        std::string text, base;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", "/data", {}, ""},
        {"blanks only", " \t ", "/data", {}, ""},
        {"relative to the base", "roms", "/data", {}, "/data/roms"},
        {"relative to the working folder", "roms/", "", {}, cwd + "/roms"},
        {"quoted ~ with a blank, HOME unset", "'~/roms' ", "/data", {{"USERPROFILE", "/users/p"}}, "/users/p/roms"},
        {"~ alone", "\"~\"", "/data", {{"HOME", "/home/a"}, {"USERPROFILE", "/users/p"}}, "/home/a"},
        {"empty HOME", "~/x", "/data", {{"HOME", ""}, {"USERPROFILE", "/users/p"}}, "/users/p/x"},
        {"no home at all", "~/x", "/data", {}, "/data/~/x"},
        {"~name is a name", "~x", "/data", {{"HOME", "/home/a"}}, "/data/~x"},
        {"dots folded", "/a/./b/../c/", "/data", {}, "/a/c"},
        {"quotes that do not pair", "'roms", "/data", {}, "/data/'roms"},
        {"the root", "/", "/data", {}, "/"},
    };
    for (const Case& c : cases) {
        const auto getenv = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(resolve_folder(c.text, c.base, getenv), c.expected) << c.name;
    }
}

TEST(folders, the_assets_folder_is_the_first_that_holds_the_menu) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b" / "prog");
    fs::create_directories(dir / "work");
    InFolder in_work(dir / "work");
    World world;
    const FolderSources sources = sources_of(world, (dir / "a" / "b" / "prog").string() + "/", std::nullopt);
    EXPECT_EQ(find_assets_folder(sources), "assets");
    touch(dir / "work" / "assets" / "ui" / "menu.rml");
    EXPECT_EQ(find_assets_folder(sources), "assets");
    touch(dir / "a" / "assets" / "ui" / "menu.rml");
    EXPECT_EQ(find_assets_folder(sources), (dir / "a" / "b" / "prog").string() + "/../../assets");
    touch(dir / "a" / "b" / "prog" / "assets" / "ui" / "menu.rml");
    EXPECT_EQ(find_assets_folder(sources), (dir / "a" / "b" / "prog").string() + "/assets");
}

// The program's own sources: SDL's per-user folder for the program's name, made by SDL.
TEST(folders, the_per_user_folder_is_sdls_for_the_programs_name) {
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const FolderSources sources = host_folder_sources();
    ASSERT_TRUE(sources.base_path);
    EXPECT_EQ(sources.base_path->back(), '/');
    EXPECT_EQ(sources.pref_path().value_or(""), dir.path().string() + "/Quazar 3 Dudodi/");
    EXPECT_TRUE(fs::is_directory(dir / "Quazar 3 Dudodi"));
}
