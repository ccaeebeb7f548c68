// A window and an SDL renderer to draw documents into, off screen (SDL_VIDEO_DRIVER=offscreen),
// with the picture read back for probes and PNG files.
#pragma once

#include <string>
#include <vector>

#include <SDL3/SDL.h>

namespace uitest {

class WindowCanvas {
public:
    // renderer: an SDL render driver name ("software", "opengl"), or empty for SDL's choice.
    WindowCanvas(int width, int height, const std::string& renderer);
    ~WindowCanvas();
    WindowCanvas(const WindowCanvas&) = delete;
    WindowCanvas& operator=(const WindowCanvas&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }

    void clear(SDL_Color colour);
    // A backdrop that stands in for the game's picture: a dark vertical gradient.
    void backdrop();
    // Reads the picture back; pixel() and save() use what was read last.
    bool read();
    SDL_Color pixel(int x, int y) const;
    bool save(const std::string& path, std::string& error) const;

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int width_, height_;
    std::vector<uint8_t> pixels_;  // RGBA rows
    std::string error_;
};

}  // namespace uitest
