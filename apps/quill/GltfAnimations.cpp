/*
 * Turns one clip into a glTF animation by resampling its curves. AddAnimation groups the bindings
 * by node and channel, with ChannelOf choosing the component slot for each curve; SampleTimes then
 * makes one time list that all the channels share, and Samples evaluates each group at those times
 * in glTF's space. The node map has to be filled beforehand, because a binding reaches the output
 * only through the index its element has there.
 */
#include "apps/quill/GltfAnimations.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "apps/quill/GltfSpace.h"
#include "platform/core/Utf8.h"

namespace Brenn::Quill {

namespace {

enum class Channel { Translation, Rotation, Scale };

struct ChannelCurves {
    const kelvo::Element* node = nullptr;
    std::array<const kelvo::AnimationCurve*, 4> components{};  // x, y, z (, w); null: the node's own value
};

// The glTF channel and component a binding drives; none for the Euler-angle properties, which
// the importer never binds.
std::optional<std::pair<Channel, int>> ChannelOf(kelvo::AnimatedProperty property) {
    using P = kelvo::AnimatedProperty;
    // The comparisons and subtractions depend on the enum's order: positions first, then rotations
    // x to w, with the scales at the end. RotationW, for example, gives component 3.
    const int p = static_cast<int>(property);
    if (property <= P::PositionZ) return std::pair{Channel::Translation, p - static_cast<int>(P::PositionX)};
    if (property <= P::RotationW) return std::pair{Channel::Rotation, p - static_cast<int>(P::RotationX)};
    if (property >= P::ScaleX) return std::pair{Channel::Scale, p - static_cast<int>(P::ScaleX)};
    return std::nullopt;
}

std::string_view PathName(Channel channel) {
    switch (channel) {
        case Channel::Translation: return "translation";
        case Channel::Rotation: return "rotation";
        case Channel::Scale: break;
    }
    return "scale";
}

float Value(const kelvo::AnimationCurve* curve, float fallback, float time) {
    return curve ? curve->Evaluate(time) : fallback;
}

// 0, 1/rate, 2/rate, ... up to the clip's length, which is always the last sample.
std::vector<float> SampleTimes(const kelvo::AnimationClip& clip) {
    const float length = clip.Length();
    const float rate = clip.frameRate > 0 && std::isfinite(clip.frameRate) ? clip.frameRate : 30;
    std::vector<float> times{0};
    // A clip without a usable length still gets one sample at 0, which holds its starting pose.
    if (!(length > 0) || !std::isfinite(length)) return times;
    // A length of 1.05 at rate 30 gives 31 steps: the last of them lies at about 1.033, so the
    // length itself is added after it, 33 samples in all. Each time is computed from k, so
    // rounding errors don't add up.
    const auto steps = static_cast<std::size_t>(std::floor(length * rate));
    for (std::size_t k = 1; k <= steps; ++k) times.push_back(static_cast<float>(k) / rate);
    if (times.back() < length) times.push_back(length);
    return times;
}

std::vector<float> Samples(Channel channel, const ChannelCurves& curves, const std::vector<float>& times) {
    const kelvo::Element& node = *curves.node;
    const auto& c = curves.components;
    std::vector<float> out;
    out.reserve(times.size() * (channel == Channel::Rotation ? 4 : 3));
    for (const float t : times) {
        if (channel == Channel::Rotation) {
            const kelvo::Quat rest = node.localRotation;
            // The curves move each component on its own, so the result is often not of unit
            // length, which glTF requires of rotations. Unit restores it at every sample.
            const kelvo::Quat q = GltfSpace::Unit(GltfSpace::Rotation(
                {Value(c[0], rest.x, t), Value(c[1], rest.y, t), Value(c[2], rest.z, t), Value(c[3], rest.w, t)}));
            out.insert(out.end(), {q.x, q.y, q.z, q.w});
            continue;
        }
        const kelvo::Vec3 rest = channel == Channel::Translation ? node.localPosition : node.localScale;
        kelvo::Vec3 v{Value(c[0], rest.x, t), Value(c[1], rest.y, t), Value(c[2], rest.z, t)};
        if (channel == Channel::Translation) v = GltfSpace::Point(v);
        out.insert(out.end(), {v.x, v.y, v.z});
    }
    return out;
}

}  // namespace

void AddAnimation(GltfDocument& document, const kelvo::AnimationClip& clip, const kelvo::Element& root,
                  const std::unordered_map<const kelvo::Element*, int>& nodes) {
    // Keyed by node index and channel, so channels come out in node order.
    std::map<std::pair<int, Channel>, ChannelCurves> channels;
    for (const kelvo::CurveBinding& binding : clip.Bindings()) {
        const auto target = ChannelOf(binding.property);
        const kelvo::Element* node = binding.path.empty() ? &root : root.Find(binding.path);
        const auto found = node ? nodes.find(node) : nodes.end();
        if (!target || found == nodes.end()) continue;
        ChannelCurves& curves = channels[{found->second, target->first}];
        curves.node = node;
        // When two bindings drive the same property of a node, the later one takes the slot. The
        // pointer refers into the clip, which must stay unchanged until Samples has run.
        curves.components[static_cast<std::size_t>(target->second)] = &binding.curve;
    }
    // Leaving before the first AddFloats keeps unused sample data out of the buffer.
    if (channels.empty()) return;

    const std::vector<float> times = SampleTimes(clip);
    // glTF requires min and max on an animation's input accessor, hence the bounds.
    const int input = document.AddFloats(times, 1, "SCALAR", true, std::nullopt);
    nlohmann::json samplers = nlohmann::json::array(), targets = nlohmann::json::array();
    for (const auto& [key, curves] : channels) {
        const auto [node, channel] = key;
        const bool rotation = channel == Channel::Rotation;
        const int output = document.AddFloats(Samples(channel, curves, times), rotation ? 4 : 3,
                                              rotation ? "VEC4" : "VEC3", false, std::nullopt);
        // samplers.size() is the index the sampler pushed next will get, so this line has to come
        // first.
        targets.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", PathName(channel)}}}});
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    }
    document.Append("animations",
                    {{"name", kelvo::ToValidUtf8(clip.name)}, {"samplers", samplers}, {"channels", targets}});
}

}  // namespace Brenn::Quill
