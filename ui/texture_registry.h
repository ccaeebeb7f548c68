// Every texture the engine draws with: pictures from files and textures it generates (the
// glyph atlas pages). Textures are made through the render interface on first use and after
// each release, so a renderer reset only costs their making again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/render_interface.h"

namespace ui {

class TextureRegistry {
public:
    // Fills premultiplied RGBA pixels and their size; false when it has nothing.
    using Generator = std::function<bool(std::vector<uint8_t>& rgba, Rml::Vector2i& size)>;

    // The same file always gives the same id.
    int add_file(const std::string& path);
    int add_generated(Generator generator);

    // The texture's handle, made when needed; 0 when it cannot be made (a file that does not
    // load is reported once and not tried again until release_all).
    Rml::TextureHandle handle(int id, Rml::RenderInterface* render);
    // Size in pixels; makes the texture when it is not made yet; 0 x 0 when it cannot.
    Rml::Vector2i size(int id, Rml::RenderInterface* render);
    // The pixels changed: the texture is made again on next use.
    void invalidate(int id, Rml::RenderInterface* render);
    // Releases every made texture; each is made again on next use.
    void release_all(Rml::RenderInterface* render);

private:
    struct Entry {
        std::string path;
        Generator generator;
        Rml::TextureHandle handle = 0;
        Rml::Vector2i size;
        bool failed = false;
    };
    bool make(Entry& entry, Rml::RenderInterface* render);
    std::vector<Entry> entries_;
};

}  // namespace ui
