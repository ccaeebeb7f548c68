#include "tests/display/virtual_pads.h"

#include <cstdlib>

namespace {

std::vector<SDL_JoystickID>& attached() {
    static std::vector<SDL_JoystickID> ids;
    return ids;
}

}  // namespace

bool start_sdl_for_pads() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    // Only the sticks the tests make: no scanning of the machine's devices.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        ADD_FAILURE() << "SDL_Init: " << SDL_GetError();
        return false;
    }
    return true;
}

void SdlPads::SetUp() { ASSERT_TRUE(start_sdl_for_pads()); }

void SdlPads::TearDown() {
    for (SDL_JoystickID id : attached()) SDL_DetachVirtualJoystick(id);
    attached().clear();
    SDL_Quit();
}

VirtualStick VirtualStick::attach(const char* name, int buttons, int hats, int axes, SDL_JoystickType type,
                                  Uint16 vendor, Uint16 product) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = static_cast<Uint16>(type);
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    VirtualStick stick;
    stick.id = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(stick.id, 0u) << SDL_GetError();
    if (!stick.id) return stick;
    attached().push_back(stick.id);
    stick.joystick = SDL_OpenJoystick(stick.id);
    stick.triggers = type == SDL_JOYSTICK_TYPE_GAMEPAD && axes >= 6;
    EXPECT_NE(stick.joystick, nullptr) << SDL_GetError();
    update_sticks();
    return stick;
}

void VirtualStick::button(int i, bool down) const { SDL_SetJoystickVirtualButton(joystick, i, down); }
void VirtualStick::hat(int j, Uint8 value) const { SDL_SetJoystickVirtualHat(joystick, j, value); }
void VirtualStick::axis(int k, Sint16 value) const { SDL_SetJoystickVirtualAxis(joystick, k, value); }

void VirtualStick::release_all() const {
    for (int i = 0; i < SDL_GetNumJoystickButtons(joystick); ++i) button(i, false);
    for (int j = 0; j < SDL_GetNumJoystickHats(joystick); ++j) hat(j, SDL_HAT_CENTERED);
    for (int k = 0; k < SDL_GetNumJoystickAxes(joystick); ++k) axis(k, triggers && k >= 4 ? -32768 : 0);
}

void VirtualStick::detach() {
    if (joystick) SDL_CloseJoystick(joystick);
    joystick = nullptr;
    SDL_DetachVirtualJoystick(id);
    std::erase(attached(), id);
    update_sticks();
}

std::string VirtualStick::guid() const {
    char text[64] = {};
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
    return text;
}

void update_sticks() {
    SDL_UpdateJoysticks();
    // Keep SDL's event queue short; the controls read state, never events.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

void set_trigger(const VirtualStick& stick, SDL_Gamepad* pad, SDL_GamepadAxis axis, Sint16 value) {
    // SDL stretches the joystick's full range over the trigger's half: find the raw value.
    const int k = axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER ? 4 : 5;
    for (int raw = 2 * value - 32768 - 4; raw <= 2 * value - 32768 + 4; ++raw) {
        if (raw < -32768 || raw > 32767) continue;
        stick.axis(k, static_cast<Sint16>(raw));
        update_sticks();
        if (SDL_GetGamepadAxis(pad, axis) == value) return;
    }
    ADD_FAILURE() << "no raw value gives the trigger " << value;
}

void RecordingMenu::capture(std::string prompt, std::function<bool(const SDL_Event&)> handler_,
                            std::function<void()> done_) {
    prompts.push_back(std::move(prompt));
    handler = std::move(handler_);
    done = std::move(done_);
}

void RecordingMenu::end_capture() {
    ++end_captures;
    handler = nullptr;
    done = nullptr;
}

void RecordingMenu::toast(const std::string& text, double seconds) {
    toasts.push_back(text);
    toast_seconds.push_back(seconds);
}

void RecordingMenu::send(const SDL_Event& event) {
    if (!handler) return;
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.scancode == SDL_SCANCODE_ESCAPE) {
        escape();
        return;
    }
    // The handler may replace the capture while it runs: keep it alive through the call.
    const std::function<bool(const SDL_Event&)> running = handler;
    if (running(event)) {
        handler = nullptr;
        done = nullptr;
    }
}

void RecordingMenu::escape() {
    if (!handler) return;
    std::function<void()> finish = std::move(done);
    handler = nullptr;
    done = nullptr;
    if (finish) finish();
}
