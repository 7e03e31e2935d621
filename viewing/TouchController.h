#pragma once
// Moves, turns and resizes an object with one or two fingers. A state machine run every frame
// reads the touches and picks at most one gesture routine at a time: the one-finger move, or,
// once both fingers travelled far enough, the two-finger scale, move or turn.
#include <map>

#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Input.h"
#include "platform/core/Ref.h"
#include "platform/render/Camera.h"

namespace kelvo {

enum class GestureState { NoTouch = 0, OneMove = 1, TwoWait = 2, TwoMove = 3, TwoRotate = 4, TwoScale = 5, OutOfControl = 6 };

class TouchController : public Component {
public:
    static constexpr float Rotate_Speed = 270;       // degrees scale of a two-finger turn
    static constexpr float ANDROID_Move_Speed = 3;   // factor of a one-finger move
    static constexpr float Gesture_Enable_Distance_Threshold = 10;  // pixels before a two-finger gesture

    GestureState m_CurGesture = GestureState::NoTouch;
    bool m_NoMarkerModeOn = false;
    std::map<int, Vec2> m_FingerRawPositionDict;
    Ref<Element> m_Target;
    Ref<Camera> m_Cam;
    Quat m_OriginRotation;
    bool m_IsDraggable = false;
    bool m_IsScalable = false;
    bool m_IsRotatable = false;
    Vec3 m_target_cam_vec;

    void TurnOn(Element* target, Camera* camera, bool draggable, bool scalable, bool rotatable);
    void TurnOff();

protected:
    void Start() override;
    void Update() override;

private:
    void RunStateMachine(const std::vector<Touch>& touches);
    void ChooseTwoFingerGesture(const std::vector<Touch>& touches);
    // Stops the running gesture routine (the only routines this component runs).
    void StopGesture() { StopAllRoutines(); }
    void StartGesture(bool allowed, Routine (TouchController::*gesture)());
    // Stores where every finger is now, as a gesture routine does when it starts.
    void StorePositions();
    // The touches while there are `count` of them and each finger's start is known; else null.
    const std::vector<Touch>* HeldTouches(std::size_t count) const;
    Vec2 StoredPosition(const Touch& touch) const;
    Vec2 ScreenSize() const;

    Routine OneFingerMove();
    Routine TwoFingerMove();
    Routine TwoFingerRotate();
    Routine TwoFingerScale();
};

}  // namespace kelvo
