/*
 * Turns the parsed animation of a document into a clip that plays on the root node. The clip pass
 * puts an empty clip on the root's animation component, the curve node pass finds that clip again
 * through the root and fills it, and playback starts last, on the filled clip. The animator setup
 * is a separate way that uses none of these. Nothing is stored here between calls: the document
 * and the root's components carry the state.
 */
#include "fbx/engine/QuillClips.h"

#include <memory>
#include <vector>

#include "fbx/stages/QuillAnimations.h"
#include "platform/core/Scene.h"
#include "platform/render/Animation.h"
#include "platform/render/AnimatorController.h"
#include "platform/render/Light.h"

namespace Brenn::Quill {

namespace {

kelvo::Animation* RootAnimation(const Quill& document) {
    kelvo::Element* root = document.GetRoot();
    return root ? root->GetComponent<kelvo::Animation>() : nullptr;
}

// Reads the light component on the node itself, so the light pass has to run before the curves are
// bound; without it a spot light's rotation would be converted like that of an ordinary node.
bool IsSpotLight(const kelvo::Element& node) {
    const auto* light = node.GetComponent<kelvo::Light>();
    return light && light->type == kelvo::LightType::Spot;
}

}  // namespace

int SetAnimationComponent(Quill& document, int i) {
    bool first = false;
    const int code = document.Pass(i, AnimLayerPass, [&document, &first](const Connection& connection) {
        first = true;
        kelvo::Element* root = document.GetRoot();
        if (!root) return;
        const std::string name(connection.parentName);
        auto clip = std::make_shared<kelvo::AnimationClip>();
        clip->name = name;
        clip->frameRate = document.Setting().animations.frameRate;
        auto* animation = root->GetComponent<kelvo::Animation>();
        if (!animation) animation = &root->AddComponent<kelvo::Animation>();
        // SetCurve and PlayAnimations reach the clip only through this field; left unset, both
        // return without doing anything.
        animation->clip = clip;
        animation->AddClip(clip, name);
    });
    // Returning 0 makes RunPass break, so a second stack never replaces the clip. The flag is set
    // before the root is checked, so a matching line ends the pass even when there is no root.
    return first ? 0 : code;
}

std::string RelativePath(const kelvo::Element& node) {
    // The top node is the one without a parent, or the child of its scene's holder.
    auto isTop = [](const kelvo::Element& e) {
        const kelvo::Element* parent = e.Parent();
        return !parent || (e.GetScene() && parent == &e.GetScene()->Root());
    };
    std::vector<const std::string*> names;
    // The test comes before the push, so the top node's own name stays out, and a node that fails
    // it has a parent to step to. Names are gathered from the bottom up and joined in reverse: for
    // Spine under Hips under the root, the list is Spine, Hips and the path "Hips/Spine".
    for (const kelvo::Element* e = &node; !isTop(*e); e = e->Parent()) names.push_back(&e->name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += **name;
    }
    return path;
}

int GetAnimations(Quill& document, int i) {
    return document.Pass(i, AnimCurveNodePass, [&document](const Connection& connection) {
        QuillAnimations* animations = document.Animations();
        kelvo::Element* root = document.GetRoot();
        auto found = document.models.find(connection.parentName);
        // A name can be in the map while its node is null, so both are checked before the
        // dereference.
        if (!animations || !root || found == document.models.end() || !found->second) return;
        kelvo::Element& node = *found->second;
        SetCurve(*animations, *root, node, RelativePath(node), connection.childName, connection.childId);
    });
}

void SetCurve(QuillAnimations& animations, kelvo::Element& root, kelvo::Element& node, const std::string& path,
              std::string_view kind, std::string_view curveNodeId) {
    auto* animation = root.GetComponent<kelvo::Animation>();
    AnimCurveNode* curveNode = animations.GetCurveNode(curveNodeId);
    if (!animation || !animation->clip || !curveNode) return;
    kelvo::AnimationClip& clip = *animation->clip;
    auto bind = [&](const char* property, const kelvo::AnimationCurve& curve) { clip.SetCurve(path, property, curve); };
    if (kind == "T" && curveNode->curveT) {
        bind("localPosition.x", curveNode->curveT->x);
        bind("localPosition.y", curveNode->curveT->y);
        bind("localPosition.z", curveNode->curveT->z);
    } else if (kind == "R" && curveNode->curveR) {
        AnimCurveR& r = *curveNode->curveR;
        // Has to precede the four binds, which read the quaternion curves of this same object.
        r.ToQuaternion(IsSpotLight(node));
        bind("localRotation.x", r.x);
        bind("localRotation.y", r.y);
        bind("localRotation.z", r.z);
        bind("localRotation.w", r.w);
    } else if (kind == "S" && curveNode->curveS) {
        bind("localScale.x", curveNode->curveS->x);
        bind("localScale.y", curveNode->curveS->y);
        bind("localScale.z", curveNode->curveS->z);
    }
}

void PlayAnimations(Quill& document) {
    kelvo::Animation* animation = RootAnimation(document);
    if (!animation || !animation->clip) return;
    animation->Stop();
    // A quaternion and its negative are the same rotation, but blending between keys of opposite
    // sign takes a detour. This needs all rotation curves bound, so it follows the curve pass.
    animation->clip->EnsureQuaternionContinuity();
    // The cast carries the number over unchanged, so the setting's values must match those of
    // kelvo::WrapMode.
    animation->clip->wrapMode = static_cast<kelvo::WrapMode>(document.Setting().animations.animationWrap);
    animation->Rewind();
    animation->Play();
}

void SetAnimatorComponent(Quill& document) {
    kelvo::Element* root = document.GetRoot();
    if (!root) return;
    auto* animator = root->GetComponent<kelvo::ModelAnimator>();
    if (!animator) animator = &root->AddComponent<kelvo::ModelAnimator>();
    animator->SetControllerName(document.Setting().animations.animatorController);
}

}  // namespace Brenn::Quill
