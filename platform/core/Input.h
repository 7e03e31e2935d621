#pragma once
// Touch and mouse input of one frame. Events are queued from outside (a window, the automation
// driver) and become the current state at the start of the next frame.
#include <mutex>
#include <vector>

#include "platform/core/Math.h"

namespace kelvo {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{};  // screen pixels, origin at the bottom left
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // This frame's state.
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
    const std::vector<Touch>& Touches() const { return touches_; }
    Vec2 MousePosition() const { return mousePosition_; }
    bool GetMouseButtonDown(int button) const { return button == 0 && mouseDown_; }
    bool GetMouseButton(int button) const { return button == 0 && mouseHeld_; }
    bool GetMouseButtonUp(int button) const { return button == 0 && mouseUp_; }

    // Queues a touch for the next frame. The primary finger (0) also drives the mouse, as on a
    // phone, so code reading the primary pointer sees taps.
    void QueueTouch(Touch touch);
    void QueueMouse(Vec2 position, bool pressed);

    // Called by the engine at the start of each frame.
    void BeginFrame();

private:
    struct MouseEvent {
        Vec2 position;
        bool pressed;
    };
    std::mutex mutex_;
    std::vector<Touch> pendingTouches_;
    std::vector<MouseEvent> pendingMouse_;
    std::vector<Touch> touches_;
    Vec2 mousePosition_{};
    bool mouseDown_ = false, mouseHeld_ = false, mouseUp_ = false;
};

}  // namespace kelvo
