#pragma once
// Animation clips: curves bound to transform properties of elements below a root, by the path
// of names from the root ("" is the root itself) and a property name: "localPosition.x/y/z",
// "localRotation.x/y/z/w" (quaternion components; the sampled quaternion is normalised),
// "localEulerAngles.x/y/z" (degrees) and "localScale.x/y/z".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/render/AnimationCurve.h"

namespace kelvo {

class Element;

enum class AnimatedProperty {
    PositionX, PositionY, PositionZ,
    RotationX, RotationY, RotationZ, RotationW,
    EulerX, EulerY, EulerZ,
    ScaleX, ScaleY, ScaleZ,
};

// The property a binding's name names, or none.
std::optional<AnimatedProperty> ParseAnimatedProperty(std::string_view propertyName);

struct CurveBinding {
    std::string path;
    std::string propertyName;
    AnimatedProperty property;
    AnimationCurve curve;
};

// A clip's bindings resolved against one root: what sampling writes, grouped by element.
struct ClipTargets {
    struct Channel {
        Ref<Element> target;
        std::size_t binding;  // index into the clip's bindings
    };
    std::vector<Channel> channels;  // sorted so that one element's channels are adjacent
    std::uint64_t bindingsRevision = 0;  // the clip's BindingsRevision() when resolved
};

class AnimationClip {
public:
    std::string name;
    float frameRate = 60;
    WrapMode wrapMode = WrapMode::Default;

    // Binds `curve` to a transform property of the element at `relativePath`, replacing an
    // earlier curve of the same path and property. False for a property name that is not one
    // of the names above.
    bool SetCurve(std::string relativePath, std::string propertyName, AnimationCurve curve);
    const std::vector<CurveBinding>& Bindings() const { return bindings; }
    const AnimationCurve* FindCurve(std::string_view relativePath, std::string_view propertyName) const;
    void ClearCurves();
    bool Empty() const { return bindings.empty(); }

    // The time of the last key over every curve (0 without keys).
    float Length() const;

    // Makes every path's rotation keys continuous: where a key's quaternion has a negative dot
    // product with the key before it, it is negated (values and slopes), so that interpolation
    // takes the shorter way. Four curves with keys at different times are first resampled at
    // the union of their key times.
    void EnsureQuaternionContinuity();

    // Writes the curves' values at `time` (clip time, no wrapping) onto the tree below `root`.
    // Bindings whose path names no element are skipped.
    void SampleAnimation(Element& root, float time) const;
    // The same through bindings resolved once; see Resolve(). Targets resolved before the
    // bindings last changed write nothing.
    void Sample(const ClipTargets& targets, float time) const;
    // Resolves every binding's path below `root`.
    ClipTargets Resolve(Element& root) const;
    // Changes whenever a binding is added or the bindings are cleared.
    std::uint64_t BindingsRevision() const { return bindingsRevision; }

private:
    std::vector<CurveBinding> bindings;
    std::unordered_map<std::string, std::size_t> index;  // path + "\n" + property name
    std::uint64_t bindingsRevision = 0;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace kelvo
