// What the picture drawer asks of parts that live above display/ or beside it: the free camera,
// the select screen's widescreen fill and the GPU path. Each is a handful of callbacks, so the
// host binds the real thing and tests bind fakes; an empty callback means the part is absent.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "board/texture_upload.h"
#include "display/frame_pictures.h"

namespace video {
struct Scene;
}

class GpuPath;
struct GpuPathFrame;

struct FreeCameraHooks {
    // The free camera is switched on.
    std::function<bool()> on;
    // Places the free camera in `scene` (`previous` the scene before when `scene` lies between
    // two frames, else null); true when it moved the scene, with the change of the 2D offset.
    std::function<bool(video::Scene& scene, const video::Scene* previous, float t, float& dx, float& dy)> follow;
};

struct WideSelectHooks {
    // The fill's state holds a select screen.
    std::function<bool()> in_use;
    // Forgets that select screen: the state is made anew.
    std::function<void()> reset;
    // Paints the side picture (1008 x 384, the board's 496 columns at 256..751) beside the
    // select picture: option 1..6, the select screen, the select picture and the layer rendered
    // 1008 wide, `count` fill columns, the frame's layers and number.
    std::function<void(int option, int32_t screen, const Picture& select, const Picture& wide, Picture& side, int count,
                       const Picture& front, const Picture& back, uint64_t frame)>
        update;
    // Mends the rows at the screen's edges of the select front picture; `first`..`end` the rows
    // left to the game, or 0 and 0.
    std::function<void(Picture& select_front, const Picture& select, Picture& side, int count, int first, int end)>
        edge_rows;
};

// The select screens' widescreen fill itself, with a fill state of its own.
WideSelectHooks wide_select_hooks();

struct GpuPathHooks {
    // True when the GPU's picture stands for this pass; false: draw it on the CPU.
    std::function<bool(GpuPathFrame& frame)> draw;
    // No 3D is drawn this pass (the front layer covers it).
    std::function<void(std::vector<tk::TextureUpload>& uploads)> skip;
    // This pass's picture went to the CPU while the 3D is still on the GPU.
    std::function<void()> drawn_on_cpu;
    // After the 2D step: the GPU's picture that `draw` left on its way reaches its texture;
    // false: it could not, and this pass's picture is drawn on the CPU.
    std::function<bool()> finish;
};

// The hooks of a real GPU path (display/gpu_path.h); it must outlive them.
GpuPathHooks gpu_path_hooks(GpuPath& path);

struct DrawerHooks {
    FreeCameraHooks free_camera;
    WideSelectHooks wide_select;
    GpuPathHooks gpu;
};
