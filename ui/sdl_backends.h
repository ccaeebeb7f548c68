// The engine's SDL backends: the system interface over an SDL window (clock, log, cursors,
// clipboard, text input) and the render interface over an SDL renderer. The program owns
// both, installs them before Rml::Initialise and destroys them after Rml::Shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "ui/render_interface.h"
#include "ui/system_interface.h"

class SystemInterface_SDL : public Rml::SystemInterface {
public:
    explicit SystemInterface_SDL(SDL_Window* window);
    ~SystemInterface_SDL() override;

    double GetElapsedTime() override;
    // Writes "ui: " and the message to stderr.
    void LogMessage(Rml::Log::Type type, const std::string& message) override;

    // A system cursor by its CSS name: "arrow", "pointer", "text", "move", "cross", "wait",
    // "unavailable" or one of the resize names; an unknown name shows the arrow.
    void SetMouseCursor(const std::string& name);
    void SetClipboardText(const std::string& text);
    std::string GetClipboardText();
    // Starts text input with the caret's rectangle (window pixels) as its area, or stops it.
    void ActivateKeyboard(SDL_Rect caret);
    void DeactivateKeyboard();

private:
    SDL_Window* window_;
    std::vector<SDL_Cursor*> cursors_;  // by SDL_SystemCursor, made on first use
};

class RenderInterface_SDL : public Rml::RenderInterface {
public:
    explicit RenderInterface_SDL(SDL_Renderer* renderer);
    ~RenderInterface_SDL() override;

    // Before the context renders: resets the viewport and the clip rectangle and sets the
    // blend mode the engine's colours need.
    void BeginFrame();
    // After: leaves the renderer without a clip rectangle.
    void EndFrame();

    void RenderGeometry(const Rml::Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                        Rml::TextureHandle texture, Rml::Vector2f translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(Rml::Rectanglei region) override;
    bool LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions, const std::string& source) override;
    bool GenerateTexture(Rml::TextureHandle& handle, const uint8_t* rgba, Rml::Vector2i dimensions) override;
    void ReleaseTexture(Rml::TextureHandle handle) override;

    // SDL's software renderer blends only straight alpha: colours and textures are turned
    // back from premultiplied for it.
    bool straight_alpha() const { return straight_alpha_; }

private:
    bool make_texture(Rml::TextureHandle& handle, const uint8_t* rgba, Rml::Vector2i dimensions, bool premultiplied);

    SDL_Renderer* renderer_;
    bool straight_alpha_;
    bool scissor_on_ = false;
    SDL_Rect scissor_{};
    std::vector<SDL_Vertex> vertices_;
};
