/*
 * Adds light and camera components to nodes that already exist in the document. Both entry points
 * hand Pass a callback that gets one connection, whose child id finds the attribute record and
 * whose parent name finds the node. A connection lacking either is skipped, and so is a node that
 * already has the component.
 */
#include "fbx/engine/QuillAttributes.h"

#include "fbx/stages/QuillCameras.h"
#include "fbx/stages/QuillLights.h"
#include "platform/core/Element.h"
#include "platform/render/Camera.h"

namespace Brenn::Quill {

namespace {

// An unknown name gives null, which the callbacks treat as a reason to skip the connection.
kelvo::Element* Node(Quill& document, std::string_view name) {
    auto found = document.models.find(name);
    return found == document.models.end() ? nullptr : found->second.Get();
}

}  // namespace

kelvo::LightType LightTypeOf(int lighType) {
    switch (lighType) {
        case 1: return kelvo::LightType::Directional;
        case 2: return kelvo::LightType::Spot;
        case 3: return kelvo::LightType::Area;
        // Point also covers every number not listed, so an unexpected value still yields a usable
        // light.
        default: return kelvo::LightType::Point;
    }
}

int SetLights(Quill& document, int i) {
    return document.Pass(i, NodeAttributePass, [&document](const Connection& connection) {
        const QuillLights* lights = document.Lights();
        const QuillLights::Properties70* record = lights ? lights->GetProperty(connection.childId) : nullptr;
        kelvo::Element* node = Node(document, connection.parentName);
        // The check for an existing light also protects the spot rotation below, which would
        // otherwise be added again for a second light record on the same node.
        if (!record || !node || node->GetComponent<kelvo::Light>()) return;
        const FBXSetting& setting = document.Setting();
        auto& light = node->AddComponent<kelvo::Light>();
        light.type = setting.lights.importMethode == ImportMethode::FBX
                         ? LightTypeOf(record->lighType)
                         : static_cast<kelvo::LightType>(setting.lights.lightType);
        // Tests the final type, so a spot chosen in the settings is turned as well. Multiplying on
        // the right applies the 90 degrees in the node's own frame, before its existing rotation.
        if (light.type == kelvo::LightType::Spot) {
            light.spotAngle = record->outerAngle;
            node->localRotation = node->localRotation * kelvo::Quat::Euler(90, 0, 0);
        }
        light.range = record->range;
        light.intensity = record->intensity;
        light.color = record->color;
        // These casts go by number, so the settings' enums and the engine's must keep the same
        // values.
        light.renderMode = static_cast<kelvo::LightRenderMode>(setting.lights.renderMode);
        light.shadows = static_cast<kelvo::LightShadows>(setting.lights.shadows);
        light.cullingMask = 1;
    });
}

int SetCameras(Quill& document, int i) {
    return document.Pass(i, NodeAttributePass, [&document](const Connection& connection) {
        const QuillCameras* cameras = document.Cameras();
        const QuillCameras::Properties70* record = cameras ? cameras->GetProperty(connection.childId) : nullptr;
        kelvo::Element* node = Node(document, connection.parentName);
        // The first camera record to reach a node wins; later ones change nothing.
        if (!record || !node || node->GetComponent<kelvo::Camera>()) return;
        auto& camera = node->AddComponent<kelvo::Camera>();
        // An imported camera renders only once something enables it.
        camera.SetEnabled(false);
        camera.fieldOfView = record->fieldOfView;
        camera.LookAt(record->lookAt);
        // Without a main camera the new one keeps its default background.
        if (const kelvo::Camera* main = kelvo::Camera::Main()) camera.backgroundColor = main->backgroundColor;
        camera.clearFlags = static_cast<kelvo::CameraClearFlags>(document.Setting().cameras.cameraClearFlags);
    });
}

}  // namespace Brenn::Quill
