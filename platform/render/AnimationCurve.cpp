/*
 * Keeps keys in strictly ascending time order and interpolates between them. Every edit goes
 * through UpdateTangentsAround, so slopes that depend on neighbours follow the change. Evaluate
 * first maps the time into the key range with the wrap modes, then finds the surrounding pair of
 * keys and blends their values and slopes. The strict order matters throughout: binary searches
 * need it, and slope and segment divisions rely on distinct times.
 */
#include "platform/render/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {

float WrapTime(float time, float start, float end, WrapMode mode) {
    const float span = end - start;
    // An empty span would make fmod divide by zero; infinite times are caught next for the same
    // reason, as fmod would give NaN.
    if (span <= 0 || std::isnan(time)) return start;
    if (std::isinf(time)) return time > 0 ? end : start;
    if (mode == WrapMode::Loop) {
        float t = std::fmod(time - start, span);
        // fmod keeps the sign of its first argument. Over [1, 3], time 0 gives -1, then 1, and so
        // 2. Time 3 itself maps to the start, 1.
        if (t < 0) t += span;
        return start + t;
    }
    if (mode == WrapMode::PingPong) {
        float t = std::fmod(time - start, 2 * span);
        if (t < 0) t += 2 * span;
        // The second half of the double span runs backwards: over [0, 2], time 3 gives 4 - 3 = 1.
        return start + (t <= span ? t : 2 * span - t);
    }
    return std::clamp(time, start, end);
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> frames) {
    std::stable_sort(frames.begin(), frames.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    frames.erase(std::unique(frames.begin(), frames.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
                 frames.end());
    keys = std::move(frames);
    for (std::size_t i = 0; i < keys.size(); ++i) UpdateTangents(i);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // With equal times the slope is 0 and the constructor keeps just the first key.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({Keyframe(t0, v0, slope, slope), Keyframe(t1, v1, slope, slope)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto at = std::lower_bound(keys.begin(), keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (at != keys.end() && at->time == key.time) return -1;
    const auto index = static_cast<std::size_t>(at - keys.begin());
    keys.insert(at, key);
    UpdateTangentsAround(index);
    return static_cast<int>(index);
}

int AnimationCurve::AddKey(float time, float value) {
    Keyframe key(time, value);
    key.tangentMode = TangentMode::Auto;
    return AddKey(key);
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= Length()) return -1;
    const Keyframe old = keys[static_cast<std::size_t>(index)];
    // Removed first, so that the key does not collide with itself when its time stays the same. If
    // another key holds the new time, the old one is put back.
    RemoveKey(index);
    const int moved = AddKey(key);
    if (moved < 0) AddKey(old);
    return moved;
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= Length()) return;
    const auto i = static_cast<std::size_t>(index);
    keys.erase(keys.begin() + index);
    // After the erase, index i holds the former right neighbour, or is past the end when the last
    // key went.
    if (!keys.empty()) UpdateTangentsAround(std::min(i, keys.size() - 1));
}

void AnimationCurve::SetTangentMode(int index, TangentMode mode) {
    if (index < 0 || index >= Length()) return;
    keys[static_cast<std::size_t>(index)].tangentMode = mode;
    UpdateTangentsAround(static_cast<std::size_t>(index));
}

float AnimationCurve::SmoothSlope(std::size_t index) const {
    if (index == 0 || index + 1 >= keys.size()) return 0;
    const Keyframe& prev = keys[index - 1];
    const Keyframe& next = keys[index + 1];
    // The key's own value plays no part: neighbours (0, 0) and (2, 4) give a slope of 2.
    return (next.value - prev.value) / (next.time - prev.time);
}

void AnimationCurve::SmoothTangents(int index) {
    if (index < 0 || index >= Length()) return;
    Keyframe& key = keys[static_cast<std::size_t>(index)];
    key.inTangent = key.outTangent = SmoothSlope(static_cast<std::size_t>(index));
    // Free makes this a one-time smoothing; later edits of the neighbours leave it as it is.
    key.tangentMode = TangentMode::Free;
}

void AnimationCurve::UpdateTangents(std::size_t index) {
    Keyframe& key = keys[index];
    switch (key.tangentMode) {
        case TangentMode::Free: break;
        case TangentMode::Auto: key.inTangent = key.outTangent = SmoothSlope(index); break;
        case TangentMode::Linear: {
            auto slope = [&](std::size_t a, std::size_t b) {
                return (keys[b].value - keys[a].value) / (keys[b].time - keys[a].time);
            };
            key.inTangent = index > 0 ? slope(index - 1, index) : 0.0f;
            key.outTangent = index + 1 < keys.size() ? slope(index, index + 1) : 0.0f;
            break;
        }
        case TangentMode::Constant:
            // Infinity is a marker that Evaluate tests for, not a slope to calculate with.
            key.inTangent = key.outTangent = std::numeric_limits<float>::infinity();
            break;
    }
}

void AnimationCurve::UpdateTangentsAround(std::size_t index) {
    const std::size_t first = index > 0 ? index - 1 : 0;
    // Slopes look one key to each side, so an edit reaches no further. Callers make sure that keys
    // is not empty, or the size - 1 would wrap around.
    const std::size_t last = std::min(index + 1, keys.size() - 1);
    for (std::size_t i = first; i <= last; ++i) UpdateTangents(i);
}

float AnimationCurve::WrapTime(float time) const {
    const float start = keys.front().time, end = keys.back().time;
    if (time < start) return kelvo::WrapTime(time, start, end, preWrapMode);
    if (time > end) return kelvo::WrapTime(time, start, end, postWrapMode);
    return time;
}

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (keys.size() == 1 || std::isnan(time)) return keys.front().value;
    time = WrapTime(time);
    // Finds the first key after the time, so a time exactly on a key starts that key's segment.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    if (next == keys.begin()) return keys.front().value;
    if (next == keys.end()) return keys.back().value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    // An infinite slope on either side holds the earlier value across the segment, and must not
    // reach the polynomial.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    const float dt = b.time - a.time;
    // Slopes are per unit of time, hence the factor dt below. With flat keys (0, 0) and (2, 4),
    // time 0.5 gives s = 0.25, h01 = 0.15625 and the value 0.625.
    const float s = (time - a.time) / dt, s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace kelvo
