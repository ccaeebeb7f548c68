// The opponent's shown name, the names of the two sides and the one-line status of the running
// online activity, for the online screens. Pure reads of the driver's state.
#include "localisation/lookup.h"
#include "online/online.h"
#include "online/text_cleaning.h"

namespace {

tr::line named(tr::text id, const std::string& name) { return tr::line(id, {{"name", tr::line::from_text(name)}}); }

}  // namespace

std::string Online::peer_name() const {
    if (!session) return "";
    std::string name = clean_player_name(session->peer_name);
    if (name.empty()) name = clean_player_name(opponent_name);
    if (name.empty()) name = is_host ? "PLAYER 2" : "PLAYER 1";
    return name;
}

std::string Online::opponent_shown_name() const {
    if (session && !session->peer_name.empty()) return peer_name();
    return clean_player_name(opponent_name);
}

std::string Online::side_name(int side) const {
    if (mode == 4) return clean_player_name(watch_names[side & 1]);
    if (!session) return "";
    if (side == 1 - int(is_host)) return clean_player_name(player_name);
    return peer_name();
}

std::string Online::status_text() const {
    if (mode == 4) return status_word();
    const std::string name = session && !session->peer_name.empty() ? peer_name() : clean_player_name(opponent_name);
    const bool with_name = !name.empty();
    if (lobby_active) {
        const bool relay = room_link && room_link->settled_on_relay();
        if (ping_check) {
            if (with_name) return named(relay ? tr::ST_CHECKING_PING_RELAY : tr::ST_CHECKING_PING, name).text();
            return tr::str(relay ? tr::ST_CHECKING_PING_ANON_RELAY : tr::ST_CHECKING_PING_ANON);
        }
        const tr::line code = tr::line::from_text(room_code_text());
        switch (lobby_phase) {
        case 1: return tr::str(tr::ST_GETTING_READY);
        case 2: return tr::str(tr::ST_OPENING_ROOM);
        case 3:
            if (!random_mode) return tr::str(tr::SEND_THE_CODE);
            return with_name ? named(tr::ST_CONNECTING_TO, name).text() : tr::str(tr::ST_CONNECTING_OPPONENT);
        case 4:
            if (line_position > 0)
                return tr::line(tr::IN_LINE, {{"code", code},
                                              {"n", tr::line::from_text(std::to_string(line_position))},
                                              {"of", tr::line::from_text(std::to_string(line_total))}})
                    .text();
            if (join_deadline_ms > now_ms) {
                if (!rejoin_name.empty())
                    return tr::line(tr::ST_WAITING_REOPEN, {{"name", tr::line::from_text(rejoin_name)}, {"code", code}})
                        .text();
                return tr::line(tr::ST_WAITING_HOST_REOPEN, {{"code", code}}).text();
            }
            return tr::line(tr::ST_FINDING_ROOM, {{"code", code}}).text();
        case 5:
            if (!join_failure.empty()) return join_failure.text();
            if (players_searching <= 1) return tr::str(tr::ST_LOOKING);
            return tr::line(tr::ST_LOOKING_N, {{"n", tr::line::from_text(std::to_string(players_searching - 1))}})
                .text();
        case 6:
            if (session && session->started) return tr::str(relay ? tr::ST_STARTING_RELAY : tr::ST_STARTING);
            if (session && room_link && room_link->settled()) {
                if (with_name) return named(relay ? tr::ST_CONNECTED_READY_RELAY : tr::ST_CONNECTED_READY, name).text();
                return tr::str(relay ? tr::ST_CONNECTED_READY_ANON_RELAY : tr::ST_CONNECTED_READY_ANON);
            }
            return with_name ? named(tr::ST_CONNECTING_TO, name).text() : tr::str(tr::ST_CONNECTING_OTHER);
        default: break;
        }
    }
    if (!session) return "";
    switch (mode) {
    case 1: return with_name ? named(tr::ST_JOINING_YOU, name).text() : tr::str(tr::ST_WAITING_PLAYER);
    case 2:
        if (session->started) return tr::str(tr::ST_STARTING);
        if (with_name) return named(tr::ST_GETTING_SETTINGS, name).text();
        return named(tr::ST_CONNECTING_TO, join_address).text();
    case 3: return named(tr::ST_PLAYING, name).text();
    default: return "";
    }
}

std::string Online::playing_value() const {
    const int ms = session ? int(session->rtt + 0.5) : 0;
    std::string value =
        peer_name() + "   " + tr::line(tr::N_MS, {{"n", tr::line::from_text(std::to_string(ms))}}).text();
    if (room_link && room_link->settled_on_relay()) value += "   " + tr::str(tr::MR_RELAY);
    if (session && session->interrupted) value += "   " + tr::str(tr::MR_INTERRUPTED);
    return value;
}
