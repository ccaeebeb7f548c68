// What the controls need of the menus: the key capture that shows a prompt and hands the menu's
// events to a handler, toasts, and rebuilding the open page. The menu engine implements it; the
// controls never see the engine itself.
#pragma once

#include <functional>
#include <string>

#include <SDL3/SDL_events.h>

class MenuCalls {
public:
    virtual ~MenuCalls() = default;

    // Starts a key capture, or replaces the active one (whose handler and finish callback are
    // dropped without being run), and rebuilds the page to show the prompt. The handler gets the
    // captured events; true ends the capture without the finish callback. Escape ends it and runs
    // the finish callback (which may be empty).
    virtual void capture(std::string prompt, std::function<bool(const SDL_Event&)> handler,
                         std::function<void()> done) = 0;
    // Drops the active capture's handler and finish callback without running them.
    virtual void end_capture() = 0;
    // Whether a capture handler is installed.
    virtual bool capturing() const = 0;
    virtual void toast(const std::string& text, double seconds) = 0;
    // Rebuilds the page when the menu is open.
    virtual void refresh() = 0;
};
