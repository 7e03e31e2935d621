/*
 * Gathers input events into pending queues and turns them into one steady state per frame. The
 * Queue methods only append or add up under the mutex. BeginFrame takes the same mutex, replays
 * the queues in arrival order onto the held state and empties them. The getters read that state
 * without locking, so they belong on the thread that runs BeginFrame.
 */
#include "platform/core/Input.h"

#include <algorithm>

namespace kelvo {

void Input::QueueTouch(Touch touch) {
    std::lock_guard lock(mutex);
    pendingTouches.push_back(touch);
    // Finger 0 is mirrored while the lock is still held, so its touch and mouse events land in the
    // same frame.
    if (touch.fingerId == 0) {
        bool pressed = touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled;
        pendingMouse.push_back({touch.position, pressed});
    }
}

void Input::QueueMouse(Vec2 position, bool pressed) {
    std::lock_guard lock(mutex);
    pendingMouse.push_back({position, pressed});
}

void Input::QueueKey(KeyCode key, bool pressed) {
    std::lock_guard lock(mutex);
    pendingKeys.push_back({static_cast<unsigned>(key), pressed});
}

void Input::QueueMouseButton(int button, bool pressed) {
    if (button != 1 && button != 2) return;
    std::lock_guard lock(mutex);
    pendingButtons.push_back({static_cast<unsigned>(button), pressed});
}

void Input::QueueMouseMotion(Vec2 delta) {
    std::lock_guard lock(mutex);
    // Motion adds up between frames: deltas of (2, 0) and (3, 1) read as (5, 1).
    pendingDelta = pendingDelta + delta;
}

void Input::QueueScroll(float delta) {
    std::lock_guard lock(mutex);
    pendingScroll += delta;
}

bool Input::GetMouseButton(int button) const {
    if (button == 0) return mouseHeld;
    return (button == 1 || button == 2) && ((buttonsHeld >> static_cast<unsigned>(button)) & 1u);
}

float Input::GetAxis(std::string_view axis) const {
    auto pair = [this](KeyCode minus1, KeyCode minus2, KeyCode plus1, KeyCode plus2) {
        // Opposite keys cancel: with A and D both held this is 1 - 1 = 0.
        return static_cast<float>((GetKey(plus1) || GetKey(plus2)) - (GetKey(minus1) || GetKey(minus2)));
    };
    if (axis == "Horizontal") return pair(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow);
    if (axis == "Vertical") return pair(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow);
    return 0;
}

// The last event for a bit wins, so a press and release within one frame leave the key not held.
void Input::Apply(std::uint32_t& held, const std::vector<SwitchEvent>& events) {
    for (const auto& e : events) held = e.pressed ? held | (1u << e.bit) : held & ~(1u << e.bit);
}

void Input::BeginFrame() {
    std::lock_guard lock(mutex);
    // Touches that ended last frame are gone; held ones become stationary.
    std::erase_if(touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches) t.phase = TouchPhase::Stationary;
    for (const auto& t : pendingTouches) {
        auto it = std::find_if(touches.begin(), touches.end(),
                               [&](const Touch& held) { return held.fingerId == t.fingerId; });
        if (it == touches.end()) touches.push_back(t);
        else *it = t;
    }
    pendingTouches.clear();

    mouseDown = mouseUp = false;
    // Edges are judged event by event: a press and release queued in one frame set both mouseDown
    // and mouseUp, while a repeated press of a held button sets neither.
    for (const auto& m : pendingMouse) {
        mousePosition = m.position;
        if (m.pressed && !mouseHeld) mouseDown = true;
        if (!m.pressed && mouseHeld) mouseUp = true;
        mouseHeld = m.pressed;
    }
    pendingMouse.clear();

    Apply(keysHeld, pendingKeys);
    Apply(buttonsHeld, pendingButtons);
    pendingKeys.clear();
    pendingButtons.clear();
    mouseDelta = pendingDelta;
    scrollDelta = pendingScroll;
    pendingDelta = {};
    pendingScroll = 0;
}

}  // namespace kelvo
