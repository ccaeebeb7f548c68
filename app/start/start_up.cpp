#include "app/start/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <SDL3/SDL_hints.h>

#include "app/files/links.h"
#include "app/game/cores.h"
#include "app/run/pc_way.h"
#include "app/start/log_setup.h"
#include "app/start/system_report.h"
#include "localisation/languages.h"
#include "localisation/lookup.h"

namespace {

void read_settings(FrontEnd& run) {
    Settings& s = run.settings;
    if (run.steam_deck) apply_steam_deck_defaults(s);
    const std::string path = run.folders.data_folder + "/settings.ini";
    if (!ConfigReader::read(s, path)) run.writer.keep_unread(path);

    int language = 0;
    tr::parse_language(s.language, language);
    const int chosen = tr::choose(language);
    tr::set_current(chosen);
    std::fprintf(stderr, "the menus' language: %s (Game > Language: %s)\n", tr::code_of(unsigned(chosen)),
                 s.language.c_str());

    // An older or damaged file is brought up to date at once; a failed write is tried again
    // by the main loop's periodic save.
    if (s.changed && !run.switches.quit_after_set) s.changed = run.writer.write(s, path) ? 0 : 1;
}

}  // namespace

bool is_steam_deck(bool steam_deck_switch, const std::string& system, std::string& log_line) {
    log_line.clear();
    if (steam_deck_switch) return true;
    if (system.find("Custom APU 0405") == std::string::npos && system.find("Custom APU 0932") == std::string::npos)
        return false;
    log_line = "a Steam Deck (its APU), started without Steam\n";
    return true;
}

bool start_front_end(int argc, char** argv, FrontEnd& run, int& exit_code) {
    run.switches = read_switches([](const char* name) { return std::getenv(name); });
    if (run.switches.hidden) SDL_SetHint(SDL_HINT_MAC_BACKGROUND_APP, "1");
    run.interpreting = run.switches.interpreting;

    run.options.interpreting = run.interpreting;
    std::string message;
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (read_command_line(arguments, run.options, message)) {
    case CommandLineVerdict::usage:
        std::fputs(usage_text, stdout);
        exit_code = 0;
        return false;
    case CommandLineVerdict::bad:
        std::fputs(message.c_str(), stderr);
        exit_code = 2;
        return false;
    case CommandLineVerdict::run: break;
    }
    run.interpreting = run.options.interpreting;

    if (run.switches.script) {
        std::string error;
        if (!run.script.read(*run.switches.script, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            exit_code = 2;
            return false;
        }
        run.script_loaded = true;
    }

    run.folders = fill_folders(host_folder_sources(), run.options.rom_zip, !run.options.rom_folder.empty());
    const std::string& data = run.folders.data_folder;

    run.pending_link = run.options.pending_link;
    if (!run.pending_link.empty() && links::hand_off(data, run.pending_link)) {
        std::fprintf(stderr, "links: handed %s to the copy running\n", run.pending_link.c_str());
        exit_code = 0;
        return false;
    }

    set_up_log(data, log_wanted(data + "/settings.ini"));
    prefer_performance();
    run.system = system_description();
    std::fputs(banner_line(run.system).c_str(), stderr);

    std::string deck_line;
    run.steam_deck = is_steam_deck(run.switches.steam_deck, run.system, deck_line);
    std::fputs(deck_line.c_str(), stderr);
    std::fputs(folders_log_line(run.folders).c_str(), stderr);
    links::claim_pid(data);
    if (!run.switches.hidden && !run.switches.quit_after_set) {
        const std::string line = links::register_scheme();
        if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    }

    read_settings(run);

    apply_command_line(run.options, run.settings);
    pc_way = !run.settings.arcade_mode;
    return true;
}
