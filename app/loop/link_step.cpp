#include "app/loop/link_step.h"

#include <cstdio>

#include "app/files/links.h"
#include "localisation/tr.h"

void link_step(uint64_t pass, std::string& pending, const std::string& data_folder, LinkHost& host) {
    if (pass % 60 == 0) {
        std::string handed;
        if (links::take_handed_link(data_folder, handed)) pending = handed;
    }
    if (pending.empty() || pass <= 59 || !host.menu_ready()) return;

    const std::string text = pending;
    pending.clear();
    links::Parsed link;
    if (!links::parse(text, link)) {
        std::fprintf(stderr, "links: not a link this game takes: %s\n", host.masked_copy(text.substr(0, 40)).c_str());
        return;
    }
    const tr::line busy = host.link_busy_reason();
    if (!busy.empty()) {
        host.toast(busy.text(), 4.0);
        std::fprintf(stderr, "links: %s %s: not now (%s)\n", link.verb.c_str(), link.code.c_str(),
                     busy.english().c_str());
        return;
    }
    if (link.game != host.running_game()) {
        host.toast(tr::line(link.game == "qz3tm" ? tr::LINK_IS_TROUPE_MATCH : tr::LINK_IS_REVISION_D).text(), 4.0);
        return;
    }
    const bool named = host.has_online_name();
    tr::line error;
    const bool followed = host.follow_link(link.verb, link.code, error);
    std::string first_tail, second_tail;
    if (!followed)
        first_tail = ": " + error.english();
    else if (!named && link.verb != "watch")
        second_tail = " (a name asked for first)";
    std::fprintf(stderr, "links: %s %s%s%s\n", link.verb.c_str(), link.code.c_str(), first_tail.c_str(),
                 second_tail.c_str());
    host.raise_window();
}
