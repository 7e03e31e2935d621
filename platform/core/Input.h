#pragma once
// Touch and mouse input of one frame. Events are queued from outside (a window, the automation
// driver) and become the current state at the start of the next frame.
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace kelvo {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{};  // screen pixels, origin at the bottom left
    TouchPhase phase = TouchPhase::Began;
};

// The keys the desktop controls read.
enum class KeyCode : std::uint8_t {
    LeftShift, RightShift, LeftControl, RightControl, Q, E, W, A, S, D, UpArrow, DownArrow, LeftArrow, RightArrow
};

enum class CursorLockMode { None, Locked };

class Input {
public:
    // What the app asks of the mouse cursor; a window applies it.
    CursorLockMode lockState = CursorLockMode::None;
    bool cursorVisible = true;

    // This frame's state.
    int TouchCount() const { return static_cast<int>(touches.size()); }
    const Touch& GetTouch(int index) const { return touches.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& Touches() const { return touches; }
    Vec2 MousePosition() const { return mousePosition; }
    bool GetMouseButtonDown(int button) const { return button == 0 && mouseDown; }
    // Button 0 is the primary one, 1 the secondary and 2 the middle one.
    bool GetMouseButton(int button) const;
    bool GetMouseButtonUp(int button) const { return button == 0 && mouseUp; }
    // Held from a press to its release.
    bool GetKey(KeyCode key) const { return (keysHeld >> static_cast<unsigned>(key)) & 1u; }
    // Mouse motion and wheel scroll of this frame (wheel notches, positive away from the user).
    Vec2 MouseDelta() const { return mouseDelta; }
    float MouseScrollDelta() const { return scrollDelta; }
    // "Horizontal" (A and D, the left and right arrows) and "Vertical" (S and W, the down and up
    // arrows): -1, 0 or 1; 0 for any other name.
    float GetAxis(std::string_view axis) const;

    // Queues a touch for the next frame. The primary finger (0) also drives the mouse, as on a
    // phone, so code reading the primary pointer sees taps.
    void QueueTouch(Touch touch);
    void QueueMouse(Vec2 position, bool pressed);
    void QueueKey(KeyCode key, bool pressed);
    // The secondary (1) and middle (2) buttons; other buttons are ignored.
    void QueueMouseButton(int button, bool pressed);
    void QueueMouseMotion(Vec2 delta);
    void QueueScroll(float delta);

    // Called by the engine at the start of each frame.
    void BeginFrame();

private:
    struct MouseEvent {
        Vec2 position;
        bool pressed;
    };
    struct SwitchEvent {
        unsigned bit;
        bool pressed;
    };
    static void Apply(std::uint32_t& held, const std::vector<SwitchEvent>& events);
    std::mutex mutex;
    std::vector<Touch> pendingTouches;
    std::vector<MouseEvent> pendingMouse;
    std::vector<Touch> touches;
    Vec2 mousePosition{};
    std::vector<SwitchEvent> pendingKeys, pendingButtons;
    Vec2 pendingDelta{}, mouseDelta{};
    float pendingScroll = 0, scrollDelta = 0;
    std::uint32_t keysHeld = 0, buttonsHeld = 0;
    bool mouseDown = false, mouseHeld = false, mouseUp = false;
};

}  // namespace kelvo
