#include <algorithm>
#include <cmath>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"

namespace {

std::string vs_foot(const char* side, const std::string& text) {
    if (text.empty()) return "";
    return std::string("<div class=\"ft ") + side + "\">" + escape_rml(text) + "</div>";
}

std::string stat_cell(const std::string& label, const std::string& value, int width, const std::string& cls) {
    std::string out = "<div class=\"c " + cls + "\" style=\"width: " + std::to_string(width) + "dp;\">";
    if (!label.empty()) out += "<span class=\"l\">" + escape_rml(label) + "</span>";
    return out + "<span class=\"v\">" + escape_rml(value) + "</span></div>";
}

// Names from peers and the lobby: past 10 bytes, the first 9 (back to a whole character) and
// an ellipsis.
std::string short_name(const std::string& name) {
    if (name.size() <= 10) return name;
    return std::string(utf8_prefix(name, 9)) + "\u2026";
}

std::string signed_fixed(double v) { return (std::signbit(v) ? "" : "+") + fixed_text(v, 1); }

}  // namespace

void game_menu::vs_banner(const vs_banner_text& t, double seconds) {
    if (!ui->overlay_doc) return;
    Rml::Element* vs = ui->overlay_doc->GetElementById("vs");
    if (!vs) return;
    const std::string markup =
        "<div class=\"fl left\">" + flag_img(t.left_flag) + "</div><div class=\"pl left\">" + escape_rml(t.left_label) +
        "</div><div class=\"nm left\">" + escape_rml(t.left_name) + "</div>" + vs_foot("left", t.left_foot) +
        "<div class=\"fl right\">" + flag_img(t.right_flag) + "</div><div class=\"pl right\">" +
        escape_rml(t.right_label) + "</div><div class=\"nm right\">" + escape_rml(t.right_name) + "</div>" +
        vs_foot("right", t.right_foot) + "<div class=\"badge\"><div>VS</div></div><div class=\"bar" +
        (t.sub.empty() ? " one" : "") + "\"><div class=\"line" + (t.relay ? " relay" : "") +
        "\"><span class=\"dot\"></span>" + escape_rml(t.line) + "</div><div class=\"sub\">" + escape_rml(t.sub) +
        "</div></div>";
    const uint64_t now = ticks();
    const uint64_t duration = static_cast<uint64_t>(seconds * 1000);
    const bool up = now < vs_until;
    if (!up || markup != vs_markup) {
        vs_markup = markup;
        vs->SetInnerRML(markup);
        ui->overlay_doc->UpdateDocument();
        // Names too long for their half of the window shrink, down to 30 % of their size.
        const float dp = ui->context ? ui->context->GetDensityIndependentPixelRatio() : 1.0f;
        const float width = ui->context ? static_cast<float>(ui->context->GetDimensions().x) : 1280.0f;
        const float room = width / 2 - 162 * dp;
        for (int i = 0; i < vs->GetNumChildren(); ++i) {
            Rml::Element* child = vs->GetChild(i);
            if (!child->IsClassSet("nm")) continue;
            const float w = child->GetOffsetWidth();
            if (w > room) child->SetProperty("font-size", fixed_text(std::max(room / w, 0.3f) * 92 * dp, 6) + "px");
        }
        vs->SetProperty("visibility", "visible");
        vs_hidden = false;
        if (!up) {
            vs_start = ticks();
            vs_until = vs_start + duration;
            return;
        }
    }
    // A renewal only moves the end later and does not fade the banner in again.
    vs_until = std::max(vs_until, ticks() + duration);
}

void game_menu::link_stats(const link_stats_info& s) {
    const std::string name = short_name(s.name);
    const std::string next = short_name(s.next_name);
    const bool playing = !s.watching;
    const std::string watchers = std::to_string(std::min(s.watchers, 99999));
    std::string watchers_cell, next_cell, match_cell, lost_cell, ping_cell, delay_cell, rb_cell, route_cell;
    if (s.watchers > 0) watchers_cell = stat_cell(tr::str(tr::CELL_WATCHING), watchers, 112, "eye");
    if (!s.next_name.empty())
        next_cell = stat_cell(tr::str(tr::ROOM2_TAG_NEXT), next, 150, s.next_is_me ? "next me" : "next");
    if (s.watching && !s.match_line.empty()) match_cell = stat_cell("", s.match_line, 220, "mid");
    if (playing && s.lost) lost_cell = stat_cell("", tr::str(tr::CELL_INTERRUPTED), 222, "lost");
    if (playing && !s.lost) {
        ping_cell = stat_cell(tr::str(tr::CELL_PING), std::to_string(std::min(s.ping, 9999)), 86, "");
        delay_cell = stat_cell(tr::str(tr::CELL_DELAY), std::to_string(s.delay), 76, "");
        rb_cell = stat_cell(tr::str(tr::CELL_RB), std::to_string(s.rollback), 50, "");
    }
    if (playing)
        route_cell = stat_cell("", tr::str(s.relay ? tr::CELL_RELAY : tr::CELL_DIRECT), 78,
                               s.relay ? "via relay" : "via direct");
    const std::string dot = ui->mono_font ? "\u25CF" : "\u2022";
    auto name_cell = [&](int width, const std::string& text) {
        return "<div class=\"row\"><div class=\"c name\" style=\"width: " + std::to_string(width) +
               "dp;\"><span class=\"v\">" + escape_rml(text) + "</span><span class=\"dot\">" + dot + "</span></div>";
    };
    if (s.watching) {
        const std::string label =
            s.watchers > 0 ? tr::format(tr::CELL_WATCHING_N, {{"n", watchers}}) : tr::str(tr::CELL_WATCHING);
        set_net(name_cell(166, label) + match_cell + next_cell + "</div>", s.quality > 0 ? "cells fair" : "cells good");
        return;
    }
    std::string markup = name_cell(118, name) + (s.lost ? lost_cell : ping_cell + delay_cell + rb_cell) + route_cell +
                         watchers_cell + next_cell + "</div>";
    if (s.details && !s.lost) {
        markup = "<div class=\"row two\">" + stat_cell(tr::str(tr::CELL_JITTER), fixed_text(s.jitter, 0), 92, "") +
                 stat_cell(tr::str(tr::CELL_RB_AVG), fixed_text(s.rollback_avg, 1), 92, "") +
                 stat_cell(tr::str(tr::CELL_AHEAD), signed_fixed(s.ahead), 86, "") +
                 stat_cell(tr::str(tr::CELL_FRAME), fixed_text(s.frame, 1), 92, "") + "</div>" + markup;
    }
    const char* classes = s.lost           ? "cells poor"
                          : s.quality <= 0 ? "cells good"
                          : s.quality == 1 ? "cells fair"
                                           : "cells poor";
    set_net(markup, classes);
}
