/*
 * Stores curves bound to element properties and writes their values onto an element tree. SetCurve
 * keeps the bindings in a vector, with a map from path and property name to the index there.
 * Resolve turns paths into elements and groups the results by element; Sample walks those groups,
 * and ApplyChannels evaluates and writes them. The two steps are tied by bindingsRevision, so
 * targets must be resolved again after a binding is added or the curves are cleared. Targets hold
 * indices into one clip's bindings and are meant for that clip.
 */
#include "platform/render/AnimationClip.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/core/Element.h"

namespace kelvo {
namespace {

struct PropertyName {
    std::string_view name;
    AnimatedProperty property;
};

constexpr PropertyName propertyNames[] = {
    {"localPosition.x", AnimatedProperty::PositionX},    {"localPosition.y", AnimatedProperty::PositionY},
    {"localPosition.z", AnimatedProperty::PositionZ},    {"localRotation.x", AnimatedProperty::RotationX},
    {"localRotation.y", AnimatedProperty::RotationY},    {"localRotation.z", AnimatedProperty::RotationZ},
    {"localRotation.w", AnimatedProperty::RotationW},    {"localEulerAngles.x", AnimatedProperty::EulerX},
    {"localEulerAngles.y", AnimatedProperty::EulerY},    {"localEulerAngles.z", AnimatedProperty::EulerZ},
    {"localScale.x", AnimatedProperty::ScaleX},          {"localScale.y", AnimatedProperty::ScaleY},
    {"localScale.z", AnimatedProperty::ScaleZ},
};

// These range tests, and the component index in EnsureQuaternionContinuity, rely on the enum's
// order: rotation x, y, z, w adjacent, then Euler x, y, z.
bool IsRotation(AnimatedProperty p) { return p >= AnimatedProperty::RotationX && p <= AnimatedProperty::RotationW; }
bool IsEuler(AnimatedProperty p) { return p >= AnimatedProperty::EulerX && p <= AnimatedProperty::EulerZ; }

// Writes the channels [first, last) of one element.
void ApplyChannels(Element& e, const std::vector<CurveBinding>& bindings, const ClipTargets::Channel* first,
                   const ClipTargets::Channel* last, float time) {
    bool rotated = false, turned = false;
    Vec3 euler{};
    // The angles are read before any channel is written, because SetLocalEulerAngles takes all
    // three: a clip that binds only localEulerAngles.y passes the element's own x and z back.
    for (const auto* c = first; c != last; ++c)
        if (IsEuler(bindings[c->binding].property) && !turned) {
            euler = e.LocalEulerAngles();
            turned = true;
        }
    for (const auto* c = first; c != last; ++c) {
        const CurveBinding& b = bindings[c->binding];
        const float v = b.curve.Evaluate(time);
        switch (b.property) {
            case AnimatedProperty::PositionX: e.localPosition.x = v; break;
            case AnimatedProperty::PositionY: e.localPosition.y = v; break;
            case AnimatedProperty::PositionZ: e.localPosition.z = v; break;
            case AnimatedProperty::RotationX: e.localRotation.x = v, rotated = true; break;
            case AnimatedProperty::RotationY: e.localRotation.y = v, rotated = true; break;
            case AnimatedProperty::RotationZ: e.localRotation.z = v, rotated = true; break;
            case AnimatedProperty::RotationW: e.localRotation.w = v, rotated = true; break;
            case AnimatedProperty::EulerX: euler.x = v; break;
            case AnimatedProperty::EulerY: euler.y = v; break;
            case AnimatedProperty::EulerZ: euler.z = v; break;
            case AnimatedProperty::ScaleX: e.localScale.x = v; break;
            case AnimatedProperty::ScaleY: e.localScale.y = v; break;
            case AnimatedProperty::ScaleZ: e.localScale.z = v; break;
        }
    }
    // The components were written one by one from separate curves, so their length is arbitrary
    // until here.
    if (rotated) e.localRotation = e.localRotation.Normalized();
    // Runs last, so Euler channels win over quaternion channels on the same element.
    if (turned) e.SetLocalEulerAngles(euler);
}

// Rebuilds the four rotation curves of one path with continuous signs.
void MakeContinuous(std::array<AnimationCurve*, 4> curves) {
    std::vector<float> times;
    for (const auto* c : curves)
        for (const auto& k : c->Keys()) times.push_back(k.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // A curve holds no two keys at one time, so a key count equal to the union's means it has a
    // key at each of those times. Its keys can then be copied whole, slopes and tangent modes
    // included.
    const bool aligned = std::all_of(curves.begin(), curves.end(), [&](const AnimationCurve* c) {
        return c->Length() == static_cast<int>(times.size());
    });

    std::array<std::vector<Keyframe>, 4> keys;
    for (std::size_t i = 0; i < times.size(); ++i)
        for (std::size_t ch = 0; ch < 4; ++ch) {
            if (aligned) {
                keys[ch].push_back((*curves[ch])[static_cast<int>(i)]);
            } else {
                // Keys at 0 and 2 in one curve and at 0 and 1 in another give the union 0, 1, 2.
                // Each curve is evaluated at all three, and Auto slopes replace the original ones.
                Keyframe k(times[i], curves[ch]->Evaluate(times[i]));
                k.tangentMode = TangentMode::Auto;
                keys[ch].push_back(k);
            }
        }
    // Goes forward in time, since each key is compared with a predecessor that may itself have
    // been flipped. With w alone at 1, -0.9, -0.8, the second key becomes 0.9; its product with
    // the third is then -0.72, so the third becomes 0.8.
    for (std::size_t i = 1; i < times.size(); ++i) {
        float dot = 0;
        for (std::size_t ch = 0; ch < 4; ++ch) dot += keys[ch][i].value * keys[ch][i - 1].value;
        if (dot >= 0) continue;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            Keyframe& k = keys[ch][i];
            // A quaternion and its negative are the same rotation, so the keyed pose stays. The
            // slopes must turn with the value, or Free keys would leave in the wrong direction.
            k.value = -k.value, k.inTangent = -k.inTangent, k.outTangent = -k.outTangent;
        }
    }
    for (std::size_t ch = 0; ch < 4; ++ch) {
        // The constructor recomputes all but Free slopes from the new values. Wrap modes belong to
        // the curve, not its keys, and are carried over separately.
        AnimationCurve rebuilt(std::move(keys[ch]));
        rebuilt.preWrapMode = curves[ch]->preWrapMode;
        rebuilt.postWrapMode = curves[ch]->postWrapMode;
        *curves[ch] = std::move(rebuilt);
    }
}

}  // namespace

std::optional<AnimatedProperty> ParseAnimatedProperty(std::string_view propertyName) {
    for (const auto& p : propertyNames)
        if (p.name == propertyName) return p.property;
    return std::nullopt;
}

bool AnimationClip::SetCurve(std::string relativePath, std::string propertyName, AnimationCurve curve) {
    const auto property = ParseAnimatedProperty(propertyName);
    if (!property) return false;
    // Built before the two strings are moved into the binding.
    const std::string key = relativePath + '\n' + propertyName;
    if (auto it = index.find(key); it != index.end()) {
        // The binding keeps its index and element, so targets already resolved stay usable and the
        // revision does not change.
        bindings[it->second].curve = std::move(curve);
        return true;
    }
    index.emplace(key, bindings.size());
    bindings.push_back({std::move(relativePath), std::move(propertyName), *property, std::move(curve)});
    ++bindingsRevision;
    return true;
}

const AnimationCurve* AnimationClip::FindCurve(std::string_view relativePath, std::string_view propertyName) const {
    std::string key(relativePath);
    key += '\n';
    key += propertyName;
    auto it = index.find(key);
    return it == index.end() ? nullptr : &bindings[it->second].curve;
}

void AnimationClip::ClearCurves() {
    bindings.clear();
    index.clear();
    ++bindingsRevision;
}

float AnimationClip::Length() const {
    float length = 0;
    // Starting from 0 means that a clip whose keys all lie before 0 has length 0.
    for (const auto& b : bindings)
        if (b.curve.Length() > 0) length = std::max(length, b.curve.Keys().back().time);
    return length;
}

void AnimationClip::EnsureQuaternionContinuity() {
    // A new array starts with four null pointers, which is how a path lacking one of the
    // components is recognised and left alone below. The path views stay valid because bindings is
    // not resized here.
    std::map<std::string_view, std::array<AnimationCurve*, 4>> rotations;
    for (auto& b : bindings)
        if (IsRotation(b.property))
            rotations[b.path][static_cast<std::size_t>(static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::RotationX))] = &b.curve;
    for (auto& [path, curves] : rotations)
        if (std::all_of(curves.begin(), curves.end(), [](const AnimationCurve* c) { return c != nullptr; }))
            MakeContinuous(curves);
}

ClipTargets AnimationClip::Resolve(Element& root) const {
    ClipTargets targets;
    targets.bindingsRevision = bindingsRevision;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const std::string& path = bindings[i].path;
        if (Element* e = path.empty() ? &root : root.Find(path)) targets.channels.push_back({Ref<Element>(e), i});
    }
    // Sample ends a group where the pointer changes, so equal elements must be adjacent. The
    // stable sort keeps one element's channels in binding order.
    std::stable_sort(targets.channels.begin(), targets.channels.end(),
                     [](const ClipTargets::Channel& a, const ClipTargets::Channel& b) {
                         return a.target.Get() < b.target.Get();
                     });
    return targets;
}

void AnimationClip::Sample(const ClipTargets& targets, float time) const {
    if (targets.bindingsRevision != bindingsRevision) return;
    const auto* channels = targets.channels.data();
    const std::size_t count = targets.channels.size();
    for (std::size_t first = 0; first < count;) {
        Element* e = channels[first].target.Get();
        std::size_t last = first + 1;
        while (last < count && channels[last].target.Get() == e) ++last;
        if (e) ApplyChannels(*e, bindings, channels + first, channels + last, time);
        first = last;
    }
}

// Looks up every path on each call; for repeated sampling, keep the result of Resolve.
void AnimationClip::SampleAnimation(Element& root, float time) const { Sample(Resolve(root), time); }

}  // namespace kelvo
