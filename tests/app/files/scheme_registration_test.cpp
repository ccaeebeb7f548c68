#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "app/files/links.h"
#include "platform/desktop_scheme.h"
#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

TEST(desktop_scheme, exec_arguments_by_the_quoting_rules) {
    const struct {
        std::string path, argument;
    } cases[] = {
        {"/usr/games/qz3", R"("/usr/games/qz3")"},
        {"/home/a b/Quazar 3/qz3", R"("/home/a b/Quazar 3/qz3")"},
        {"/x/\"q\"", R"("/x/\\"q\\"")"},
        {"/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%", R"("/x/100%%")"},
        {"/x/ü/qz3", "\"/x/\xC3\xBC/qz3\""},
        {"/x/new\nline", ""},
        {"/x/\xFF", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(exec_argument(c.path), c.argument) << c.path;
}

TEST(desktop_scheme, the_default_goes_into_mimeapps_list_with_every_other_line_kept) {
    const std::string ours = "x-scheme-handler/ru3zudizo=quazar3-dudodi.desktop";
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"a new file", "", "[Default Applications]\n" + ours + "\n"},
        {"beside other defaults",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=gimp.desktop;\n",
         "[Default Applications]\ntext/html=firefox.desktop\n" + ours +
             "\n\n[Added Associations]\nimage/png=gimp.desktop;\n"},
        {"no default group yet", "[Added Associations]\nimage/png=gimp.desktop;",
         "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"another handler replaced",
         "[Default Applications]\nx-scheme-handler/ru3zudizo = old.desktop\nx-scheme-handler/ru3zudizo=twice.desktop\n"
         "text/plain=vim.desktop\n",
         "[Default Applications]\n" + ours + "\ntext/plain=vim.desktop\n"},
        {"the same key in another group stays", "[Removed Associations]\nx-scheme-handler/ru3zudizo=x.desktop\n",
         "[Removed Associations]\nx-scheme-handler/ru3zudizo=x.desktop\n\n[Default Applications]\n" + ours + "\n"},
        {"already so", "[Default Applications]\n" + ours + "\n", "[Default Applications]\n" + ours + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mimeapps_with_default(c.before, "x-scheme-handler/ru3zudizo", "quazar3-dudodi.desktop"), c.after)
            << c.what;
}

TEST(desktop_scheme, folders_from_the_environment) {
    const struct {
        std::map<std::string, std::string> env;
        DesktopFolders folders;
    } cases[] = {
        {{{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, {"/d/applications", "/c/mimeapps.list"}},
        {{{"HOME", "/h"}}, {"/h/.local/share/applications", "/h/.config/mimeapps.list"}},
        {{{"XDG_DATA_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
         {"/h/.local/share/applications", "/h/.config/mimeapps.list"}},
        {{}, {"", ""}},
    };
    for (const auto& c : cases) {
        const DesktopFolders f = user_desktop_folders([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(f.applications, c.folders.applications);
        EXPECT_EQ(f.mimeapps_list, c.folders.mimeapps_list);
    }
}

TEST(desktop_scheme, registering_twice_writes_once) {
    const TempDir dir;
    const DesktopFolders folders{(dir / "data/applications").string(), (dir / "config/mimeapps.list").string()};
    const std::string entry = scheme_desktop_entry("/opt/q z/qz3", "ru3zudizo", "Quazar 3 Dudodi");
    ASSERT_FALSE(entry.empty());
    EXPECT_NE(entry.find("\nExec=\"/opt/q z/qz3\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/ru3zudizo;\n"), std::string::npos) << entry;

    EXPECT_EQ(register_url_scheme(folders, "quazar3-dudodi.desktop", entry, "ru3zudizo"), SchemeRegistration::written);
    const fs::path desktop = dir / "data/applications/quazar3-dudodi.desktop";
    struct stat first, second;
    ASSERT_EQ(stat(desktop.c_str(), &first), 0);
    ASSERT_EQ(stat(folders.mimeapps_list.c_str(), &first), 0);
    EXPECT_EQ(register_url_scheme(folders, "quazar3-dudodi.desktop", entry, "ru3zudizo"),
              SchemeRegistration::unchanged);
    ASSERT_EQ(stat(folders.mimeapps_list.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "an unchanged file is not replaced";

    // A program that moved rewrites the entry only.
    const std::string moved = scheme_desktop_entry("/opt/new/qz3", "ru3zudizo", "Quazar 3 Dudodi");
    EXPECT_EQ(register_url_scheme(folders, "quazar3-dudodi.desktop", moved, "ru3zudizo"), SchemeRegistration::written);
    ASSERT_EQ(stat(folders.mimeapps_list.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(links::read_whole_file(desktop.string()), moved);

    // A mimeapps.list that is a link to a kept dotfile stays a link.
    const fs::path kept = dir / "dotfiles/mimeapps.list";
    fs::create_directories(kept.parent_path());
    fs::rename(folders.mimeapps_list, kept);
    fs::create_symlink(kept, folders.mimeapps_list);
    std::string error;
    ASSERT_TRUE(qz3test::write_file(kept, {'[', 'x', ']', '\n'}, error));
    EXPECT_EQ(register_url_scheme(folders, "quazar3-dudodi.desktop", moved, "ru3zudizo"), SchemeRegistration::written);
    EXPECT_TRUE(fs::is_symlink(folders.mimeapps_list));
    EXPECT_NE(links::read_whole_file(kept.string()).find("ru3zudizo=quazar3-dudodi.desktop"), std::string::npos);

    // Nowhere to write.
    EXPECT_EQ(register_url_scheme({"", ""}, "quazar3-dudodi.desktop", moved, "ru3zudizo"), SchemeRegistration::failed);
    ASSERT_TRUE(qz3test::write_file(dir / "blocked", {'x'}, error));
    EXPECT_EQ(register_url_scheme({(dir / "blocked/applications").string(), folders.mimeapps_list},
                                  "quazar3-dudodi.desktop", moved, "ru3zudizo"),
              SchemeRegistration::failed);
}

TEST(desktop_scheme, the_desktop_validator_accepts_entries_for_awkward_paths) {
    const TempDir dir;
    for (const char* program :
         {"/usr/games/qz3", "/home/a b/Quazar 3 (v2)/qz3", "/x/$HOME`id`/back\\slash/\"q\"/100%", "/x/\xC3\xBC/qz3"}) {
        const std::string entry = scheme_desktop_entry(program, "ru3zudizo", "Quazar 3 Dudodi");
        ASSERT_FALSE(entry.empty()) << program;
        const fs::path file = dir / "quazar3-dudodi.desktop";
        std::string error;
        ASSERT_TRUE(qz3test::write_file(file, std::vector<uint8_t>(entry.begin(), entry.end()), error));
        const qz3test::ChildResult r =
            qz3test::run_child({"/usr/bin/desktop-file-validate", file.string()}, {}, dir.path().string());
        EXPECT_EQ(r.code, 0) << program;
        EXPECT_EQ(r.out + r.err, "") << program << "\n" << entry;
    }
}
