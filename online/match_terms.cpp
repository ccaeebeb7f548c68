// The lines that tell players the terms of their match and why two copies of the game cannot
// play each other. Character classes are ASCII whatever the locale.
#include "net/http.h"
#include "net/json.h"
#include "online/guest_ram.h"
#include "online/online.h"

namespace {

bool has(const std::string& text, const char* tag) { return text.find(tag) != std::string::npos; }

std::string base_of(const std::string& tag) { return tag.substr(0, tag.find('+')); }

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

tr::line Online::terms_line() const {
    std::vector<tr::line> items;
    items.emplace_back(adapter.terms_flag ? tr::TERM_STAGE_ON : tr::TERM_STAGE_OFF);
    if (adapter.patches_on) {
        const bool own = tag_ostrel, theirs = peer_ostrel == 1, older = adapter.patches_variant != 0;
        if (own && theirs) {
            items.emplace_back(older ? tr::TERM_OSTREL_OLD_BOTH : tr::TERM_OSTREL_BOTH);
        } else if (own) {
            items.emplace_back(older ? tr::TERM_OSTREL_OLD_YOURS : tr::TERM_OSTREL_YOURS);
        } else if (theirs) {
            items.emplace_back(older ? tr::TERM_OSTREL_OLD_THEIRS : tr::TERM_OSTREL_THEIRS);
        } else {
            items.emplace_back(older ? tr::TERM_OSTREL_OLD : tr::TERM_OSTREL_ON);
        }
    } else if (tag_ostrel) {
        items.emplace_back(tr::TERM_OSTREL_OFF);
    }
    if (tag_troupe) {
        int value = adapter.spare;
        if (value < 0 && board && board->desc && board->desc->settings_at != 0 && board->desc->team_size > 0) {
            const int byte = backup_byte(board, uint64_t(board->desc->settings_at) + uint64_t(board->desc->team_size));
            if (byte == 0 || byte == 1) value = byte;
        }
        if (value >= 0) items.emplace_back(value == 1 ? tr::TERM_1V1 : tr::TERM_3V3);
    }
    tr::line terms;
    if (items.size() == 1) {
        terms = items[0];
    } else if (items.size() == 2) {
        terms = tr::line(tr::TERMS_2, {{"a", items[0]}, {"b", items[1]}});
    } else {
        terms = tr::line(tr::TERMS_3, {{"a", items[0]}, {"b", items[1]}, {"c", items[2]}});
    }
    if (adapter.expect_tail) return tr::line(is_host ? tr::THIS_MATCH_YOURS : tr::THIS_MATCH_HOSTS, {{"terms", terms}});
    return tr::line(tr::THIS_MATCH, {{"terms", terms}});
}

tr::line version_apart_line(const std::string& theirs, const std::string& mine) {
    if (base_of(theirs) != base_of(mine)) return {};
    const bool ostrel_theirs = has(theirs, "+ostrel"), ostrel_mine = has(mine, "+ostrel");
    if (ostrel_theirs && !ostrel_mine) return tr::line(tr::APART_OSTREL_THEIRS);
    if (ostrel_mine && !ostrel_theirs) return tr::line(tr::APART_OSTREL_MINE);
    if (ostrel_theirs && ostrel_mine) {
        const bool new_theirs = has(theirs, "+ostrel3"), new_mine = has(mine, "+ostrel3");
        if (new_theirs && !new_mine) return tr::line(tr::APART_OSTREL_NEWER);
        if (new_mine && !new_theirs) return tr::line(tr::APART_OSTREL_OLDER);
    }
    const bool one_theirs = has(theirs, "+1v1"), one_mine = has(mine, "+1v1");
    if (one_theirs && !one_mine) return tr::line(tr::APART_TM_1V1);
    if (one_mine && !one_theirs) return tr::line(tr::APART_TM_3V3);
    const bool stage_theirs = has(theirs, "+stage"), stage_mine = has(mine, "+stage");
    if (stage_theirs && !stage_mine) return tr::line(tr::APART_STAGE_THEIRS);
    if (stage_mine && !stage_theirs) return tr::line(tr::APART_STAGE_MINE);
    return {};
}

tr::line lobby_error_line(const qznet::http::Result& answer, const std::string& code, const std::string& mine) {
    if (answer.status == 0) return tr::line(tr::ONLINE_DOWN);
    qznet::json::Value reply;
    parse_json_reply(answer.body.data(), answer.body.size(), reply);
    const std::string error = reply["error"].str();
    if (error == "no_room") return tr::line(tr::LOBBY_NO_ROOM, {{"code", tr::line::from_text(code)}});
    if (error == "full") return tr::line(tr::LOBBY_ROOM_FULL, {{"code", tr::line::from_text(code)}});
    if (error == "version") {
        const std::string theirs = reply["host_version"].str();
        tr::line apart = version_apart_line(theirs, mine);
        if (!apart.empty()) return apart;
        std::string cleaned;
        for (char c : theirs)
            if (ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_') cleaned += c;
        if (!cleaned.empty())
            return tr::line(tr::LOBBY_HOST_VERSION, {{"theirs", tr::line::from_text(cleaned.substr(0, 40))},
                                                     {"mine", tr::line::from_text(mine)}});
        return tr::line(tr::LOBBY_HOST_OTHER_VERSION, {{"mine", tr::line::from_text(mine)}});
    }
    if (error == "rom") return tr::line(tr::LOBBY_HOST_OTHER_ROM);
    if (error == "game") return tr::line(tr::LOBBY_OTHER_GAME);
    if (error == "busy") return tr::line(tr::LOBBY_BUSY);
    return tr::line(tr::LOBBY_PROBLEM, {{"status", tr::line::from_text(std::to_string(answer.status))}});
}

tr::line version_error_line(const std::string& text, const std::string& mine) {
    static const char* const prefixes[] = {"Your opponent has ", "The host has "};
    const size_t you_have = text.find(", you have ");
    for (const char* prefix : prefixes) {
        const size_t at = text.find(prefix);
        if (at == std::string::npos || you_have == std::string::npos || you_have < at) continue;
        const size_t from = at + std::string(prefix).size();
        if (you_have < from) continue;
        tr::line apart = version_apart_line(text.substr(from, you_have - from), mine);
        if (!apart.empty()) return apart;
    }
    return tr::line::from_text(text);
}
