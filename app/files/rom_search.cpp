#include "app/files/rom_search.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_messagebox.h>

#include "app/files/folders.h"
#include "app/files/links.h"
#include "board/rom_set_loader.h"
#include "platform/safe_save.h"

namespace fs = std::filesystem;

namespace {

bool is_file(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

void make_folder(const std::string& path) {
    std::error_code ignored;
    fs::create_directories(path, ignored);
}

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

// The same folder written two ways ("a/b" and "a/./b/") counts as the same.
bool same_path(const std::string& a, const std::string& b) {
    std::string x = fs::path(a).lexically_normal().string(), y = fs::path(b).lexically_normal().string();
    while (x.size() > 1 && x.back() == '/') x.pop_back();
    while (y.size() > 1 && y.back() == '/') y.pop_back();
    if (x == y) return true;
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Two names of one existing file (a link, a relative and an absolute path).
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

std::string zip_name(const tk::GameDesc& game) { return std::string(game.id) + ".zip"; }

const tk::GameDesc* base_game(const tk::GameDesc* const* games) { return games ? games[0] : nullptr; }

const tk::GameDesc* troupe_match_game(const tk::GameDesc* const* games) {
    for (const tk::GameDesc* const* g = games; g && *g; ++g)
        if ((*g)->parent) return *g;
    return nullptr;
}

bool lists(const std::vector<const tk::GameDesc*>& sets, const tk::GameDesc* game) {
    for (const tk::GameDesc* set : sets)
        if (set == game) return true;
    return false;
}

// "qz3.zip or qz3tm.zip": every set zip of the table.
std::string set_zip_names(const tk::GameDesc* const* games) {
    std::string names;
    for (const tk::GameDesc* const* g = games; g && *g; ++g) names += (names.empty() ? "" : " or ") + zip_name(**g);
    return names;
}

// The set for the zip's first listed game (the base game when it lists none): whether it
// loads, with the loader's message when not. The set itself is dropped.
bool loads(const std::string& path, const tk::GameDesc* const* games, std::vector<const tk::GameDesc*>& sets,
           std::string& message) {
    sets = tk::RomSetLoader::list_sets(path, games);
    const tk::GameDesc* game = sets.empty() ? base_game(games) : sets.front();
    if (!game) {
        message = "there are no games to look for";
        return false;
    }
    const tk::RomSet set = tk::RomSetLoader::load(path, *game);
    message = set.ok ? "" : set.message;
    return set.ok;
}

void log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// A question for the user: the reason of the last rejection (English) before a line.
struct Message {
    std::string reason;
    tr::line line;
};

struct PickerCall {
    std::shared_ptr<ZipPickerState> state;
    std::string filter_name;
    SDL_DialogFileFilter filter{};
};

void SDLCALL picker_finished(void* userdata, const char* const* files, int filter) {
    std::unique_ptr<PickerCall> call(static_cast<PickerCall*>(userdata));
    zip_picker_done(call->state.get(), files, filter);
}

}  // namespace

RomFolderChoice choose_rom_folder(const std::string& roms_option, const std::optional<std::string>& roms_switch,
                                  const std::string& roms_setting, const std::string& data_folder,
                                  const std::function<const char*(const char*)>& getenv) {
    const struct {
        const char* source;
        std::string text;
        std::string base;
    } choices[] = {
        {"--roms", roms_option, ""},
        {"QZ3_ROMS", roms_switch.value_or(""), ""},
        {"settings.ini", roms_setting, data_folder},
    };
    for (const auto& choice : choices) {
        std::string folder = resolve_folder(choice.text, choice.base, getenv);
        if (folder.empty()) continue;
        RomFolderChoice chosen;
        chosen.log_line = std::string("ROM folder (") + choice.source + "): " + folder + "\n";
        chosen.folder = std::move(folder);
        return chosen;
    }
    RomFolderChoice none;
    none.log_line = "ROM folder: " + join(data_folder, "roms") + "\n";
    return none;
}

void zip_picker_done(void* state, const char* const* files, int) {
    ZipPickerState& picker = *static_cast<ZipPickerState*>(state);
    if (!files)
        picker.failed = true;
    else
        for (const char* const* f = files; *f; ++f) picker.files.emplace_back(*f);
    picker.done.store(true, std::memory_order_release);
}

void open_zip_picker(SDL_Window* parent, std::shared_ptr<ZipPickerState> state) {
    // SDL keeps the filter until it calls back, so the call owns it and the state until then.
    auto* call = new PickerCall{std::move(state), tr::line(tr::G_ZIP_FILTER).text()};
    call->filter = {call->filter_name.c_str(), "zip"};
    SDL_ShowOpenFileDialog(picker_finished, call, parent, &call->filter, 1, nullptr, false);
}

RomSearchFolders rom_search_folders(const std::string& data_folder, const std::string& side_folder,
                                    const std::string& chosen_folder, const tk::GameDesc* const* games) {
    RomSearchFolders f;
    f.data_roms = join(data_folder, "roms");
    f.chosen = !chosen_folder.empty();
    f.searched = f.chosen ? chosen_folder : f.data_roms;
    f.side_roms = !f.chosen && !side_folder.empty() ? join(side_folder, "roms") : f.data_roms;
    f.games = games;
    return f;
}

std::string find_set_zip(const std::string& folder, const tk::GameDesc* const* games) {
    for (const tk::GameDesc* const* g = games; g && *g; ++g) {
        const std::string candidate = join(folder, zip_name(**g));
        if (is_file(candidate) && !tk::RomSetLoader::list_sets(candidate, games).empty()) return candidate;
    }
    return join(folder, base_game(games) ? zip_name(*base_game(games)) : "");
}

bool check_set_zip(const std::string& path, const tk::GameDesc* const* games, std::string& rom_zip,
                   std::string& reason) {
    std::vector<const tk::GameDesc*> sets;
    std::string message;
    if (!loads(path, games, sets, message)) {
        reason = message + "\n\n";
        return false;
    }
    rom_zip = path;
    return true;
}

void keep_rom_copy(const RomSearchFolders& f) {
    if (f.chosen || same_path(f.side_roms, f.searched)) return;
    for (const tk::GameDesc* const* g = f.games; g && *g; ++g) {
        const std::string name = zip_name(**g);
        const std::string from = join(f.searched, name), to = join(f.side_roms, name);
        if (!is_file(from)) continue;
        std::error_code from_error, to_error;
        if (is_file(to) && fs::file_size(from, from_error) == fs::file_size(to, to_error) && !from_error && !to_error)
            continue;
        make_folder(f.side_roms);
        std::string why;
        if (copy_file(from, to, why))
            log("a copy of " + name + " kept in " + f.side_roms + " (for the next update)");
        else
            log("couldn't keep a copy of " + name + ": " + why);
    }
}

const RomSearchDialogs& sdl_rom_search_dialogs() {
    static const RomSearchDialogs dialogs = {
        [] { SDL_Init(SDL_INIT_VIDEO); },
        [](const std::string& text) {
            return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Quazar 3", text.c_str(), nullptr);
        },
        open_zip_picker,
    };
    return dialogs;
}

bool RomFolderSearch(const std::string& data_folder, const std::string& side_folder, const std::string& chosen_folder,
                     std::string& rom_zip, std::string& link, bool hidden, const tk::GameDesc* const* games,
                     const RomSearchDialogs& dialogs) {
    const RomSearchFolders f = rom_search_folders(data_folder, side_folder, chosen_folder, games);
    std::string reason;
    bool data_roms_tried = false;

    const std::string z = find_set_zip(f.searched, games);
    if (f.chosen) {
        if (is_file(z)) {
            log("the game from the ROM folder " + f.searched);
        } else {
            log("ROM folder: no " + set_zip_names(games) + " in " + f.searched +
                (is_folder(f.searched) ? "" : " (no such folder)") + ": looking in " + f.data_roms + " next");
            const std::string d = find_set_zip(f.data_roms, games);
            data_roms_tried = true;
            if (is_file(d) && check_set_zip(d, games, rom_zip, reason)) {
                log("the game from " + f.data_roms);
                return true;
            }
        }
    }
    if (is_file(z) && check_set_zip(z, games, rom_zip, reason)) {
        keep_rom_copy(f);
        return true;
    }
    // With a chosen folder S is D, which may have been looked at already.
    if (!same_path(f.side_roms, f.searched) && !(data_roms_tried && same_path(f.side_roms, f.data_roms))) {
        const std::string s = find_set_zip(f.side_roms, games);
        if (is_file(s) && check_set_zip(s, games, rom_zip, reason)) {
            log("the game from " + f.side_roms);
            return true;
        }
    }
    const std::string base_zip = base_game(games) ? zip_name(*base_game(games)) : "";
    if (hidden) {
        log(reason + "no " + base_zip + " in " + f.searched);
        return false;
    }

    // Asking the user. A set zip of the user's own folder that was rejected is never
    // overwritten: the picked zip then goes into the data folder's.
    if (dialogs.start) dialogs.start();
    bool own_zip_there = false;
    for (const tk::GameDesc* const* g = games; f.chosen && g && *g; ++g)
        own_zip_there = own_zip_there || exists(join(f.searched, zip_name(**g)));
    const std::string target = own_zip_there ? f.data_roms : f.searched;
    const tr::line copied_into(tr::ROMS_COPIED_INTO, {{"folder", tr::line::from_text(target)}});
    Message message{reason, tr::line(tr::ROMS_CHOOSE, {{"where", copied_into}})};

    // A hidden run has ended above, so every question here is a box.
    auto tell = [&](const Message& m) { return dialogs.show && dialogs.show(m.reason + m.line.text()); };
    for (;;) {
        if (!tell(message)) return false;

        auto picker = std::make_shared<ZipPickerState>();
        if (dialogs.open_picker)
            dialogs.open_picker(nullptr, picker);
        else
            zip_picker_done(picker.get(), nullptr, -1);
        while (!picker->done.load(std::memory_order_acquire)) {
            SDL_Event event;
            if (!SDL_PollEvent(&event)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (event.type == SDL_EVENT_DROP_FILE && event.drop.data && links::is_link(event.drop.data))
                link = std::string(event.drop.data).substr(0, 64);
        }

        if (picker->failed) {
            make_folder(f.searched);
            tell({"", tr::line(tr::ROMS_NO_PICKER, {{"folder", tr::line::from_text(f.searched)}})});
            return false;
        }
        if (picker->files.empty()) return false;

        const std::string& picked = picker->files.front();
        std::vector<const tk::GameDesc*> sets;
        std::string why;
        if (!loads(picked, games, sets, why)) {
            message = {"", tr::line(tr::ROMS_NOT_A_SET, {{"file", tr::line::from_text(file_name_of(picked))},
                                                         {"why", tr::line::from_text(why)},
                                                         {"where", copied_into}})};
            continue;
        }
        const tk::GameDesc* edition = troupe_match_game(games);
        const std::string name = edition && lists(sets, edition) ? zip_name(*edition) : base_zip;
        const std::string destination = join(target, name);
        make_folder(target);
        if (!same_file(picked, destination) && !copy_file(picked, destination, why)) {
            message = {"", tr::line(tr::ROMS_NO_COPY,
                                    {{"folder", tr::line::from_text(target)}, {"why", tr::line::from_text(why)}})};
            continue;
        }
        if (same_path(target, f.searched)) keep_rom_copy(f);
        rom_zip = destination;
        return true;
    }
}

std::vector<RomSetChoice> list_rom_sets(const std::string& rom_zip, const tk::GameDesc* const* games) {
    std::vector<std::string> candidates;
    for (const tk::GameDesc* const* g = games; g && *g; ++g) {
        const std::string candidate = join(folder_of(rom_zip), zip_name(**g));
        if (is_file(candidate)) candidates.push_back(candidate);
    }
    bool given_there = false;
    for (const std::string& c : candidates) given_there = given_there || c == rom_zip;
    if (!given_there) candidates.insert(candidates.begin(), rom_zip);

    std::vector<std::vector<const tk::GameDesc*>> sets;
    for (const std::string& c : candidates) sets.push_back(tk::RomSetLoader::list_sets(c, games));

    std::vector<RomSetChoice> choices;
    for (const tk::GameDesc* const* g = games; g && *g; ++g) {
        RomSetChoice choice{*g, ""};
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (!lists(sets[i], *g)) continue;
            if (choice.zip.empty() || fs::path(candidates[i]).stem().string() == (*g)->id) choice.zip = candidates[i];
        }
        if (!choice.zip.empty()) choices.push_back(choice);
    }
    return choices;
}

bool pick_troupe_match_zip(TroupeMatchRequest& request, SDL_Window* window, bool online_board, int32_t online_mode,
                           const ZipPickerOpener& open) {
    if (request.choosing() || online_board || online_mode != 0) return false;
    request.error.clear();
    request.picker = std::make_shared<ZipPickerState>();
    if (open)
        open(window, request.picker);
    else
        zip_picker_done(request.picker.get(), nullptr, -1);
    return true;
}

TroupeMatchOutcome add_troupe_match(TroupeMatchRequest& request, const std::string& rom_zip,
                                    const tk::GameDesc* const* games) {
    TroupeMatchOutcome out;
    if (!request.picker || !request.picker->done.load(std::memory_order_acquire)) return out;
    const std::shared_ptr<ZipPickerState> picker = std::move(request.picker);
    request.picker.reset();

    auto fail = [&](const tr::line& why) {
        out.kind = TroupeMatchOutcome::Kind::failed;
        out.error = why;
        out.log_line = "Game > Add Troupe Match: " + why.english() + "\n";
        request.error = why;
        return out;
    };
    if (picker->failed) return fail(tr::G_ADD_NO_PICKER);
    if (picker->files.empty()) {
        out.kind = TroupeMatchOutcome::Kind::nothing;
        return out;
    }
    const tk::GameDesc* edition = troupe_match_game(games);
    if (!edition) return fail(tr::G_ADD_NOT_TM);

    const std::string& chosen = picker->files.front();
    const std::string target = join(folder_of(rom_zip), zip_name(*edition));
    auto holds_edition = [&](const std::string& zip) {
        return lists(tk::RomSetLoader::list_sets(zip, games), edition);
    };
    auto no_copy = [&](const std::string& why) {
        return fail(tr::line(tr::G_ADD_NO_COPY, {{"why", tr::line::from_text(why)}}));
    };
    std::string why;
    if (holds_edition(chosen)) {
        if (!same_file(chosen, target) && !copy_file(chosen, target, why)) return no_copy(why);
    } else if (exists(target)) {
        return fail(tr::G_ADD_NOT_TM);
    } else {
        // A zip of the edition's own files only needs its parent beside it: the target has it.
        if (!copy_file(chosen, target, why)) return no_copy(why);
        if (!holds_edition(target)) {
            std::error_code ignored;
            fs::remove(target, ignored);
            return fail(tr::G_ADD_NOT_TM);
        }
    }
    out.kind = TroupeMatchOutcome::Kind::added;
    out.game_id = edition->id;
    out.target = target;
    out.log_line =
        "Game > Add Troupe Match: " + chosen + " copied to " + target + "; the game starts again in Troupe Match\n";
    return out;
}
