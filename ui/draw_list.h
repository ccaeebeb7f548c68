// Geometry collected for one frame, merged into as few draw calls as the textures and scissor
// rectangles allow, and handed to the render interface. Internal.
#pragma once

#include <vector>

#include "ui/render_interface.h"
#include "ui/types.h"

namespace ui {

class TextureRegistry;

class DrawList {
public:
    // texture is a TextureRegistry id (-1: none); clip is the scissor rectangle in window
    // pixels, or none when clipped is false. Colours are premultiplied.
    void set_state(int texture, bool clipped, const Rml::Rectanglei& clip);
    // A rectangle with one colour per corner (top left, top right, bottom right, bottom left)
    // and texture coordinates of its top-left and bottom-right corners.
    void add_quad(const Rml::Rectanglef& rect, const Rml::Colourb (&colours)[4], Rml::Vector2f uv0, Rml::Vector2f uv1);

    void clear();
    // Issues the batches; returns how many draw calls it made.
    int flush(Rml::RenderInterface& render, TextureRegistry& textures);

private:
    struct Batch {
        int texture = -1;
        bool clipped = false;
        Rml::Rectanglei clip;
        std::vector<Rml::Vertex> vertices;
        std::vector<int> indices;
    };
    std::vector<Batch> batches_;
    size_t used_ = 0;  // batches of this frame; the vectors of later ones keep their capacity
    int texture_ = -1;
    bool clipped_ = false;
    Rml::Rectanglei clip_;
};

}  // namespace ui
