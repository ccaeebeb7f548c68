#include "ui/core.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ui/context.h"
#include "ui/core_state.h"

namespace ui {
namespace {

// The engine is one per process, as its calls are free functions: the installed interfaces
// and the state between Initialise and Shutdown.
Rml::SystemInterface* installed_system = nullptr;
Rml::RenderInterface* installed_render = nullptr;
std::unique_ptr<CoreState> state;

}  // namespace

CoreState* core() { return state.get(); }

void log_line(Rml::Log::Type type, const std::string& message) {
    if (installed_system) {
        installed_system->LogMessage(type, message);
        return;
    }
    std::fprintf(stderr, "ui: %s\n", message.c_str());
}

}  // namespace ui

namespace Rml {

void SetSystemInterface(SystemInterface* system) {
    ui::installed_system = system;
    if (ui::state) ui::state->system = system;
}

SystemInterface* GetSystemInterface() { return ui::installed_system; }

void SetRenderInterface(RenderInterface* render) {
    ui::installed_render = render;
    if (ui::state) ui::state->render = render;
}

RenderInterface* GetRenderInterface() { return ui::installed_render; }

bool Initialise() {
    if (ui::state) return true;
    if (!ui::installed_render) {
        ui::log_line(Log::Type::Error, "no render interface is installed");
        return false;
    }
    auto s = std::make_unique<ui::CoreState>();
    if (!s->fonts.ready()) {
        ui::log_line(Log::Type::Error, "FreeType did not start");
        return false;
    }
    s->system = ui::installed_system;
    s->render = ui::installed_render;
    ui::state = std::move(s);
    return true;
}

void Shutdown() {
    if (!ui::state) return;
    ui::state->contexts.clear();
    ui::state->textures.release_all(ui::state->render);
    ui::state.reset();
}

bool IsInitialised() { return ui::state != nullptr; }

Context* CreateContext(const std::string& name, Vector2i dimensions) {
    if (!ui::state || dimensions.x < 0 || dimensions.y < 0 || GetContext(name)) return nullptr;
    ui::state->contexts.push_back(std::make_unique<Context>(name, dimensions));
    return ui::state->contexts.back().get();
}

bool RemoveContext(const std::string& name) {
    if (!ui::state) return false;
    auto& contexts = ui::state->contexts;
    auto it = std::find_if(contexts.begin(), contexts.end(), [&](const auto& c) { return c->GetName() == name; });
    if (it == contexts.end()) return false;
    contexts.erase(it);
    return true;
}

Context* GetContext(const std::string& name) {
    if (!ui::state) return nullptr;
    for (const auto& c : ui::state->contexts)
        if (c->GetName() == name) return c.get();
    return nullptr;
}

bool LoadFontFace(const std::string& file_path, bool fallback_face, Style::FontWeight weight) {
    if (!ui::state) return false;
    std::string error;
    if (!ui::state->fonts.load_face(file_path, 0, std::nullopt, std::nullopt, weight, fallback_face, error)) {
        ui::log_line(Log::Type::Warning, error);
        return false;
    }
    return true;
}

bool LoadFontFace(const std::string& file_path, int face_index, const std::string& family, Style::FontStyle style,
                  Style::FontWeight weight, bool fallback_face) {
    if (!ui::state) return false;
    std::string error;
    if (!ui::state->fonts.load_face(file_path, face_index, family, style, weight, fallback_face, error)) {
        ui::log_line(Log::Type::Warning, error);
        return false;
    }
    return true;
}

void SetFontFallbackOrder(const std::vector<std::string>& families) {
    if (!ui::state) return;
    ui::state->fonts.set_fallback_order(families);
}

void ReleaseTextures(RenderInterface*) {
    if (!ui::state) return;
    ui::state->textures.release_all(ui::state->render);
}

void ReleaseFontResources() {
    if (!ui::state) return;
    ui::state->fonts.release_resources();
}

}  // namespace Rml
