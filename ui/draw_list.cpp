#include "ui/draw_list.h"

#include "ui/texture_registry.h"

namespace ui {

void DrawList::set_state(int texture, bool clipped, const Rml::Rectanglei& clip) {
    texture_ = texture;
    clipped_ = clipped;
    clip_ = clipped ? clip : Rml::Rectanglei{};
}

void DrawList::add_quad(const Rml::Rectanglef& r, const Rml::Colourb (&colours)[4], Rml::Vector2f uv0,
                        Rml::Vector2f uv1) {
    Batch* batch = used_ > 0 ? &batches_[used_ - 1] : nullptr;
    if (!batch || batch->texture != texture_ || batch->clipped != clipped_ || !(batch->clip == clip_)) {
        if (used_ == batches_.size()) batches_.emplace_back();
        batch = &batches_[used_++];
        batch->texture = texture_;
        batch->clipped = clipped_;
        batch->clip = clip_;
        batch->vertices.clear();
        batch->indices.clear();
    }
    const int base = static_cast<int>(batch->vertices.size());
    batch->vertices.push_back({{r.left, r.top}, colours[0], {uv0.x, uv0.y}});
    batch->vertices.push_back({{r.right, r.top}, colours[1], {uv1.x, uv0.y}});
    batch->vertices.push_back({{r.right, r.bottom}, colours[2], {uv1.x, uv1.y}});
    batch->vertices.push_back({{r.left, r.bottom}, colours[3], {uv0.x, uv1.y}});
    for (int i : {0, 1, 2, 0, 2, 3}) batch->indices.push_back(base + i);
}

void DrawList::clear() {
    used_ = 0;
    texture_ = -1;
    clipped_ = false;
}

int DrawList::flush(Rml::RenderInterface& render, TextureRegistry& textures) {
    int calls = 0;
    bool scissor_on = false;
    Rml::Rectanglei scissor;
    for (size_t i = 0; i < used_; ++i) {
        Batch& b = batches_[i];
        if (b.clipped != scissor_on) {
            render.EnableScissorRegion(b.clipped);
            scissor_on = b.clipped;
            if (b.clipped) render.SetScissorRegion(scissor = b.clip);
        } else if (b.clipped && !(b.clip == scissor)) {
            render.SetScissorRegion(scissor = b.clip);
        }
        const Rml::TextureHandle handle = b.texture >= 0 ? textures.handle(b.texture, &render) : 0;
        // A picture that did not load draws nothing rather than a plain box.
        if (b.texture >= 0 && !handle) continue;
        render.RenderGeometry(b.vertices.data(), static_cast<int>(b.vertices.size()), b.indices.data(),
                              static_cast<int>(b.indices.size()), handle, {0, 0});
        ++calls;
    }
    if (scissor_on) render.EnableScissorRegion(false);
    clear();
    return calls;
}

}  // namespace ui
