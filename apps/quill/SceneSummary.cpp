/*
 * Describes the lights, the cameras and the current clip of an imported tree as JSON, and prints
 * the pose the clip gives at a chosen time. The Summarize functions only read the tree, but
 * PrintClipSample moves its nodes, so a summary of the unsampled pose has to be made first, as
 * RunImport does. The JSON carries names as raw bytes for SummarizeImport to make valid;
 * PrintClipSample converts its own text.
 */
#include "apps/quill/SceneSummary.h"

#include <ostream>
#include <set>
#include <string>

#include "platform/core/Utf8.h"
#include "platform/render/Animation.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"

namespace Brenn::Quill {

namespace {

using nlohmann::json;

json Triple(kelvo::Vec3 v) { return json::array({v.x, v.y, v.z}); }
json Colour(kelvo::Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// The node's path below the root; "" for the root itself.
std::string PathBelow(const kelvo::Element& root, const kelvo::Element& node) {
    std::string path;
    // Walks up from the node and puts each parent's name in front: for Wheel under Car it builds
    // "Wheel", then "Car/Wheel", and stops at the root without adding its name. Siblings with
    // equal names get equal paths. A node outside `root` would get its path from the topmost
    // ancestor.
    for (const kelvo::Element* e = &node; e && e != &root; e = e->Parent()) path = path.empty() ? e->name : e->name + "/" + path;
    return path;
}

std::string_view LightTypeName(kelvo::LightType type) {
    switch (type) {
        case kelvo::LightType::Spot: return "Spot";
        case kelvo::LightType::Directional: return "Directional";
        case kelvo::LightType::Area: return "Area";
        case kelvo::LightType::Point: break;
    }
    // Point shares this return with values outside the enumeration, as Default does in
    // WrapModeName.
    return "Point";
}

std::string_view WrapModeName(kelvo::WrapMode mode) {
    switch (mode) {
        case kelvo::WrapMode::Once: return "Once";
        case kelvo::WrapMode::Loop: return "Loop";
        case kelvo::WrapMode::PingPong: return "PingPong";
        case kelvo::WrapMode::ClampForever: return "ClampForever";
        case kelvo::WrapMode::Default: break;
    }
    return "Default";
}

}  // namespace

json SummarizeLights(const kelvo::Element& root) {
    json lights = json::array();
    // Shadows and render mode are written as the numbers of their enumerators, so reordering those
    // enumerations changes the output.
    for (const auto* light : root.GetComponentsInChildren<kelvo::Light>(true))
        lights.push_back({{"node", PathBelow(root, light->GetElement())},
                          {"type", LightTypeName(light->type)},
                          {"color", Colour(light->color)},
                          {"range", light->range},
                          {"intensity", light->intensity},
                          {"spotAngle", light->spotAngle},
                          {"shadows", static_cast<int>(light->shadows)},
                          {"renderMode", static_cast<int>(light->renderMode)},
                          {"cullingMask", light->cullingMask}});
    return lights;
}

json SummarizeCameras(const kelvo::Element& root) {
    json cameras = json::array();
    // Disabled cameras are told apart by "enabled". The forward axis is the engine's +z turned by
    // Rotation(), not by the localRotation that SummarizeNode writes: without rotation it is (0,
    // 0, 1), and a quarter turn about y makes it about (1, 0, 0).
    for (const auto* camera : root.GetComponentsInChildren<kelvo::Camera>(true))
        cameras.push_back({{"node", PathBelow(root, camera->GetElement())},
                           {"enabled", camera->IsEnabled()},
                           {"fieldOfView", camera->fieldOfView},
                           {"clearFlags", static_cast<int>(camera->clearFlags)},
                           {"backgroundColor", Colour(camera->backgroundColor)},
                           {"forward", Triple(camera->GetElement().Rotation() * kelvo::Vec3{0, 0, 1})}});
    return cameras;
}

json SummarizeClips(const kelvo::Element& root) {
    json clips = json::array();
    // Only the root itself is asked, so an animation component on a child is not reported. The
    // result holds one clip at most, and is empty both without a component and without a current
    // clip.
    const auto* animation = root.GetComponent<kelvo::Animation>();
    if (!animation || !animation->clip) return clips;
    // The component keeps its clips by name; the current one is the clip the import made.
    const kelvo::AnimationClip& clip = *animation->clip;
    json bindings = json::array();
    // One entry per curve, so a path comes back for each animated property of its node.
    for (const auto& binding : clip.Bindings())
        bindings.push_back({{"path", binding.path}, {"property", binding.propertyName}, {"keys", binding.curve.Length()}});
    clips.push_back({{"name", clip.name},
                     {"length", clip.Length()},
                     {"frameRate", clip.frameRate},
                     {"wrapMode", WrapModeName(clip.wrapMode)},
                     {"playing", animation->IsPlaying()},
                     {"bindings", std::move(bindings)}});
    return clips;
}

bool PrintClipSample(kelvo::Element& root, float time, std::ostream& out) {
    auto* animation = root.GetComponent<kelvo::Animation>();
    if (!animation || !animation->clip) return false;
    const kelvo::AnimationClip& clip = *animation->clip;
    // Writes the sampled values into the tree and does not restore the old ones. RunImport calls
    // afterImport later, which therefore sees this pose.
    clip.SampleAnimation(root, time);
    std::set<std::string_view> printed;
    for (const auto& binding : clip.Bindings()) {
        // Several curves can drive one node; with three on "Arm", the first prints the line and
        // the other two are skipped. The views in the set point at the clip's own path strings.
        if (!printed.insert(binding.path).second) continue;
        // An empty path means the root. A path that leads to no node prints nothing and does not
        // count as a failure.
        const kelvo::Element* node = binding.path.empty() ? &root : root.Find(binding.path);
        if (!node) continue;
        const kelvo::Vec3 p = node->localPosition, s = node->localScale;
        const kelvo::Quat r = node->localRotation;
        out << kelvo::ToValidUtf8(binding.path.empty() ? root.name : binding.path) << ": position " << p.x << " " << p.y << " " << p.z
            << " rotation " << r.x << " " << r.y << " " << r.z << " " << r.w << " scale " << s.x << " " << s.y << " "
            << s.z << "\n";
    }
    // Tells that a clip was sampled, even when no line was printed.
    return true;
}

}  // namespace Brenn::Quill
