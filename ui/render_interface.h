// What the engine draws through: triangles with colours and texture coordinates, a scissor
// rectangle, and textures made from files or from pixels. The program installs one
// (RenderInterface_SDL, or a test's own) with Rml::SetRenderInterface.
#pragma once

#include <cstdint>
#include <string>

#include "ui/types.h"

namespace Rml {

using TextureHandle = uintptr_t;  // 0: no texture

struct Vertex {
    Vector2f position;  // window pixels
    Colourb colour;     // premultiplied alpha
    Vector2f tex_coord;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;

    // Draws indexed triangles, moved by translation; texture 0 draws plain colour.
    virtual void RenderGeometry(const Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                                TextureHandle texture, Vector2f translation) = 0;
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(Rectanglei region) = 0;

    // Loads an image file (PNG or BMP); false when it cannot. The pixels are premultiplied
    // where the renderer blends premultiplied colours.
    virtual bool LoadTexture(TextureHandle& handle, Vector2i& dimensions, const std::string& source) = 0;
    // Makes a texture from premultiplied RGBA pixels, rows top to bottom.
    virtual bool GenerateTexture(TextureHandle& handle, const uint8_t* rgba, Vector2i dimensions) = 0;
    virtual void ReleaseTexture(TextureHandle handle) = 0;
};

}  // namespace Rml
