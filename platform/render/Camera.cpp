/*
 * Finds the main camera by tag in the current engine's active scene and turns elements toward
 * points.
 */
#include "platform/render/Camera.h"

#include "platform/core/Element.h"
#include "platform/core/Engine.h"

namespace kelvo {

Camera* Camera::Main() {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    for (Element* e : engine->ActiveScene().FindAllWithTag("MainCamera"))
        if (auto* camera = e->GetComponent<Camera>(); camera && camera->IsActiveAndEnabled()) return camera;
    return nullptr;
}

void Camera::LookAt(Vec3 worldPoint, Vec3 worldUp) { kelvo::LookAt(GetElement(), worldPoint, worldUp); }

void LookAt(Element& element, Vec3 worldPoint, Vec3 worldUp) {
    const Vec3 forward = worldPoint - element.Position();
    // A near-zero vector has no usable direction, so points closer than 1e-6 also leave the
    // rotation alone.
    if (forward.Length() < 1e-6f) return;
    element.SetRotation(Quat::LookRotation(forward, worldUp));
}

}  // namespace kelvo
