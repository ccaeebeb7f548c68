#include "menu/markup.h"

#include <charconv>
#include <cmath>
#include <cstring>

const char country_codes[] =
    "ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br bs bt bv bw by bz "
    "ca cc cd cf cg ch ci ck cl cm cn co cp cr cu cv cw cx cy cz de dg dj dk dm do dz ec ee eg eh er es et eu fi fj "
    "fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu ic id ie il im in io iq "
    "ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk "
    "ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pc pe pf pg ph pk pl pm "
    "pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg "
    "th tj tk tl tm tn to tr tt tv tw tz ua ug um un us uy uz va vc ve vg vi vn vu wf ws xk xx ye yt za zm zw";

static_assert(sizeof(country_codes) - 1 == country_count * 3 - 1);

std::string escape_rml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escaped(std::string_view text) { return escape_rml(text); }

std::string key_cap(std::string_view name) { return "<span class=\"key\">" + escape_rml(name) + "</span>"; }

std::string row_markup(int index, int selected, std::string_view classes) {
    std::string out = "class=\"row";
    if (!classes.empty()) {
        out += ' ';
        out += classes;
    }
    if (index == selected) out += " selected";
    out += "\" id=\"r" + std::to_string(index) + "\"";
    return out;
}

int country_index(std::string_view code) {
    if (code.size() != 2) return -1;
    for (int i = 0; i < country_count; ++i)
        if (country_codes[i * 3] == code[0] && country_codes[i * 3 + 1] == code[1]) return i;
    return -1;
}

std::string flag_img(std::string_view code) {
    if (code.size() != 2) return "";
    // Setting bit 5 lowers letters; other bytes change as that bit says, and then match nothing.
    const char lowered[2] = {static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20)};
    const std::string_view pair(lowered, 2);
    if (country_index(pair) < 0) return "";
    return "<img class=\"vflag\" sprite=\"flag-" + std::string(pair) + "\"/>";
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    // Back over continuation bytes to the first byte of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string fixed_text(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}
