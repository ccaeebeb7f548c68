// Draws the flag sheet of the menus and the name plates: flags.png with the 257 country codes
// of the menus' list, 20 to a row in cells of 50 x 38 pixels, each flag 48 x 36 at (+1, +1) of
// its cell, and flags.rcss, the sprite sheet that names each flag "flag-" + code. Flags are
// simple designs of stripes, crosses, discs and stars, drawn with 4 x 4 samples a pixel;
// countries without a design here get a neutral plate.
//
//   menu-flags <folder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "menu/markup.h"
#include "tests/ui/png_writer.h"

namespace {

constexpr int cell_w = 50, cell_h = 38, flag_w = 48, flag_h = 36, columns = 20;

struct Rgb {
    float r, g, b;
};

Rgb hex(uint32_t c) { return {float(c >> 16 & 255), float(c >> 8 & 255), float(c & 255)}; }

// A flag: the colour at a point of its 48 x 36 field.
using Design = std::function<Rgb(float x, float y)>;

bool in_disc(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}

// A five-pointed star, point up.
bool in_star(float x, float y, float cx, float cy, float r) {
    const float pi = 3.14159265f;
    float px[10], py[10];
    for (int i = 0; i < 10; ++i) {
        const float a = -pi / 2 + i * pi / 5;
        const float rr = i % 2 ? r * 0.382f : r;
        px[i] = cx + rr * std::cos(a), py[i] = cy + rr * std::sin(a);
    }
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
    return inside;
}

Design horizontal(std::vector<uint32_t> bands) {
    return [=](float, float y) {
        return hex(bands[std::min<size_t>(bands.size() - 1, size_t(y * bands.size() / flag_h))]);
    };
}

Design vertical(std::vector<uint32_t> bands) {
    return [=](float x, float) {
        return hex(bands[std::min<size_t>(bands.size() - 1, size_t(x * bands.size() / flag_w))]);
    };
}

// A Nordic cross: an outer cross with a narrower inner one.
Design nordic2(uint32_t field, uint32_t outer, uint32_t inner) {
    return [=](float x, float y) {
        const float cx = 17, cy = 18;
        if (std::fabs(x - cx) < 2.2f || std::fabs(y - cy) < 2.2f) return hex(inner);
        if (std::fabs(x - cx) < 4.4f || std::fabs(y - cy) < 4.4f) return hex(outer);
        return hex(field);
    };
}

Design with_disc(Design base, float cx, float cy, float r, uint32_t colour) {
    return [=](float x, float y) { return in_disc(x, y, cx, cy, r) ? hex(colour) : base(x, y); };
}

Design with_star(Design base, float cx, float cy, float r, uint32_t colour) {
    return [=](float x, float y) { return in_star(x, y, cx, cy, r) ? hex(colour) : base(x, y); };
}

// A crescent opening to the right, and optionally a star beside it.
Design with_crescent(Design base, float cx, float cy, float r, uint32_t colour) {
    return [=](float x, float y) {
        return in_disc(x, y, cx, cy, r) && !in_disc(x, y, cx + r * 0.28f, cy, r * 0.8f) ? hex(colour) : base(x, y);
    };
}

Design with_triangle(Design base, float depth, uint32_t colour) {
    return [=](float x, float y) { return x < depth * (1 - std::fabs(y - 18) / 18) ? hex(colour) : base(x, y); };
}

Design with_canton(Design base, float w, float h, Design canton) {
    return [=](float x, float y) { return x < w && y < h ? canton(x, y) : base(x, y); };
}

Design union_jack() {
    return [](float x, float y) {
        const float u = x / flag_w * 2 - 1, v = y / flag_h * 2 - 1;  // -1 .. 1
        if (std::fabs(u) < 0.09f || std::fabs(v) < 0.12f) return hex(0xC8102E);
        if (std::fabs(u) < 0.17f || std::fabs(v) < 0.22f) return hex(0xFFFFFF);
        const float d1 = std::fabs(u * 0.6f - v * 0.8f), d2 = std::fabs(u * 0.6f + v * 0.8f);
        if (std::min(d1, d2) < 0.06f) return hex(0xC8102E);
        if (std::min(d1, d2) < 0.14f) return hex(0xFFFFFF);
        return hex(0x012169);
    };
}

Design plain(uint32_t c) {
    return [=](float, float) { return hex(c); };
}

std::map<std::string, Design> designs() {
    std::map<std::string, Design> d;
    for (auto [code, a, b, c] : std::vector<std::tuple<const char*, uint32_t, uint32_t, uint32_t>>{
             {"fr", 0x0055A4, 0xFFFFFF, 0xEF4135}, {"it", 0x009246, 0xFFFFFF, 0xCE2B37},
             {"be", 0x000000, 0xFDDA24, 0xEF3340}, {"ie", 0x169B62, 0xFFFFFF, 0xFF883E},
             {"ro", 0x002B7F, 0xFCD116, 0xCE1126}, {"td", 0x002664, 0xFECB00, 0xC60C30},
             {"ng", 0x008751, 0xFFFFFF, 0x008751}, {"pe", 0xD91023, 0xFFFFFF, 0xD91023},
             {"mx", 0x006847, 0xFFFFFF, 0xCE1126}, {"ci", 0xF77F00, 0xFFFFFF, 0x009E60},
             {"gn", 0xCE1126, 0xFCD116, 0x009460}, {"ml", 0x14B53A, 0xFCD116, 0xCE1126},
             {"cm", 0x007A5E, 0xCE1126, 0xFCD116}, {"gt", 0x4997D0, 0xFFFFFF, 0x4997D0},
             {"mf", 0x0055A4, 0xFFFFFF, 0xEF4135}, {"bl", 0x0055A4, 0xFFFFFF, 0xEF4135},
             {"re", 0x0055A4, 0xFFFFFF, 0xEF4135}, {"gp", 0x0055A4, 0xFFFFFF, 0xEF4135},
             {"mq", 0x0055A4, 0xFFFFFF, 0xEF4135}, {"yt", 0x0055A4, 0xFFFFFF, 0xEF4135}})
        d[code] = vertical({a, b, c});
    for (auto [code, a, b, c] : std::vector<std::tuple<const char*, uint32_t, uint32_t, uint32_t>>{
             {"de", 0x000000, 0xDD0000, 0xFFCE00}, {"ru", 0xFFFFFF, 0x0039A6, 0xD52B1E},
             {"nl", 0xAE1C28, 0xFFFFFF, 0x21468B}, {"lu", 0xED2939, 0xFFFFFF, 0x00A1DE},
             {"at", 0xED2939, 0xFFFFFF, 0xED2939}, {"hu", 0xCD2A3E, 0xFFFFFF, 0x436F4D},
             {"bg", 0xFFFFFF, 0x00966E, 0xD62612}, {"ee", 0x0072CE, 0x000000, 0xFFFFFF},
             {"lt", 0xFDB913, 0x006A44, 0xC1272D}, {"ye", 0xCE1126, 0xFFFFFF, 0x000000},
             {"am", 0xD90012, 0x0033A0, 0xF2A800}, {"ga", 0x009E60, 0xFCD116, 0x3A75C4},
             {"sl", 0x1EB53A, 0xFFFFFF, 0x0072C6}, {"bo", 0xD52B1E, 0xF9E300, 0x007934},
             {"ar", 0x74ACDF, 0xFFFFFF, 0x74ACDF}, {"lv", 0x9E3039, 0xFFFFFF, 0x9E3039},
             {"sk", 0xFFFFFF, 0x0B4EA2, 0xEE1C25}, {"si", 0xFFFFFF, 0x005DA4, 0xED1C24},
             {"hr", 0xFF0000, 0xFFFFFF, 0x171796}, {"rs", 0xC6363C, 0x0C4076, 0xFFFFFF},
             {"hn", 0x0073CF, 0xFFFFFF, 0x0073CF}, {"ni", 0x0067C6, 0xFFFFFF, 0x0067C6},
             {"sv", 0x0047AB, 0xFFFFFF, 0x0047AB}, {"py", 0xD52B1E, 0xFFFFFF, 0x0038A8},
             {"gh", 0xCE1126, 0xFCD116, 0x006B3F}, {"et", 0x078930, 0xFCDD09, 0xDA121A},
             {"lb", 0xEE161F, 0xFFFFFF, 0xEE161F}, {"iq", 0xCE1126, 0xFFFFFF, 0x000000},
             {"sy", 0xCE1126, 0xFFFFFF, 0x000000}, {"eg", 0xCE1126, 0xFFFFFF, 0x000000},
             {"ir", 0x239F40, 0xFFFFFF, 0xDA0000}, {"in", 0xFF9933, 0xFFFFFF, 0x138808},
             {"tj", 0xCC0000, 0xFFFFFF, 0x006600}, {"ls", 0x00209F, 0xFFFFFF, 0x009543},
             {"ga", 0x009E60, 0xFCD116, 0x3A75C4}, {"co", 0xFCD116, 0x003893, 0xCE1126},
             {"ve", 0xFFCC00, 0x00247D, 0xCF142B}, {"ec", 0xFFDD00, 0x034EA2, 0xED1C24},
             {"es", 0xAA151B, 0xF1BF00, 0xAA151B}, {"th", 0xA51931, 0x2D2A4A, 0xA51931}})
        d[code] = horizontal({a, b, c});
    for (auto [code, a, b] : std::vector<std::tuple<const char*, uint32_t, uint32_t>>{{"pl", 0xFFFFFF, 0xDC143C},
                                                                                      {"ua", 0x0057B7, 0xFFD700},
                                                                                      {"id", 0xFF0000, 0xFFFFFF},
                                                                                      {"mc", 0xCE1126, 0xFFFFFF},
                                                                                      {"ht", 0x00209F, 0xD21034}})
        d[code] = horizontal({a, b});
    d["co"] = horizontal({0xFCD116, 0xFCD116, 0x003893, 0xCE1126});
    d["es"] = horizontal({0xAA151B, 0xF1BF00, 0xF1BF00, 0xAA151B});
    d["th"] = horizontal({0xA51931, 0xF4F5F8, 0x2D2A4A, 0x2D2A4A, 0xF4F5F8, 0xA51931});
    d["in"] = with_disc(d["in"], 24, 18, 4, 0x000080);
    d["ar"] = with_disc(d["ar"], 24, 18, 4, 0xF6B40E);
    d["jp"] = with_disc(plain(0xFFFFFF), 24, 18, 10.8f, 0xBC002D);
    d["bd"] = with_disc(plain(0x006A4E), 21.6f, 18, 9.6f, 0xF42A41);
    d["pw"] = with_disc(plain(0x0099FF), 21.6f, 18, 9, 0xFFDE00);
    d["kr"] = [](float x, float y) {
        if (!in_disc(x, y, 24, 18, 9)) {
            const float u = std::fabs(x - 24), v = std::fabs(y - 18);
            // The four trigrams as small dark bars in the corners.
            if (u > 12 && u < 18 && v > 8 && v < 14) return hex(0x000000);
            return hex(0xFFFFFF);
        }
        return y < 18 + 4 * std::sin((x - 24) / 9 * 3.14159f) ? hex(0xCD2E3A) : hex(0x0047A0);
    };
    d["se"] = nordic2(0x006AA7, 0xFECC02, 0xFECC02);
    d["fi"] = nordic2(0xFFFFFF, 0x002F6C, 0x002F6C);
    d["dk"] = nordic2(0xC8102E, 0xFFFFFF, 0xFFFFFF);
    d["no"] = nordic2(0xBA0C2F, 0xFFFFFF, 0x00205B);
    d["is"] = nordic2(0x02529C, 0xFFFFFF, 0xDC1E35);
    d["ax"] = nordic2(0x0064AD, 0xFFD300, 0xD21034);
    d["fo"] = nordic2(0xFFFFFF, 0x0065BD, 0xED2939);
    d["ch"] = [](float x, float y) {
        const float u = std::fabs(x - 24), v = std::fabs(y - 18);
        return (u < 3.5f && v < 11) || (v < 3.5f && u < 11) ? hex(0xFFFFFF) : hex(0xDA291C);
    };
    d["ge"] = [](float x, float y) {
        return std::fabs(x - 24) < 3 || std::fabs(y - 18) < 3 ? hex(0xFF0000) : hex(0xFFFFFF);
    };
    d["gb"] = union_jack();
    d["us"] = with_canton(horizontal({0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF,
                                      0xB22234, 0xFFFFFF, 0xB22234, 0xFFFFFF, 0xB22234}),
                          20, 19.4f, [](float x, float y) {
                              const int cx = int(x / 4), cy = int(y / 3.9f);
                              const float fx = x - cx * 4 - 2, fy = y - cy * 3.9f - 1.95f;
                              return fx * fx + fy * fy < 0.9f ? hex(0xFFFFFF) : hex(0x3C3B6E);
                          });
    d["cn"] = with_star(plain(0xEE1C25), 9, 9, 5.4f, 0xFFFF00);
    d["vn"] = with_star(plain(0xDA251D), 24, 18, 10, 0xFFFF00);
    d["tr"] = with_star(with_crescent(plain(0xE30A17), 18, 18, 9, 0xFFFFFF), 28, 18, 4, 0xFFFFFF);
    d["br"] = [](float x, float y) {
        if (in_disc(x, y, 24, 18, 7.5f)) return hex(0x002776);
        if (std::fabs(x - 24) / 20 + std::fabs(y - 18) / 14 < 1) return hex(0xFEDF00);
        return hex(0x009C3B);
    };
    d["au"] = with_star(with_canton(plain(0x012169), 24, 18, union_jack()), 12, 27, 4, 0xFFFFFF);
    d["nz"] = with_star(with_star(with_canton(plain(0x012169), 24, 18, union_jack()), 36, 12, 3, 0xCC142B), 36, 26, 3,
                        0xCC142B);
    d["il"] = [](float x, float y) {
        if ((y > 4 && y < 8) || (y > 28 && y < 32)) return hex(0x0038B8);
        const float u = std::fabs(x - 24), v = y - 18;
        // The star of David: two triangles' outlines.
        auto triangles = [&](float h) { return (v > -h && u < (v + h) * 0.577f) || (-v > -h && u < (h - v) * 0.577f); };
        return triangles(7) && !triangles(5.2f) ? hex(0x0038B8) : hex(0xFFFFFF);
    };
    d["gr"] = with_canton(
        horizontal({0x0D5EAF, 0xFFFFFF, 0x0D5EAF, 0xFFFFFF, 0x0D5EAF, 0xFFFFFF, 0x0D5EAF, 0xFFFFFF, 0x0D5EAF}), 20, 20,
        [](float x, float y) {
            return std::fabs(x - 10) < 2 || std::fabs(y - 10) < 2 ? hex(0xFFFFFF) : hex(0x0D5EAF);
        });
    d["cl"] = with_star(with_canton(horizontal({0xFFFFFF, 0xD52B1E}), 18, 18, plain(0x0039A6)), 9, 9, 4.5f, 0xFFFFFF);
    d["cu"] = with_star(with_triangle(horizontal({0x002A8F, 0xFFFFFF, 0x002A8F, 0xFFFFFF, 0x002A8F}), 20, 0xCB1515), 7,
                        18, 4, 0xFFFFFF);
    d["pr"] = with_star(with_triangle(horizontal({0xED0000, 0xFFFFFF, 0xED0000, 0xFFFFFF, 0xED0000}), 20, 0x0050F0), 7,
                        18, 4, 0xFFFFFF);
    d["cz"] = with_triangle(horizontal({0xFFFFFF, 0xD7141A}), 24, 0x11457E);
    d["ph"] = with_star(with_triangle(horizontal({0x0038A8, 0xCE1126}), 26, 0xFFFFFF), 9, 18, 3.5f, 0xFCD116);
    d["ca"] = [](float x, float y) {
        if (x < 12 || x >= 36) return hex(0xD80621);
        return in_star(x, y + 1, 24, 18, 8) ? hex(0xD80621) : hex(0xFFFFFF);
    };
    d["pt"] = with_disc(vertical({0x006600, 0x006600, 0xFF0000, 0xFF0000, 0xFF0000}), 19.2f, 18, 6, 0xFFCC00);
    d["eu"] = [](float x, float y) {
        for (int i = 0; i < 12; ++i) {
            const float a = i * 3.14159265f / 6;
            if (in_disc(x, y, 24 + 11 * std::cos(a), 18 + 11 * std::sin(a), 1.6f)) return hex(0xFFDD00);
        }
        return hex(0x003399);
    };
    d["un"] = [](float x, float y) {
        const float r = std::hypot(x - 24, y - 18);
        return (r < 9 && r > 7.6f) || (r < 5 && r > 3.8f) || (r < 9 && std::fabs(x - 24) < 0.7f) ? hex(0xFFFFFF)
                                                                                                 : hex(0x009EDB);
    };
    d["tw"] = with_disc(with_canton(plain(0xFE0000), 24, 18, plain(0x000095)), 12, 9, 4.5f, 0xFFFFFF);
    d["kp"] = with_star(with_disc(horizontal({0x024FA2, 0xFFFFFF, 0xED1C27, 0xED1C27, 0xED1C27, 0xFFFFFF, 0x024FA2}),
                                  16, 18, 6, 0xFFFFFF),
                        16, 18, 5.6f, 0xED1C27);
    d["hk"] = with_star(plain(0xDE2910), 24, 18, 8, 0xFFFFFF);
    d["sa"] = [](float x, float y) {
        return std::fabs(y - 25) < 1 && std::fabs(x - 24) < 12 ? hex(0xFFFFFF) : hex(0x006C35);
    };
    d["pk"] = with_star(with_crescent(vertical({0xFFFFFF, 0x01411C, 0x01411C, 0x01411C}), 29, 18, 8, 0xFFFFFF), 33, 14,
                        3, 0xFFFFFF);
    d["ma"] = [](float x, float y) {
        const bool ring = in_star(x, y, 24, 18, 9) && !in_star(x, y, 24, 18.4f, 6.6f);
        return ring ? hex(0x006233) : hex(0xC1272D);
    };
    d["dz"] = with_star(with_crescent(vertical({0x006633, 0xFFFFFF}), 23, 18, 9, 0xD21034), 28, 18, 3.5f, 0xD21034);
    d["tn"] = with_star(with_crescent(with_disc(plain(0xE70013), 24, 18, 10, 0xFFFFFF), 22, 18, 7, 0xE70013), 26, 18, 3,
                        0xE70013);
    d["za"] = [](float x, float y) {
        const float v = std::fabs(y - 18);
        if (x < 12 - v * 0.66f) return hex(0x000000);
        if (x < 15 - v * 0.66f) return hex(0xFFB612);
        // The green Y lying on its side, edged in white.
        const float off = x < 20 ? std::fabs(v - (20 - x) * 0.9f) : v;
        if (off < 3.5f) return hex(0x007A4D);
        if (off < 5.5f) return hex(0xFFFFFF);
        return y < 18 ? hex(0xE03C31) : hex(0x001489);
    };
    d["xx"] = [](float x, float y) {
        // No country: a plain plate with a dot.
        const bool edge = x < 2 || y < 2 || x > 46 || y > 34;
        return edge ? hex(0x5D6690) : in_disc(x, y, 24, 18, 3) ? hex(0x8D97C0) : hex(0x2A3160);
    };
    return d;
}

// Countries without a design: a plate in the menus' colours.
Rgb neutral(float x, float y) {
    const bool edge = x < 1.5f || y < 1.5f || x > 46.5f || y > 34.5f;
    if (edge) return hex(0x5D6690);
    const float r = std::hypot(x - 24, y - 18);
    if (r < 10 && r > 8.6f) return hex(0x8D97C0);
    if (r < 10 && (std::fabs(x - 24) < 0.7f || std::fabs(y - 18) < 0.7f)) return hex(0x8D97C0);
    return hex(0x2A3160);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: menu-flags <folder>\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const int rows = (country_count + columns - 1) / columns;
    const int width = columns * cell_w, height = rows * cell_h;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    const std::map<std::string, Design> known = designs();
    std::string sheet =
        "/* Written by menu-flags: the flag sheet, one sprite \"flag-\" + code per country. */\n@spritesheet flags {\n"
        "    src: flags.png;\n";
    for (int i = 0; i < country_count; ++i) {
        const std::string code(country_codes + i * 3, 2);
        const auto it = known.find(code);
        const Design design = it != known.end() ? it->second : Design(neutral);
        const int ox = i % columns * cell_w + 1, oy = i / columns * cell_h + 1;
        for (int y = 0; y < flag_h; ++y)
            for (int x = 0; x < flag_w; ++x) {
                Rgb sum{0, 0, 0};
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const Rgb c = design(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                        sum.r += c.r, sum.g += c.g, sum.b += c.b;
                    }
                uint8_t* p = &rgba[(static_cast<size_t>(oy + y) * width + ox + x) * 4];
                p[0] = static_cast<uint8_t>(std::lround(sum.r / 16));
                p[1] = static_cast<uint8_t>(std::lround(sum.g / 16));
                p[2] = static_cast<uint8_t>(std::lround(sum.b / 16));
                p[3] = 255;
            }
        sheet += "    flag-" + code + ": " + std::to_string(ox) + "px " + std::to_string(oy) + "px 48px 36px;\n";
    }
    sheet += "}\n";
    std::string error;
    if (!uitest::write_png(folder + "/flags.png", rgba.data(), width, height, width * 4, error)) {
        std::fprintf(stderr, "menu-flags: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(folder + "/flags.rcss", std::ios::binary);
    out << sheet;
    if (!out) {
        std::fprintf(stderr, "menu-flags: %s/flags.rcss cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
