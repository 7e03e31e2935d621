/*
 * Plays named clips on an element. Play makes a clip current, which resolves its bindings to
 * targets, and samples it at once; Update then advances the time each frame and samples again. The
 * stored time runs on unwrapped, and the wrap mode is applied only when a pose is sampled.
 */
#include "platform/render/Animation.h"

#include "platform/core/Element.h"
#include "platform/core/Engine.h"

namespace kelvo {

void Animation::AddClip(AnimationClipPtr newClip, const std::string& clipName) {
    if (!newClip) return;
    // The first clip added becomes the default that Play() without a name uses.
    if (!clip) clip = newClip;
    // Replacing the clip under the current name swaps it in at once; this must precede the move
    // below, which empties newClip.
    if (currentName == clipName) MakeCurrent(clipName, newClip);
    clips[clipName] = std::move(newClip);
}

void Animation::RemoveClip(const std::string& clipName) {
    if (clipName == currentName) {
        Stop();
        MakeCurrent({}, nullptr);
    }
    clips.erase(clipName);
}

AnimationClip* Animation::GetClip(const std::string& clipName) const {
    auto it = clips.find(clipName);
    return it == clips.end() ? nullptr : it->second.get();
}

void Animation::MakeCurrent(const std::string& clipName, AnimationClipPtr chosen) {
    current = std::move(chosen);
    currentName = clipName;
    // Paths are resolved once per play, and again when the clip's bindings change.
    targets = current ? current->Resolve(GetElement()) : ClipTargets{};
}

bool Animation::Play(const std::string& clipName) {
    auto it = clips.find(clipName);
    if (it == clips.end()) return false;
    // Playing the clip that already runs continues from its present time; anything else starts at
    // 0.
    if (!playing || currentName != clipName) time = 0;
    MakeCurrent(clipName, it->second);
    playing = true;
    Sample(time);
    return true;
}

bool Animation::Play() {
    if (!clip) return false;
    // The default is held without its name, so it is found by identity; if it is not in clips,
    // nothing plays.
    for (const auto& [clipName, held] : clips)
        if (held == clip) return Play(clipName);
    return false;
}

// Samples nothing, so the element keeps its last pose.
void Animation::Stop() {
    playing = false;
    time = 0;
}

void Animation::Rewind() {
    time = 0;
    if (current) SampleAt(0);
}

WrapMode Animation::EffectiveWrapMode() const {
    if (wrapMode != WrapMode::Default) return wrapMode;
    if (current && current->wrapMode != WrapMode::Default) return current->wrapMode;
    return WrapMode::Once;
}

// Requires a current clip; callers check that first.
void Animation::SampleAt(float clipTime) {
    // Bindings may be added while the clip is current (an importer binds curves over frames).
    if (targets.bindingsRevision != current->BindingsRevision()) targets = current->Resolve(GetElement());
    current->Sample(targets, clipTime);
}

void Animation::Sample(float t) {
    time = t;
    if (!current) return;
    SampleAt(WrapTime(t, 0, current->Length(), EffectiveWrapMode()));
}

void Animation::Start() {
    if (playAutomatically && !playing) Play();
}

void Animation::Update() {
    if (!playing || !current) return;
    Engine* engine = Engine::Current();
    if (!engine) return;
    time += static_cast<float>(engine->GetClock().DeltaTime()) * speed;
    const WrapMode mode = EffectiveWrapMode();
    const float length = current->Length();
    // With length 2, a step from 1.98 to 2.03 samples the pose at exactly 2, then stops. A
    // negative speed ends at 0 in the same way.
    if (mode == WrapMode::Once && (time >= length || time < 0)) {
        SampleAt(time < 0 ? 0 : length);
        Stop();
        return;
    }
    SampleAt(WrapTime(time, 0, length, mode));
}

}  // namespace kelvo
