#include "ui/texture_registry.h"

#include "ui/core_state.h"

namespace ui {

int TextureRegistry::add_file(const std::string& path) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].generator && entries_[i].path == path) return static_cast<int>(i);
    Entry entry;
    entry.path = path;
    entries_.push_back(std::move(entry));
    return static_cast<int>(entries_.size()) - 1;
}

int TextureRegistry::add_generated(Generator generator) {
    Entry entry;
    entry.generator = std::move(generator);
    entries_.push_back(std::move(entry));
    return static_cast<int>(entries_.size()) - 1;
}

bool TextureRegistry::make(Entry& e, Rml::RenderInterface* render) {
    if (e.handle) return true;
    if (e.failed || !render) return false;
    if (e.generator) {
        std::vector<uint8_t> rgba;
        Rml::Vector2i size;
        if (!e.generator(rgba, size) || !render->GenerateTexture(e.handle, rgba.data(), size)) {
            e.handle = 0;
            return false;
        }
        e.size = size;
        return true;
    }
    if (!render->LoadTexture(e.handle, e.size, e.path) || !e.handle) {
        e.handle = 0;
        e.failed = true;
        log_line(Rml::Log::Type::Warning, "the picture " + e.path + " does not load");
        return false;
    }
    return true;
}

Rml::TextureHandle TextureRegistry::handle(int id, Rml::RenderInterface* render) {
    if (id < 0 || id >= static_cast<int>(entries_.size())) return 0;
    Entry& e = entries_[id];
    return make(e, render) ? e.handle : 0;
}

Rml::Vector2i TextureRegistry::size(int id, Rml::RenderInterface* render) {
    if (id < 0 || id >= static_cast<int>(entries_.size())) return {};
    Entry& e = entries_[id];
    return make(e, render) ? e.size : Rml::Vector2i{};
}

void TextureRegistry::invalidate(int id, Rml::RenderInterface* render) {
    if (id < 0 || id >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[id];
    if (e.handle && render) render->ReleaseTexture(e.handle);
    e.handle = 0;
}

void TextureRegistry::release_all(Rml::RenderInterface* render) {
    for (Entry& e : entries_) {
        if (e.handle && render) render->ReleaseTexture(e.handle);
        e.handle = 0;
        e.failed = false;
    }
}

}  // namespace ui
