/*
 * Turns touches into changes of one target's position, rotation or scale. Update records where
 * fingers went down, then runs the state machine, which starts and stops gesture routines as the
 * finger count changes. The routines share m_FingerRawPositionDict with Update: the one-finger
 * move rewrites its entry as it goes, while the two-finger routines measure from the positions
 * stored at their start. TurnOn has to set the target before a gesture can change anything. The
 * one-finger move uses the camera given there, the two-finger move and turn use the main camera.
 */
#include "viewing/TouchController.h"

#include "platform/core/Engine.h"
#include "viewing/RelativeTouch.h"

namespace kelvo {
namespace {

const std::vector<Touch>& CurrentTouches() {
    // A static empty list lets the function return a reference even when there is no engine.
    static const std::vector<Touch> none;
    Engine* engine = Engine::Current();
    return engine ? engine->GetInput().Touches() : none;
}

Vec2 Sum(Vec2 a, Vec2 b) { return a + b; }

}  // namespace

void TouchController::TurnOn(Element* target, Camera* camera, bool draggable, bool scalable, bool rotatable) {
    m_Target = Ref<Element>(target);
    m_Cam = Ref<Camera>(camera);
    // Kept so that TurnOff can put the rotation back. Position and scale are not kept, so they
    // stay as the gestures left them.
    if (target) m_OriginRotation = target->Rotation();
    m_IsDraggable = draggable;
    m_IsScalable = scalable;
    m_IsRotatable = rotatable;
    m_NoMarkerModeOn = true;
    m_CurGesture = GestureState::NoTouch;
}

void TouchController::TurnOff() {
    // The routine is stopped before the rotation is restored, so it cannot turn the target again
    // afterwards. The restore in turn has to come before m_Target is reset.
    StopGesture();
    if (m_Target) m_Target->SetRotation(m_OriginRotation);
    m_Target.Reset();
    m_Cam.Reset();
    m_CurGesture = GestureState::NoTouch;
    m_NoMarkerModeOn = false;
}

// Without a further TurnOn the component works on its own element, with scaling and turning
// allowed and dragging off.
void TouchController::Start() { TurnOn(&GetElement(), Camera::Main(), false, true, true); }

void TouchController::Update() {
    const std::vector<Touch>& touches = CurrentTouches();
    for (const Touch& touch : touches) {
        if (touch.phase == TouchPhase::Began) m_FingerRawPositionDict[touch.fingerId] = touch.position;
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
            m_FingerRawPositionDict.erase(touch.fingerId);
    }
    // Runs after the loop above, so a finger that went down in this frame already has its start
    // position when a gesture is chosen.
    RunStateMachine(touches);
    // The move routines use its length to make a distant target travel further for the same finger
    // movement.
    if (m_Target && m_Cam) m_target_cam_vec = m_Cam->GetElement().Position() - m_Target->Position();
}

// A second finger turns OneMove into TwoWait. Other changes of the finger count during a gesture
// lead to OutOfControl, which lasts until no finger is left. So lifting one finger after a
// two-finger scale does not start a drag with the other.
void TouchController::RunStateMachine(const std::vector<Touch>& touches) {
    const std::size_t count = touches.size();
    switch (m_CurGesture) {
        case GestureState::NoTouch:
            // Three or more fingers landing together match neither branch, and the state stays
            // NoTouch until one or two remain.
            if (count == 1) {
                m_CurGesture = GestureState::OneMove;
                if (m_IsDraggable) StartGesture(true, &TouchController::OneFingerMove);
            } else if (count == 2) {
                m_CurGesture = GestureState::TwoWait;
                StopGesture();
            }
            break;
        case GestureState::OneMove:
            if (count == 2) {
                StopGesture();
                m_CurGesture = GestureState::TwoWait;
            } else if (count != 1) {
                StopGesture();
                m_CurGesture = GestureState::OutOfControl;
            }
            break;
        case GestureState::TwoWait:
            if (count != 2) {
                StopGesture();
                m_CurGesture = GestureState::OutOfControl;
            } else {
                ChooseTwoFingerGesture(touches);
            }
            break;
        case GestureState::TwoMove:
        case GestureState::TwoRotate:
        case GestureState::TwoScale:
            if (count != 2) {
                StopGesture();
                m_CurGesture = GestureState::OutOfControl;
            }
            break;
        case GestureState::OutOfControl:
            if (count == 0) {
                StopGesture();
                m_CurGesture = GestureState::NoTouch;
            }
            break;
    }
}

void TouchController::ChooseTwoFingerGesture(const std::vector<Touch>& touches) {
    const Vec2 d0 = touches[0].position - StoredPosition(touches[0]);
    const Vec2 d1 = touches[1].position - StoredPosition(touches[1]);
    // Both fingers must have travelled more than 10 pixels. A finger with no stored start counts
    // as unmoved, so the state stays TwoWait.
    if (d0.Length() <= Gesture_Enable_Distance_Threshold || d1.Length() <= Gesture_Enable_Distance_Threshold) return;
    StopGesture();
    // The sign of the dot product tells the directions apart: (20, 0) and (-15, 0) give -300, a
    // scale, while (0, 20) and (0, 15) give 300 and go on to the choice between move and turn.
    // Perpendicular movements give 0 and count as a scale.
    if (d0.x * d1.x + d0.y * d1.y <= 0) {  // apart or together
        m_CurGesture = GestureState::TwoScale;
        StartGesture(m_IsScalable, &TouchController::TwoFingerScale);
        return;
    }
    const Camera* camera = Camera::Main();
    const TouchSplit split = camera ? RelativeTouch(*camera, Sum(d0, d1), ScreenSize()) : TouchSplit{};
    // A mostly sideways movement turns the target, the rest moves it. A tie counts as a move, as
    // does the zero split used when there is no main camera.
    if (split.sideways.Length() <= split.depth.Length()) {
        m_CurGesture = GestureState::TwoMove;
        StartGesture(m_IsDraggable, &TouchController::TwoFingerMove);
    } else {
        m_CurGesture = GestureState::TwoRotate;
        StartGesture(m_IsRotatable, &TouchController::TwoFingerRotate);
    }
}

// The caller has already set the state, and it stands even when the gesture is not allowed. The
// fingers then do nothing, and no other gesture replaces the refused one while their count stays
// the same.
void TouchController::StartGesture(bool allowed, Routine (TouchController::*gesture)()) {
    StopGesture();
    if (allowed && m_NoMarkerModeOn) StartRoutine((this->*gesture)());
}

void TouchController::StorePositions() {
    for (const Touch& touch : CurrentTouches()) m_FingerRawPositionDict[touch.fingerId] = touch.position;
}

// The routines ask again after each wait, because fingers may have been lifted or added in
// between; null is their signal to end.
const std::vector<Touch>* TouchController::HeldTouches(std::size_t count) const {
    const std::vector<Touch>& touches = CurrentTouches();
    if (touches.size() != count) return nullptr;
    for (const Touch& touch : touches)
        if (!m_FingerRawPositionDict.contains(touch.fingerId)) return nullptr;
    return &touches;
}

Vec2 TouchController::StoredPosition(const Touch& touch) const {
    const auto found = m_FingerRawPositionDict.find(touch.fingerId);
    // Falling back to the current position makes an unknown finger's movement zero instead of a
    // jump from the origin.
    return found == m_FingerRawPositionDict.end() ? touch.position : found->second;
}

Vec2 TouchController::ScreenSize() const {
    Engine* engine = Engine::Current();
    if (!engine) return {};
    return {static_cast<float>(engine->GetScreen().width), static_cast<float>(engine->GetScreen().height)};
}

Routine TouchController::OneFingerMove() {
    // A second finger landing during this wait makes the state machine stop the routine before it
    // has moved anything.
    co_await WaitSeconds(0.1);
    // Positions are stored after the wait, so movement made during it is not applied as one jump.
    StorePositions();
    for (;;) {
        co_await NextFrame();
        const auto* touches = HeldTouches(1);
        if (!touches || !m_Target || !m_Cam) co_return;
        const Touch& touch = touches->front();
        Vec2& last = m_FingerRawPositionDict[touch.fingerId];
        const Vec2 moved = touch.position - last;
        // The stored position follows the finger, so each step adds just the movement since the
        // last one.
        last = touch.position;
        const Vec2 screen = ScreenSize();
        // The pixel movement becomes a share of the screen, turned into the camera's axes. A tenth
        // of the width at distance 500 moves the target 0.1 × 500 × 3 = 150 units along the
        // camera's right.
        const Vec3 v = m_Cam->GetElement().Rotation() * Vec3{moved.x / screen.x, moved.y / screen.y, 0};
        m_Target->SetPosition(m_Target->Position() + v * m_target_cam_vec.Length() * ANDROID_Move_Speed);
    }
}

Routine TouchController::TwoFingerMove() {
    StorePositions();
    if (!m_Target) co_return;
    // The offset is measured afresh from this position and the stored touches, so rounding does
    // not add up and moving the fingers back returns the target.
    const Vec3 origin = m_Target->Position();
    for (;;) {
        co_await NextFrame();
        const auto* touches = HeldTouches(2);
        const Camera* camera = Camera::Main();
        if (!touches || !m_Target || !camera) co_return;
        const Vec2 delta = Sum((*touches)[0].position, (*touches)[1].position) -
                           Sum(StoredPosition((*touches)[0]), StoredPosition((*touches)[1]));
        const TouchSplit split = RelativeTouch(*camera, delta, ScreenSize());
        if (split.depth == Vec3{}) continue;
        Vec3 g = HorizontalForward(*camera);
        if (Dot(split.depth, g) < 0) g = -g;
        // Just the length and the forward or backward sense of the depth part are used. A length
        // of 50 at distance 400 gives 50 × 400 × 2 / 1000 = 40 units.
        m_Target->SetPosition(origin + g * split.depth.Length() * m_target_cam_vec.Length() * 2 / 1000);
    }
}

Routine TouchController::TwoFingerRotate() {
    StorePositions();
    if (!m_Target) co_return;
    const Quat origin = m_Target->Rotation();
    for (;;) {
        co_await NextFrame();
        const auto* touches = HeldTouches(2);
        const Camera* camera = Camera::Main();
        if (!touches || !m_Target || !camera) co_return;
        const Vec2 screen = ScreenSize();
        // 0.5 takes the mean of the two fingers, and dividing by the width makes the turn
        // independent of the resolution: a mean movement over half the width gives 0.5 × 270 =
        // 135.
        const Vec2 delta = (Sum((*touches)[0].position, (*touches)[1].position) -
                            Sum(StoredPosition((*touches)[0]), StoredPosition((*touches)[1]))) *
                           (0.5f / screen.x * Rotate_Speed);
        const Vec3 s = RelativeTouch(*camera, delta, screen).sideways;
        if (s == Vec3{}) continue;
        const Vec3 c = Cross(s.Normalized(), worldUp);
        const Vec3 forward = camera->GetElement().Rotation() * Vec3{0, 0, 1};
        // For a movement to the view's right, c is the horizontal forward and the angle is
        // negative; to the left it is positive.
        const float angle = Dot(c, forward) < 0 ? s.Length() / Pi : -s.Length() / Pi;
        // Multiplying on the right of the starting rotation turns the target about its own up
        // axis, not the world's.
        m_Target->SetRotation(origin * Quat::AngleAxis(angle, worldUp));
    }
}

Routine TouchController::TwoFingerScale() {
    StorePositions();
    if (!m_Target) co_return;
    const Vec3 origin = m_Target->localScale;
    const auto* start = HeldTouches(2);
    if (!start) co_return;
    const float startDistance = (StoredPosition((*start)[0]) - StoredPosition((*start)[1])).Length();
    // Fingers that went down on one spot give no ratio to scale by.
    if (startDistance <= 0) co_return;
    for (;;) {
        co_await NextFrame();
        const auto* touches = HeldTouches(2);
        if (!touches || !m_Target) co_return;
        const float distance = ((*touches)[0].position - (*touches)[1].position).Length();
        // Equals origin × distance / startDistance: fingers going from 200 to 300 pixels apart
        // give 1.5 times the starting scale.
        m_Target->localScale = origin / (startDistance / distance);
    }
}

}  // namespace kelvo
