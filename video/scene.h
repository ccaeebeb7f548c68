// One frame of 3D as the display-list walk leaves it: the frame's viewports in list order, each
// with the models met in its walk. Every consumer (pairing, interpolation, both rasterisers)
// reads this and nothing else of the board's 3D memories.
//
// A built scene is never modified. Mesh lists are shared by every instance of a model, by every
// copy of a scene and by the model caches, so copying a scene copies pointers, not geometry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "video/mat4.h"

namespace video {

struct Vertex {
    float x = 0, y = 0, z = 0;        // model space
    float nx = 0, ny = 0, nz = 0;     // the vertex's own normal, or the polygon normal
    float u = 0, v = 0;               // fractions of the texture's size
    float shade = 0;                  // light intensity, used by meshes with `vertex_shade`
    float pnx = 0, pny = 0, pnz = 0;  // polygon normal
    float mip = 0;                    // the polygon's texture level-of-detail factor
    float colour = 0;                 // the polygon colour's 32 bits (0xAABBGGRR) stored in place, never converted
};
static_assert(sizeof(Vertex) == 14 * sizeof(float));

// The bits of a vertex colour, and a colour put in a vertex's place.
uint32_t colour_bits(const Vertex& vertex);
void set_colour_bits(Vertex& vertex, uint32_t colour);

// Every polygon of a model with one render-state key and one colour, as triangles.
struct Mesh {
    bool textured = false;
    bool contour = false;        // texels with alpha below 32/255 are discarded
    bool texture_alpha = false;  // the texture's alpha splits the mesh into opaque and translucent
    bool translucent = false;    // the colour's alpha applies
    bool lit = false;
    bool vertex_shade = false;  // light from each vertex's shade instead of the sun
    bool smooth = false;        // vertices carry their own normals
    bool second_pass = false;
    bool second_layer = false;  // translucent, on the second translucent plane
    bool stencil = false;
    bool specular = false;
    bool bright = false;  // colour x 16
    bool invert = false;  // texel colours inverted
    float shininess = 0;  // an integer 0 to 3
    float specular_level = 0;
    float fog_weight = 0;  // 0 to 1.9375
    int32_t format = 0;    // texture format 0 to 11
    int32_t tex_x = 0;     // texels, multiples of 32
    int32_t tex_y = 0;
    int32_t tex_w = 0;  // 32 to 1024
    int32_t tex_h = 0;
    int32_t bank = 0;  // 0 or 1: the upper or lower 1024 rows of the sheet
    int32_t wrap_u = 0;
    int32_t wrap_v = 0;
    float blend = 0;  // weight of a second texture, 0 as decoded
    int32_t blend_x = 0;
    int32_t blend_y = 0;
    std::vector<Vertex> vertices;     // three per triangle
    std::vector<uint8_t> quad_marks;  // one per triangle: 1 on the first of a quad's two
    uint64_t key = 0;                 // the render-state key
};

using MeshList = std::vector<Mesh>;

// One model placed in a viewport.
struct Instance {
    std::shared_ptr<const MeshList> meshes;  // never null nor empty in a built scene
    uint32_t model = 0;                      // 24-bit display-list address
    Mat4 matrix;                             // model to view
    float fade = 1;                          // level-of-detail blend; below 1 drawn translucent
    float scale = 1;                         // the normal transform divides the matrix by it
    uint32_t bank_flip = 0;                  // XORed into each mesh's texture bank
    uint32_t path = 0;                       // hash of the node addresses that led to the model
};

struct Viewport {
    uint32_t priority = 0;  // 0 to 3, the drawing order
    float x = 0;            // rectangle in pixels of the 496 x 384 screen
    float y = 0;
    float width = 496;
    float height = 384;
    float left = -1;  // frustum edges at z = -1
    float right = 1;
    float bottom = -1;
    float top = 1;
    float mip_scale = 0;
    float sun[3] = {};  // towards the sun, view space
    float sun_intensity = 0;
    float ambient = 0;
    float spot_x = 0;  // spotlight centre, screen pixels
    float spot_y = 0;
    float spot_w = 0;  // spotlight half extents, screen pixels
    float spot_h = 0;
    float spot_start = 0;   // view depth where the spotlight begins
    float spot_extent = 0;  // 0: no spotlight on surfaces
    float spot_colour[3] = {};
    float fog_spot_colour[3] = {};
    float fog_colour[3] = {};
    float fog_density = 0;
    float fog_start = 0;
    float fog_spot = 0;
    float fog_ambient = 0;
    float fog_level = 0;
    float word36_level = 0;
    bool full_screen = false;
    Mat4 camera;                 // the matrix right after the first numbered matrix of the walk
    int32_t camera_matrix = -1;  // that matrix's number; -1 while none
    std::vector<Instance> instances;
};

struct Scene {
    std::vector<Viewport> viewports;
    bool blank = false;
    uint64_t serial = 0;  // 0 only for a scene never built
};

// The next build serial: one process-wide counter, 1 first.
uint64_t next_scene_serial();

}  // namespace video
