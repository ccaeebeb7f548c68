#include "app/files/display_view.h"

#include "app/files/settings.h"

DisplaySettings display_settings_of(Settings& s) {
    DisplaySettings view;
    view.scale = &s.scale;
    view.picture_shape = &s.picture_shape;
    view.renderer_3d = &s.renderer_3d;
    view.graphics = &s.graphics;
    view.gpu_3d_failed = &s.gpu_3d_failed;
    view.fullscreen = &s.fullscreen;
    view.fullscreen_window = &s.fullscreen_window;
    view.fullscreen_exclusive = &s.fullscreen_exclusive;
    view.smooth_motion = &s.smooth_motion;
    view.hud = &s.hud;
    view.vsync = &s.vsync;
    view.background_filter = &s.background_filter;
    view.sharp_textures = &s.sharp_textures;
    view.screen_filter = &s.screen_filter;
    view.crt_colours = &s.crt_colours;
    view.brightness = &s.brightness;
    view.gamma = &s.gamma;
    view.antialiasing = &s.antialiasing;
    view.window_scale = &s.window_scale;
    view.window_w = &s.window_w;
    view.window_h = &s.window_h;
    view.window_x = &s.window_x;
    view.window_y = &s.window_y;
    view.window_maximised = &s.window_maximised;
    view.changed = &s.changed;
    return view;
}
