#include <algorithm>
#include <cmath>

#include "menu/game_menu.h"
#include "menu/markup.h"
#include "menu/overlay_geometry.h"

namespace {

constexpr float two_pi = 6.2831853f;

SDL_FColor colour(int r, int g, int b, float alpha) { return {r / 255.0f, g / 255.0f, b / 255.0f, alpha}; }

overlay_shape quad(const SDL_FPoint (&corners)[4], const SDL_FColor (&colours)[4]) {
    overlay_shape q;
    for (int i = 0; i < 4; ++i) q.vertices.push_back({corners[i], colours[i], {0, 0}});
    q.indices = {0, 1, 2, 0, 2, 3};
    return q;
}

void draw(SDL_Renderer* renderer, const overlay_shape& shape) {
    SDL_RenderGeometry(renderer, nullptr, shape.vertices.data(), static_cast<int>(shape.vertices.size()),
                       shape.indices.data(), static_cast<int>(shape.indices.size()));
}

}  // namespace

overlay_shape spinner_shape(float x0, float y0, float w, float h, float dp, uint64_t ticks) {
    const float cx = x0 + w * 0.5f, cy = y0 + h * 0.5f;
    const float r = std::min(w, h) * 0.5f;
    const float a = r - 5 * dp;
    // A ring 5 dp wide, both edges feathered over 1.5 pixels.
    const float radii[4] = {a - 0.75f, a + 0.75f, r - 0.75f, r + 0.75f};
    const float alphas[4] = {0, 1, 1, 0};
    const float phase = static_cast<float>(ticks % 1000) / 1000.0f * two_pi;
    overlay_shape s;
    s.vertices.reserve(388);
    for (int i = 0; i <= 96; ++i) {
        const float u = i / 96.0f;
        const float angle = 4.712389f * u + phase;
        const float fade = std::min(std::min(u, 1 - u) * 20, 1.0f);
        for (int k = 0; k < 4; ++k)
            s.vertices.push_back({{cx + radii[k] * std::cos(angle), cy + radii[k] * std::sin(angle)},
                                  colour(242, 209, 75, alphas[k] * fade),
                                  {0, 0}});
    }
    s.indices.reserve(1728);
    for (int i = 0; i < 96; ++i)
        for (int k = 0; k < 3; ++k) {
            const int b = 4 * i + k;
            s.indices.insert(s.indices.end(), {b, b + 4, b + 5, b, b + 5, b + 1});
        }
    return s;
}

std::vector<overlay_shape> vs_backdrop_shapes(int width, int height, float v) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float s = std::min(W / 1280, H / 720);
    const float m = W * 0.5f;
    std::vector<overlay_shape> shapes;
    shapes.push_back(
        quad({{0, 0}, {m + 60 * s, 0}, {m - 60 * s, 560 * s}, {0, 560 * s}},
             {colour(244, 210, 76, v), colour(242, 178, 62, v), colour(240, 146, 46, v), colour(241, 165, 53, v)}));
    shapes.push_back(
        quad({{m + 60 * s, 0}, {W, 0}, {W, 560 * s}, {m - 60 * s, 560 * s}},
             {colour(52, 69, 160, v), colour(59, 79, 176, v), colour(36, 48, 107, v), colour(26, 34, 80, v)}));
    const SDL_FColor band = colour(11, 16, 38, v), white = colour(255, 255, 255, v);
    shapes.push_back(quad({{0, 560 * s}, {W, 560 * s}, {W, H}, {0, H}}, {band, band, band, band}));
    shapes.push_back(quad({{0, 560 * s}, {W, 560 * s}, {W, 563 * s}, {0, 563 * s}}, {white, white, white, white}));

    // The badge: a dark disc of radius 65s in a white ring 5s wide, both edges feathered.
    overlay_shape badge;
    const SDL_FPoint c{m, 280 * s};
    badge.vertices.reserve(641);
    badge.vertices.push_back({c, band, {0, 0}});
    const float radii[4] = {65 * s - 0.75f, 65 * s + 0.75f, 70 * s - 0.75f, 70 * s + 0.75f};
    const SDL_FColor ring[4] = {band, white, white, colour(255, 255, 255, 0)};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 160; ++j) {
            const float angle = j * two_pi / 160;
            badge.vertices.push_back(
                {{c.x + radii[k] * std::cos(angle), c.y + radii[k] * std::sin(angle)}, ring[k], {0, 0}});
        }
    badge.indices.reserve(3360);
    for (int j = 0; j < 160; ++j) badge.indices.insert(badge.indices.end(), {0, j + 1, (j + 1) % 160 + 1});
    for (int inner : {1, 161, 321}) {
        const int outer = inner + 160;
        for (int j = 0; j < 160; ++j) {
            const int next = (j + 1) % 160;
            badge.indices.insert(badge.indices.end(),
                                 {inner + j, outer + j, outer + next, inner + j, outer + next, inner + next});
        }
    }
    shapes.push_back(std::move(badge));
    return shapes;
}

void game_menu::draw_spinner() {
    if (!ui->overlay_doc || !ui->renderer) return;
    Rml::Element* card = ui->overlay_doc->GetElementById("notice");
    Rml::Element* spin = card ? card->QuerySelector(".spin") : nullptr;
    if (!spin) return;
    const Rml::Vector2f at = spin->GetAbsoluteOffset(), size = spin->GetSize();
    const float dp = ui->context ? ui->context->GetDensityIndependentPixelRatio() : 1.0f;
    SDL_SetRenderDrawBlendMode(ui->renderer, SDL_BLENDMODE_BLEND);
    draw(ui->renderer, spinner_shape(at.x, at.y, size.x, size.y, dp, ticks()));
}

void game_menu::draw_vs_backdrop(int width, int height) {
    const uint64_t now = ticks();
    // Unsigned differences: past the end (or before the start) they are huge, and the fade
    // stays at 1; update ends the banner before that matters.
    const float v = std::min(static_cast<float>(std::min(vs_until - now, now - vs_start)) / 250.0f, 1.0f);
    if (ui->renderer) {
        SDL_SetRenderDrawBlendMode(ui->renderer, SDL_BLENDMODE_BLEND);
        for (const overlay_shape& shape : vs_backdrop_shapes(width, height, v)) draw(ui->renderer, shape);
    }
    if (Rml::Element* vs = ui->overlay_doc ? ui->overlay_doc->GetElementById("vs") : nullptr)
        vs->SetProperty("opacity", fixed_text(v, 6));
}

void game_menu::set_net(const std::string& markup, const std::string& classes) {
    const std::string key = markup + "\n" + classes;
    if (!ui->overlay_doc || key == net_key) return;
    net_key = key;
    if (Rml::Element* e = ui->overlay_doc->GetElementById("net")) {
        e->SetInnerRML(markup);
        e->SetClassNames(classes);
    }
}

void game_menu::quality_dots(const std::string& text, int level) {
    const char* classes = level <= 0 ? "plain good" : level == 1 ? "plain fair" : "plain poor";
    set_net(text.empty() ? "" : "<span class=\"dot\"></span>" + escape_rml(text), classes);
}
