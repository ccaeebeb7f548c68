// Small read-outs over the Zavid 2 record for the room's logic, the host's glue and the room's
// pages and screens, the re-send book of the owner's requests, and the Zavid 2 log. Those that
// read `Online`'s record answer with their empty value when there is none.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "localisation/lookup.h"
#include "localisation/tr.h"
#include "net/http_socket.h"
#include "online/online.h"
#include "online/online_texts.h"

Online::Room2::Room2() = default;
Online::Room2::~Room2() = default;

void room2_log(const std::string& line) { online_log(line); }

std::vector<int> room2_line_rows(int count, int own, int rows) {
    std::vector<int> out;
    if (rows >= count) {
        for (int i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    if (own > 0 && own >= rows && own <= count) {
        // This member would fall outside the first rows - 1: the head, a gap, this member, and
        // what comes after it.
        const int after = count - own;
        const int k = rows - 2 - (after > 0 ? 1 : 0);
        for (int i = 0; i < k; ++i) out.push_back(i);
        out.push_back(-(own - 1 - std::max(k, 0)));
        out.push_back(own - 1);
        if (after == 1) out.push_back(count - 1);
        if (after > 1) out.push_back(-after);
        return out;
    }
    const int m = rows - 1;
    for (int i = 0; i < m; ++i) out.push_back(i);
    out.push_back(-(count - std::max(m, 0)));
    return out;
}

std::string room2_streak_text(int n) {
    if (n < 1) return {};
    if (n == 1) return tr::str(tr::ROOM2_STREAK_1);
    return tr::format(tr::ROOM2_STREAK, {{"n", std::to_string(n)}});
}

std::string room2_streak_text_2(int n) {
    if (n < 1) return {};
    if (n == 1) return tr::str(tr::ROOM2_STREAK_1);
    return tr::format(tr::ROOM2_WINS_N, {{"n", std::to_string(n)}});
}

int room2_rows_for_height(float height) {
    const float more = std::trunc((height - 720.0f + 0.5f) / 28.0f);
    return 15 + std::max(0, int(more));
}

int32_t Online::room2_ready_seconds() const {
    if (!room2 || !room2->ready_check_you || room2->start_sent) return -1;
    const double left = std::trunc((room2->ready_deadline - now_ms) / 1000.0 + 0.99);
    return int32_t(std::max(0.0, left));
}

int32_t Online::room2_notice(std::string& name) const {
    if (!room2 || room2->notice_kind == 0 || now_ms >= room2->notice_until) return 0;
    name = room2->notice_name;
    return room2->notice_kind;
}

void Online::room2_clear_line_notice() {
    if (room2 && room2->notice_kind == 1) room2->notice_kind = 0;
}

bool Online::room2_table_live() const {
    if (!room2 || !room2->at_table) return false;
    const Room2& r = *room2;
    if (r.ready_check && !r.ready_check_you) return true;
    const bool someone_ready = std::any_of(r.line.begin(), r.line.end(), [](const Room2Member& m) { return m.ready; });
    if (!someone_ready) return false;
    if (r.reported_match != r.match) {
        // The table must have gone one match on from the one reported.
        if (r.phase != "PLAYING" || r.reported_match < 0 || r.match != r.reported_match + 1) return false;
    }
    return r.phase == "PLAYING" || r.phase == "DECIDED" || r.phase == "READY";
}

void Online::room2_latch_match() {
    if (!room2 || (mode != 3 && mode != 4)) return;
    Room2& r = *room2;
    if (r.tmatch_n < 0) return;
    if (mode == 4 && r.watched_pair != r.pair_serial) return;
    if (mode == 3 && (!r.at_table || r.tmatch_n < r.take_match)) return;
    r.shown_match = r.tmatch_n;
    r.shown_streak = r.tmatch_streak;
    r.shown_holder_side = r.holder_side;
    r.shown_pair = r.pair_serial;
}

int32_t Online::room2_side_streak(bool side_b) const {
    if (!room2 || !room2->has_state) return 0;
    const Room2& r = *room2;
    if (r.shown_streak <= 0 || r.shown_holder_side.empty()) return 0;
    if (mode == 4 && r.shown_pair != r.watched_pair) return 0;
    if (mode == 3 && (!r.at_table || r.shown_match < r.take_match)) return 0;
    return r.shown_holder_side == (side_b ? "b" : "a") ? r.shown_streak : 0;
}

int32_t room2_line_count(const Online::Room2& room) {
    if (room.pos <= 0 || !room.in_line_ready || room.line.size() < size_t(room.pos)) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < room.pos; ++i)
        if (room.line[size_t(i)].ready || i == room.pos - 1) ++count;
    return count;
}

std::string room2_next_name(const Online::Room2& room) {
    if (room.ready_check && room.ready_check_pos > 0 && room.line.size() >= size_t(room.ready_check_pos))
        return room.line[size_t(room.ready_check_pos - 1)].name;
    for (const Online::Room2Member& m : room.line)
        if (m.ready) return m.name;
    return {};
}

bool Online::room2_poll_soon(double age_ms) {
    if (!room2) return false;
    if (room2->socket && room2->socket->state() == 1) return false;
    if (age_ms >= now_ms - room2->last_state_ms) return false;
    room2->next_poll_ms = std::min(now_ms, room2->next_poll_ms);
    return true;
}

void Online::room2_op_answered(const std::string& op, const std::string& error) {
    if (!room2) return;
    std::vector<Room2Intent>& intents = room2->intents;
    for (size_t i = 0; i < intents.size();) {
        if (intents[i].op != op) {
            ++i;
            continue;
        }
        if (error == "busy") {
            intents[i].due_ms = std::max(now_ms + 3000.0, intents[i].due_ms);
            ++i;
        } else {
            intents.erase(intents.begin() + std::ptrdiff_t(i));
        }
    }
}

namespace {

Online::Room2Latest* latest_of(Online::Room2Requests& book, const std::string& kind) {
    for (Online::Room2Latest& entry : book.latest)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

void drop_resends(Online::Room2Requests& book, const std::string& kind) {
    std::erase_if(book.resends, [&](const Online::Room2Resend& r) { return r.kind == kind; });
}

}  // namespace

int32_t room2_drop_setting(Online::Room2Requests& book, const std::string& name) {
    drop_resends(book, name);
    const int32_t serial = ++book.serial;
    if (Online::Room2Latest* entry = latest_of(book, name))
        entry->serial = serial;
    else
        book.latest.push_back({name, serial});
    return serial;
}

bool room2_find_or_add(Online::Room2Requests& book, const std::string& kind, const std::string& body, int32_t serial,
                       int32_t tries, double now) {
    const Online::Room2Latest* entry = latest_of(book, kind);
    if ((entry ? entry->serial : 0) != serial || tries > 4) return false;
    drop_resends(book, kind);
    const double wait = 3000.0 * std::ldexp(1.0, tries - 1);
    book.resends.push_back({kind, body, serial, tries, now + wait});
    return true;
}
