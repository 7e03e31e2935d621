/*
 * Turns mouse and key input into a target pose, then moves the element part of the way to it on
 * each frame. Update writes the targets first and eases last, so steering during an import still
 * shifts them and shows once the import is done. Start has to seed them before the first Update.
 */
#include "fbx/demo/CameraManager0000.h"

#include <cmath>

#include "platform/core/Element.h"
#include "platform/core/Engine.h"

namespace Brenn::Quill {

kelvo::Quat Slerp(kelvo::Quat a, kelvo::Quat b, float t) {
    t = kelvo::Clamp01(t);
    float cosine = kelvo::Dot(a, b);
    // A quaternion and its negation are the same rotation, so a negative dot product means that
    // flipping b gives the shorter arc.
    if (cosine < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    float wa = 1 - t, wb = t;
    // Nearly equal rotations keep the linear weights, because the sine would be close to zero and
    // the division unstable; normalizing afterwards restores unit length.
    if (cosine < 0.9995f) {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return kelvo::Quat{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w}.Normalized();
}

void CameraManager0000::Start() {
    position = GetElement().Position();
    rotation = GetElement().localRotation;
}

void CameraManager0000::Update() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!engine) return;
    kelvo::Input& input = engine->GetInput();
    kelvo::Element& camera = GetElement();
    const auto dt = static_cast<float>(engine->GetClock().DeltaTime());
    const kelvo::Quat facing = camera.Rotation();
    const kelvo::Vec3 forward = facing * kelvo::Vec3{0, 0, 1};

    if (input.GetMouseButton(1)) {
        input.lockState = kelvo::CursorLockMode::Locked;
        const kelvo::Vec2 motion = input.MouseDelta();
        rotationX += motion.x * cameraSensitivity * dt;
        rotationY = kelvo::Clamp(rotationY + motion.y * cameraSensitivity * dt, -90, 90);
        // Pitch is applied first and yaw second about the fixed up axis, so the view never gains
        // roll.
        rotation = kelvo::Quat::AngleAxis(rotationX, {0, 1, 0}) * kelvo::Quat::AngleAxis(rotationY, {-1, 0, 0});
        float factor = 1;
        if (input.GetKey(kelvo::KeyCode::LeftShift) || input.GetKey(kelvo::KeyCode::RightShift))
            factor = fastMoveFactor;
        else if (input.GetKey(kelvo::KeyCode::LeftControl) || input.GetKey(kelvo::KeyCode::RightControl))
            factor = slowMoveFactor;
        // With the default speeds a full axis gives 10 units per second, 30 with Shift and 2.5
        // with Control.
        position += forward * (normalMoveSpeed * factor * input.GetAxis("Vertical") * dt);
        position += facing * kelvo::Vec3{1, 0, 0} * (normalMoveSpeed * factor * input.GetAxis("Horizontal") * dt);
        const kelvo::Vec3 up = facing * kelvo::Vec3{0, 1, 0};
        if (input.GetKey(kelvo::KeyCode::Q)) position += up * (climbSpeed * dt);
        if (input.GetKey(kelvo::KeyCode::E)) position -= up * (climbSpeed * dt);
    } else {
        input.lockState = kelvo::CursorLockMode::None;
        input.cursorVisible = true;
    }

    // A missing importer counts as idle.
    if (ufbx && !ufbx->IsDone()) return;
    // Without scrolling the target is 0, so the zoom speed dies away instead of stopping at once.
    z = kelvo::Lerp(z, input.MouseScrollDelta() * -100 * dt, 5 * dt);
    position += forward * z;
    camera.SetPosition(kelvo::Lerp(camera.Position(), position, 5 * dt));
    camera.localRotation = Slerp(camera.localRotation, rotation, 5 * dt);
}

}  // namespace Brenn::Quill
