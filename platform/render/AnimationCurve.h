#pragma once
// Key curves: keys by time with incoming and outgoing slopes, evaluated as cubic Hermite
// segments between keys and by the curve's wrap modes before the first and after the last key.
#include <span>
#include <vector>

namespace kelvo {

// The engine's wrap modes, by the values the configuration stores. Clamp is Once; Default means
// "as the owner says" (a clip's own mode, or Once for a clip that has none).
enum class WrapMode : int { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// How a key's slopes are kept: Free keeps what was given; Auto is recomputed from the
// neighbours whenever the keys change (the smoothed slope, see SmoothTangents); Linear points
// each slope at the neighbouring key; Constant holds the key's value up to the next key.
enum class TangentMode { Free, Auto, Linear, Constant };

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    TangentMode tangentMode = TangentMode::Free;

    Keyframe() = default;
    Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    WrapMode preWrapMode = WrapMode::ClampForever;
    WrapMode postWrapMode = WrapMode::ClampForever;

    AnimationCurve() = default;
    // Keys are sorted by time; of several keys at one time the first is kept.
    explicit AnimationCurve(std::vector<Keyframe> keys);
    // A curve through (t0, v0) and (t1, v1) with the straight slope on both keys.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    std::span<const Keyframe> Keys() const { return keys; }
    int Length() const { return static_cast<int>(keys.size()); }
    const Keyframe& operator[](int index) const { return keys[static_cast<std::size_t>(index)]; }

    // Inserts a key in time order; returns its index, or -1 when a key already has that time.
    int AddKey(const Keyframe& key);
    // A smoothed key (TangentMode::Auto).
    int AddKey(float time, float value);
    // Replaces key `index` (its time may change); returns its new index, -1 when the index is
    // out of range or another key has the new time.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    void SetTangentMode(int index, TangentMode mode);

    // Sets key `index`'s slopes to the smoothed (Catmull-Rom) slope: the slope of the line
    // through its neighbours, flat at the first and last key. The key stays Free.
    void SmoothTangents(int index);

    float Evaluate(float time) const;

private:
    float SmoothSlope(std::size_t index) const;
    // Recomputes the slopes of the automatic keys next to `index`.
    void UpdateTangentsAround(std::size_t index);
    void UpdateTangents(std::size_t index);
    float WrapTime(float time) const;

    std::vector<Keyframe> keys;
};

// Applies a wrap mode to `time` over [start, end]: Loop repeats, PingPong mirrors, every other
// mode clamps. Infinite times clamp in every mode; NaN gives `start`.
float WrapTime(float time, float start, float end, WrapMode mode);

}  // namespace kelvo
