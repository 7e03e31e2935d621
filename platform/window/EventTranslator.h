#pragma once
// Turns SDL events into the engine's input: the primary mouse button is finger 0 (press, drag
// and release become touches, which also drive the pointer); with Ctrl held it is two fingers,
// the second mirrored through the press point, so a drag pinches and a turn around the press
// point turns; the other buttons, motion and the wheel feed the mouse state; real touch screens
// give their fingers; keys feed the key state, and text, editing keys, Tab, Enter and Escape go
// to the interface's focused field.
#include <array>
#include <optional>

#include <SDL.h>

#include "platform/core/Engine.h"

namespace kelvo {

class EventTranslator {
public:
    // Window points to canvas units: the window is windowWidth x windowHeight points and shows a
    // canvas of canvasWidth x canvasHeight units.
    void SetMapping(int windowWidth, int windowHeight, int canvasWidth, int canvasHeight);
    // Returns false for events that are not input (the window's own).
    bool Translate(Engine& engine, const SDL_Event& event);
    bool GestureActive() const { return gesture; }

private:
    Vec2 ToCanvas(float x, float y) const;
    void MouseButton(Engine& engine, const SDL_MouseButtonEvent& e, bool pressed);
    void Key(Engine& engine, const SDL_KeyboardEvent& e, bool pressed);
    void Finger(Engine& engine, const SDL_TouchFingerEvent& e);

    float windowWidth = 1, windowHeight = 1, canvasWidth = 1, canvasHeight = 1;
    bool fingerDown = false, gesture = false;
    Vec2 gestureCentre{};
    // A screen finger keeps its slot (its finger id) from press to release.
    std::array<std::optional<SDL_FingerID>, 10> fingerSlots{};
};

}  // namespace kelvo
