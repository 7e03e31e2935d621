/*
 * Sorts SDL events into touches, mouse state, keys and text for the engine. Translate picks the
 * handler by event type; mouse positions pass through ToCanvas, so SetMapping has to follow the
 * window and canvas sizes before events are translated. fingerDown, gesture and gestureCentre
 * carry a left-button press from its start to its release, and fingerSlots does the same for
 * screen fingers. A key press is offered to the interface first, and what the interface leaves
 * goes on to the key state.
 */
#include "platform/window/EventTranslator.h"

#include "platform/ui/InterfaceInput.h"

namespace kelvo {

namespace {

// Goes by scancode, the key's place on the keyboard, so the W, A, S, D block stays in the same
// place on a layout that prints other letters there.
std::optional<KeyCode> EngineKey(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_Q: return KeyCode::Q;
        case SDL_SCANCODE_E: return KeyCode::E;
        case SDL_SCANCODE_W: return KeyCode::W;
        case SDL_SCANCODE_A: return KeyCode::A;
        case SDL_SCANCODE_S: return KeyCode::S;
        case SDL_SCANCODE_D: return KeyCode::D;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        default: return std::nullopt;
    }
}

// Goes by the key's symbol, so Ctrl+A follows the letter the layout gives. A plain A yields
// nothing here, as its character arrives through SDL_TEXTINPUT.
std::optional<EditKey> EditingKey(const SDL_Keysym& key) {
    const bool ctrl = (key.mod & KMOD_CTRL) != 0, shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
        case SDLK_BACKSPACE: return EditKey::Backspace;
        case SDLK_DELETE: return EditKey::Delete;
        case SDLK_LEFT: return EditKey::Left;
        case SDLK_RIGHT: return EditKey::Right;
        case SDLK_HOME: return EditKey::Home;
        case SDLK_END: return EditKey::End;
        case SDLK_TAB: return shift ? EditKey::BackTab : EditKey::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return EditKey::Enter;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return EditKey::Escape;
        case SDLK_a: return ctrl ? std::optional(EditKey::SelectAll) : std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

void EventTranslator::SetMapping(int windowW, int windowH, int canvasW, int canvasH) {
    // A zero or negative window size becomes 1, since ToCanvas divides by it.
    windowWidth = static_cast<float>(windowW > 0 ? windowW : 1);
    windowHeight = static_cast<float>(windowH > 0 ? windowH : 1);
    canvasWidth = static_cast<float>(canvasW);
    canvasHeight = static_cast<float>(canvasH);
}

Vec2 EventTranslator::ToCanvas(float x, float y) const {
    // SDL counts y down from the top and the canvas counts up from the bottom, hence the 1 minus.
    // In a window of 400 by 800 points on a canvas of 1080 by 2160, the point (100, 200) becomes
    // (270, 1620).
    return {x / windowWidth * canvasWidth, (1 - y / windowHeight) * canvasHeight};
}

void EventTranslator::MouseButton(Engine& engine, const SDL_MouseButtonEvent& e, bool pressed) {
    Input& input = engine.GetInput();
    if (e.button == SDL_BUTTON_RIGHT) return input.QueueMouseButton(1, pressed);
    if (e.button == SDL_BUTTON_MIDDLE) return input.QueueMouseButton(2, pressed);
    if (e.button != SDL_BUTTON_LEFT) return;
    const Vec2 at = ToCanvas(static_cast<float>(e.x), static_cast<float>(e.y));
    // A second press without a release between would begin finger 0 twice.
    if (pressed && fingerDown) return;
    if (pressed) {
        fingerDown = true;
        // Ctrl is read at the press alone, so letting go of it halfway leaves the two-finger
        // gesture running until the button comes up.
        gesture = (SDL_GetModState() & KMOD_CTRL) != 0;
        gestureCentre = at;
        input.QueueTouch({0, at, TouchPhase::Began});
        if (gesture) input.QueueTouch({1, at, TouchPhase::Began});
        return;
    }
    if (!fingerDown) return;
    fingerDown = false;
    input.QueueTouch({0, at, TouchPhase::Ended});
    // The second finger is the first mirrored through the press point: pressed at (100, 100) and
    // released at (130, 110), it ends at (70, 90).
    if (gesture) input.QueueTouch({1, gestureCentre * 2.0f - at, TouchPhase::Ended});
    gesture = false;
}

void EventTranslator::Key(Engine& engine, const SDL_KeyboardEvent& e, bool pressed) {
    InterfaceInput* ui = FindInterfaceInput(engine);
    const bool editing = ui && ui->Focused();
    // Releases skip this block, so a key held down while a field takes the focus still gets its
    // release in the key state.
    if (pressed && ui) {
        if (editing && (e.keysym.mod & KMOD_CTRL) && e.keysym.sym == SDLK_v) {
            if (char* text = SDL_GetClipboardText()) {
                ui->TypeText(text);
                SDL_free(text);
            }
            return;
        }
        auto edit = EditingKey(e.keysym);
        // Tab, back-tab and Escape are offered even when no field has the focus. The other editing
        // keys wait for one, so without a field the arrows reach the key state.
        const bool always = edit && (*edit == EditKey::Tab || *edit == EditKey::BackTab || *edit == EditKey::Escape);
        if (edit && (editing || always) && ui->Key(*edit)) return;
        // Letters typed into a field do not steer the camera.
        if (editing) return;
    }
    if (auto key = EngineKey(e.keysym.scancode)) engine.GetInput().QueueKey(*key, pressed);
}

void EventTranslator::Finger(Engine& engine, const SDL_TouchFingerEvent& e) {
    std::size_t slot = fingerSlots.size();
    for (std::size_t i = 0; i < fingerSlots.size(); ++i)
        if (fingerSlots[i] == e.fingerId) slot = i;
    // A new finger takes the lowest free slot: with slots 0 and 2 in use it becomes finger 1.
    if (e.type == SDL_FINGERDOWN && slot == fingerSlots.size()) {
        for (std::size_t i = 0; i < fingerSlots.size() && slot == fingerSlots.size(); ++i)
            if (!fingerSlots[i]) slot = i;
        if (slot == fingerSlots.size()) return;  // more fingers than slots
        fingerSlots[slot] = e.fingerId;
    }
    if (slot == fingerSlots.size()) return;
    // SDL gives finger positions as 0 to 1 of the window, so the window size plays no part here.
    const Vec2 at{e.x * canvasWidth, (1 - e.y) * canvasHeight};
    const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
    engine.GetInput().QueueTouch({static_cast<int>(slot), at, phase});
    if (phase == TouchPhase::Ended) fingerSlots[slot].reset();
}

bool EventTranslator::Translate(Engine& engine, const SDL_Event& event) {
    Input& input = engine.GetInput();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touch screens report through their own events; SDL's copies as mouse events are skipped.
            if (event.button.which != SDL_TOUCH_MOUSEID) MouseButton(engine, event.button, event.type == SDL_MOUSEBUTTONDOWN);
            return true;
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            const Vec2 at = ToCanvas(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            // The delta is left in window points, with y turned to point up like the canvas.
            input.QueueMouseMotion({static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel)});
            if (fingerDown) {
                input.QueueTouch({0, at, TouchPhase::Moved});
                if (gesture) input.QueueTouch({1, gestureCentre * 2.0f - at, TouchPhase::Moved});
            } else {
                input.QueueMouse(at, false);
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            // Positive is away from the user; a system set to "natural" scrolling reports it flipped.
            const float notches = static_cast<float>(event.wheel.y);
            input.QueueScroll(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: Finger(engine, event.tfinger); return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(engine, event.key, event.type == SDL_KEYDOWN); return true;
        case SDL_TEXTINPUT:
            if (InterfaceInput* ui = FindInterfaceInput(engine)) ui->TypeText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            if (InterfaceInput* ui = FindInterfaceInput(engine)) ui->SetComposition(event.edit.text);
            return true;
        default: return false;
    }
}

}  // namespace kelvo
