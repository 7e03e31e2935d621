#include "platform/core/Input.h"

#include <algorithm>

namespace kelvo {

void Input::QueueTouch(Touch touch) {
    std::lock_guard lock(mutex_);
    pendingTouches_.push_back(touch);
    if (touch.fingerId == 0) {
        bool pressed = touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled;
        pendingMouse_.push_back({touch.position, pressed});
    }
}

void Input::QueueMouse(Vec2 position, bool pressed) {
    std::lock_guard lock(mutex_);
    pendingMouse_.push_back({position, pressed});
}

void Input::BeginFrame() {
    std::lock_guard lock(mutex_);
    // Touches that ended last frame are gone; held ones become stationary.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) t.phase = TouchPhase::Stationary;
    for (const auto& t : pendingTouches_) {
        auto it = std::find_if(touches_.begin(), touches_.end(),
                               [&](const Touch& held) { return held.fingerId == t.fingerId; });
        if (it == touches_.end()) touches_.push_back(t);
        else *it = t;
    }
    pendingTouches_.clear();

    mouseDown_ = mouseUp_ = false;
    for (const auto& m : pendingMouse_) {
        mousePosition_ = m.position;
        if (m.pressed && !mouseHeld_) mouseDown_ = true;
        if (!m.pressed && mouseHeld_) mouseUp_ = true;
        mouseHeld_ = m.pressed;
    }
    pendingMouse_.clear();
}

}  // namespace kelvo
