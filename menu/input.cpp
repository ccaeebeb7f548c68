#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "menu/game_menu.h"

namespace {

bool is_key_press(const SDL_Event& e) { return e.type == SDL_EVENT_KEY_DOWN; }

}  // namespace

bool game_menu::handle_event(const SDL_Event& event) {
    if (!open) return false;

    // Prompts follow the last device used.
    text_input_fresh = false;
    bool pad = gamepad_hints;
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN)
        pad = true;
    else if (event.type == SDL_EVENT_GAMEPAD_AXIS_MOTION)
        pad = gamepad_hints || std::abs(static_cast<int>(event.gaxis.value)) > 16000;
    else if (is_key_press(event))
        pad = false;
    bool straight_to_capture = false;
    if (pad != gamepad_hints) {
        const bool text_was_on = text_input;
        gamepad_hints = pad;
        if (!pages.empty() && pages.back().screen) {
            if (capture_handler)
                straight_to_capture = true;
            else
                rebuild();
        }
        // The key that started text input brings no text event of its own: the page takes it.
        if (!straight_to_capture && !text_was_on) text_input_fresh = text_input;
    }

    auto mouse_position = [&](float x, float y) {
        const float density = ui->window ? SDL_GetWindowPixelDensity(ui->window) : 1.0f;
        mouse_x = static_cast<int>(x * (density > 0 ? density : 1.0f));
        mouse_y = static_cast<int>(y * (density > 0 ? density : 1.0f));
        mouse_known = true;
        if (ui->context) ui->context->ProcessMouseMove(mouse_x, mouse_y, 0);
    };

    // The key capture takes what it needs and swallows the rest of the input, except the key
    // presses its handler refuses: those are the host's keys, which reach the host as usual.
    auto run_capture = [&]() -> int {
        switch (event.type) {
        case SDL_EVENT_KEY_UP: return 1;
        case SDL_EVENT_KEY_DOWN:
            if (event.key.repeat) return 1;
            if (event.key.scancode == SDL_SCANCODE_ESCAPE) {
                finish_capture();
                rebuild();
                return 1;
            }
            break;
        case SDL_EVENT_MOUSE_MOTION:
            mouse_moved = true;
            mouse_position(event.motion.x, event.motion.y);
            return 1;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
        case SDL_EVENT_MOUSE_WHEEL:
        case SDL_EVENT_GAMEPAD_BUTTON_UP: return 1;
        case SDL_EVENT_TEXT_INPUT:
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        case SDL_EVENT_GAMEPAD_AXIS_MOTION: break;
        default: return 0;
        }
        const auto handler = capture_handler;
        if (handler(event)) {
            capture_handler = nullptr;
            capture_done = nullptr;
            rebuild();
            return 1;
        }
        return event.type == SDL_EVENT_KEY_DOWN ? 0 : 1;
    };

    if (capture_handler) return run_capture() != 0;
    if (!pages.empty() && pages.back().screen && pages.back().on_event) {
        const auto hook = pages.back().on_event;
        if (hook(event)) {
            if (open) rebuild();
            return true;
        }
        // The hook may have started a key capture.
        if (capture_handler) return run_capture() != 0;
    }

    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        const bool repeat = event.key.repeat;
        switch (event.key.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_KP_ENTER:
            if (!repeat) activate();
            break;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_BACKSPACE:
            if (!repeat) back();
            break;
        case SDL_SCANCODE_DELETE:
            if (!repeat) secondary();
            break;
        case SDL_SCANCODE_RIGHT: change(+1); break;
        case SDL_SCANCODE_LEFT: change(-1); break;
        case SDL_SCANCODE_DOWN: move(+1); break;
        case SDL_SCANCODE_UP: move(-1); break;
        default: break;
        }
        return true;
    }
    case SDL_EVENT_KEY_UP: return true;
    case SDL_EVENT_MOUSE_MOTION:
        mouse_moved = true;
        mouse_position(event.motion.x, event.motion.y);
        return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            mouse_position(event.button.x, event.button.y);
            if (ui->context) ui->context->ProcessMouseButtonDown(0, 0);
            left_down = true;
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            back();
        }
        return true;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            left_down = false;
            if (ui->context) ui->context->ProcessMouseButtonUp(0, 0);
            if (rebuild_deferred && !pages.empty() && open) rebuild();
        }
        return true;
    case SDL_EVENT_MOUSE_WHEEL:
        if (event.wheel.y > 0)
            move(-1);
        else if (event.wheel.y < 0)
            move(+1);
        return true;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        const int axis = event.gaxis.axis;
        if (axis != SDL_GAMEPAD_AXIS_LEFTX && axis != SDL_GAMEPAD_AXIS_LEFTY) return true;
        int& latch = axis == SDL_GAMEPAD_AXIS_LEFTX ? stick_x : stick_y;
        const int value = event.gaxis.value;
        // Edge-triggered: one step for each push past the threshold.
        const int direction = value > 16000 ? 1 : value < -16000 ? -1 : 0;
        if (direction == 0) {
            latch = 0;
        } else if (direction != latch) {
            latch = direction;
            if (axis == SDL_GAMEPAD_AXIS_LEFTY)
                move(direction);
            else
                change(direction);
        }
        return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        switch (event.gbutton.button) {
        case SDL_GAMEPAD_BUTTON_SOUTH: activate(); break;
        case SDL_GAMEPAD_BUTTON_EAST: back(); break;
        case SDL_GAMEPAD_BUTTON_NORTH: secondary(); break;
        case SDL_GAMEPAD_BUTTON_BACK:
        case SDL_GAMEPAD_BUTTON_GUIDE:
        case SDL_GAMEPAD_BUTTON_START:
        case SDL_GAMEPAD_BUTTON_TOUCHPAD: close(); break;
        case SDL_GAMEPAD_BUTTON_DPAD_UP: move(-1); break;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN: move(+1); break;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT: change(-1); break;
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: change(+1); break;
        default: break;
        }
        return true;
    case SDL_EVENT_GAMEPAD_BUTTON_UP: return true;
    default: return false;
    }
}

void menu_listener::ProcessEvent(Rml::Event& event) {
    if (!menu) return;
    game_menu& m = *menu;
    Rml::Element* row = event.GetTargetElement();
    while (row && !row->IsClassSet("row")) row = row->GetParentNode();
    if (!row || row->IsClassSet("info") || m.capture_handler) return;
    const bool click = event.GetId() == Rml::EventId::Click;
    // A re-render under a resting pointer does not move the selection.
    if (!click && !m.mouse_moved) return;
    const std::string& id = row->GetId();
    int number = -1;
    if (id.size() > 1 && id.find_first_not_of("0123456789", 1) == std::string::npos && id.size() < 10)
        number = std::atoi(id.c_str() + 1);
    const int index = m.row_at(number);
    if (index < 0) {
        if (click) ++m.unmatched_clicks;
        return;
    }
    m.select(index);
    if (!click) return;
    const menu_item& item = m.pages.back().rows[index];
    if (item.activate)
        m.activate();
    else if (item.change)
        m.change_wrapping(event.GetTargetElement()->IsClassSet("back") ? -1 : +1);
}

void game_menu::update(bool show_fps) {
    if (rebuild_pending) {
        rebuild_pending = false;
        if (open && !pages.empty()) rebuild();
    }
    // A page that shows something for a while (a hint that runs out) is drawn again then.
    if (rebuild_at != 0 && ticks() >= rebuild_at) {
        rebuild_at = 0;
        if (open && !pages.empty()) rebuild();
    }
    if (!ui->context) return;
    const uint64_t now = ticks();
    if (vs_until != 0 && now >= vs_until) {
        vs_until = 0;
        if (Rml::Element* vs = ui->overlay_doc ? ui->overlay_doc->GetElementById("vs") : nullptr)
            vs->SetProperty("visibility", "hidden");
    }

    // A toast spends its time only while it can be read.
    const bool notice_present = notice_key != "\n\n";
    if (notice_present || vs_until != 0) {
        if (toast_until != 0) {
            toast_left = toast_until > now ? static_cast<double>(toast_until - now) / 1000.0 : 0.01;
            toast_until = 0;
        }
    } else {
        if (toast_left > 0 && (!open || page_notes())) {
            toast_until = now + static_cast<uint64_t>(1000 * toast_left);
            toast_left = 0;
        }
        if (toast_until != 0 && now >= toast_until) toast("", 4);
    }
    sync_overlay(false);
    if (Rml::Element* fps = ui->overlay_doc ? ui->overlay_doc->GetElementById("fps") : nullptr)
        fps->SetProperty("visibility", show_fps && !open && !fps_text.empty() ? "visible" : "hidden");

    SDL_Renderer* renderer = ui->renderer;
    int logical_w = 0, logical_h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    int width = ui->context->GetDimensions().x, height = ui->context->GetDimensions().y;
    if (renderer) {
        SDL_GetRenderLogicalPresentation(renderer, &logical_w, &logical_h, &mode);
        SDL_SetRenderLogicalPresentation(renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
        SDL_GetCurrentRenderOutputSize(renderer, &width, &height);
    }
    if (width > 0 && height > 0) {
        ui->context->SetDimensions({width, height});
        ui->context->SetDensityIndependentPixelRatio(std::min(width / 1280.0f, height / 720.0f));
    }
    if (open && !pages.empty() && pages.back().screen && pages.back().redraw_on_resize &&
        static_cast<int>(std::lround(layout_height())) != screen_height)
        rebuild();
    ui->context->Update();
    if (vs_until != 0 && ui->overlay_doc) {
        if (open != vs_hidden) {
            vs_hidden = open;
            if (Rml::Element* vs = ui->overlay_doc->GetElementById("vs"))
                vs->SetProperty("visibility", open ? "hidden" : "visible");
        }
        if (!open) draw_vs_backdrop(width, height);
    }
    if (renderer) {
        ui->render->BeginFrame();
        ui->context->Render();
        ui->render->EndFrame();
        if (notice_present && !page_notes()) draw_spinner();
        SDL_SetRenderLogicalPresentation(renderer, logical_w, logical_h, mode);
    }
}
