#pragma once
// The free-flying demo camera: the secondary mouse button turns it and the movement keys fly it
// (Shift faster, Control slower, Q up, E down); while no import runs, the wheel zooms and the
// camera eases toward the position and rotation aimed at.
#include "fbx/engine/QuillImport.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class CameraManager0000 : public kelvo::Component {
public:
    kelvo::Ref<QuillImport> ufbx;
    float cameraSensitivity = 90;
    float climbSpeed = 4;
    float normalMoveSpeed = 10;
    float slowMoveFactor = 0.25f;
    float fastMoveFactor = 3;
    float rotationX = 0;  // degrees about the up axis
    float rotationY = 0;  // degrees about the left axis, -90..90
    kelvo::Vec3 position{};
    kelvo::Quat rotation{};
    float z = 0;  // zoom speed

protected:
    // Aims at where the camera stands, so it does not fly to the origin.
    void Start() override;
    void Update() override;
};

// Spherical interpolation from `a` to `b` by t (clamped to 0..1), the shorter way round.
kelvo::Quat Slerp(kelvo::Quat a, kelvo::Quat b, float t);

}  // namespace Brenn::Quill
