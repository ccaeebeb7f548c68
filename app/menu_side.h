// What the host's restart and the match-boot hook ask of the menus: close them, and let them
// update and draw over a black window while a match boots. The menus own a display deadline (a
// millisecond tick) until which they want to be seen.
#pragma once

#include <cstdint>

class MenuSide {
public:
    virtual ~MenuSide() = default;

    // Ends a key capture, hides the menu and screen documents and clears the page stack.
    virtual void close() = 0;
    // Once a pass: timers, banners and toasts, and the menu documents drawn.
    virtual void update(bool paused) = 0;
    virtual uint64_t display_deadline() const = 0;
    virtual void set_display_deadline(uint64_t ms) = 0;
};
