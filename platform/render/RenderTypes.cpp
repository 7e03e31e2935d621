/*
 * Binds the render components to string names in the type registry. A component with settings also
 * passes a callback that names its data members, getter and setter pairs or methods; the others
 * are added by name alone. The work sits in the initialiser of a local static, so the first call
 * does it and later calls pass straight through.
 */
#include "platform/render/RenderTypes.h"

#include "platform/core/Registry.h"
#include "platform/render/Animation.h"
#include "platform/render/AnimatorController.h"
#include "platform/render/Camera.h"
#include "platform/render/Collider.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Terrain.h"

namespace kelvo {

void RegisterRenderTypes() {
    // The language runs this initialiser once, even if several threads arrive together, so no type
    // is added twice. The lambda returns true merely to give the static a value.
    static const bool registered = [] {
        Registry::Add<MeshFilter>("MeshFilter");
        Registry::Add<MeshRenderer>("MeshRenderer");
        Registry::Add<BoxCollider>("BoxCollider", [](TypeBuilder<BoxCollider>& t) {
            // A member pointer identifies the field without needing an instance, so one
            // registration serves all colliders of this type.
            t.Field("center", &BoxCollider::center);
            t.Field("size", &BoxCollider::size);
        });
        Registry::Add<SphereCollider>("SphereCollider", [](TypeBuilder<SphereCollider>& t) {
            t.Field("center", &SphereCollider::center);
            t.Field("radius", &SphereCollider::radius);
        });
        Registry::Add<MeshCollider>("MeshCollider");
        Registry::Add<Light>("Light", [](TypeBuilder<Light>& t) {
            // "type" names the component itself in scene files.
            t.Field("lightType", &Light::type)
                .Field("color", &Light::color)
                .Field("intensity", &Light::intensity)
                .Field("range", &Light::range)
                .Field("spotAngle", &Light::spotAngle)
                .Field("shadows", &Light::shadows)
                .Field("renderMode", &Light::renderMode)
                .Field("cullingMask", &Light::cullingMask);
        });
        Registry::Add<Camera>("Camera", [](TypeBuilder<Camera>& t) {
            t.Field("fieldOfView", &Camera::fieldOfView)
                .Field("nearClipPlane", &Camera::nearClipPlane)
                .Field("farClipPlane", &Camera::farClipPlane)
                .Field("clearFlags", &Camera::clearFlags)
                .Field("backgroundColor", &Camera::backgroundColor)
                .Field("orthographic", &Camera::orthographic)
                .Field("orthographicSize", &Camera::orthographicSize);
        });
        // Field takes a data member, while Operation takes a method.
        Registry::Add<Animation>("Animation", [](TypeBuilder<Animation>& t) {
            t.Field("wrapMode", &Animation::wrapMode)
                .Field("playAutomatically", &Animation::playAutomatically)
                .Field("speed", &Animation::speed)
                .Operation("Stop", &Animation::Stop)
                .Operation("Rewind", &Animation::Rewind);
        });
        Registry::Add<ModelAnimator>("ModelAnimator", [](TypeBuilder<ModelAnimator>& t) {
            // Bound through a getter and setter rather than a data member, so writes by this name
            // go through SetControllerName.
            t.Property("controller", &ModelAnimator::ControllerName, &ModelAnimator::SetControllerName);
        });
        Registry::Add<Terrain>("Terrain");
        return true;
    }();
    (void)registered;
}

}  // namespace kelvo
