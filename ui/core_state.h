// The engine's state between Rml::Initialise and Rml::Shutdown: the installed interfaces, the
// font engine, the textures and the contexts. Internal to the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/draw_list.h"
#include "ui/font_engine.h"
#include "ui/render_interface.h"
#include "ui/system_interface.h"
#include "ui/texture_registry.h"

namespace Rml {
class Context;
}

namespace ui {

struct CoreState {
    Rml::SystemInterface* system = nullptr;
    Rml::RenderInterface* render = nullptr;
    FontEngine fonts;
    TextureRegistry textures;
    // One texture per glyph atlas page, and the page version it was made from.
    std::vector<std::pair<int, uint32_t>> atlas_textures;
    std::vector<std::unique_ptr<Rml::Context>> contexts;
    DrawList draw_list;  // reused frame after frame
};

// Null outside Initialise .. Shutdown.
CoreState* core();

// A line of the engine's log through the system interface (stderr without one).
void log_line(Rml::Log::Type type, const std::string& message);

}  // namespace ui
