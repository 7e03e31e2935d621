#include "platform/render/Animation.h"

#include "platform/core/Element.h"
#include "platform/core/Engine.h"

namespace kelvo {

void Animation::AddClip(AnimationClipPtr newClip, const std::string& clipName) {
    if (!newClip) return;
    if (!clip) clip = newClip;
    if (currentName_ == clipName) MakeCurrent(clipName, newClip);
    clips_[clipName] = std::move(newClip);
}

void Animation::RemoveClip(const std::string& clipName) {
    if (clipName == currentName_) {
        Stop();
        MakeCurrent({}, nullptr);
    }
    clips_.erase(clipName);
}

AnimationClip* Animation::GetClip(const std::string& clipName) const {
    auto it = clips_.find(clipName);
    return it == clips_.end() ? nullptr : it->second.get();
}

void Animation::MakeCurrent(const std::string& clipName, AnimationClipPtr current) {
    current_ = std::move(current);
    currentName_ = clipName;
    // Paths are resolved once per play, and again when the clip's bindings change.
    targets_ = current_ ? current_->Resolve(GetElement()) : ClipTargets{};
}

bool Animation::Play(const std::string& clipName) {
    auto it = clips_.find(clipName);
    if (it == clips_.end()) return false;
    if (!playing_ || currentName_ != clipName) time_ = 0;
    MakeCurrent(clipName, it->second);
    playing_ = true;
    Sample(time_);
    return true;
}

bool Animation::Play() {
    if (!clip) return false;
    for (const auto& [clipName, held] : clips_)
        if (held == clip) return Play(clipName);
    return false;
}

void Animation::Stop() {
    playing_ = false;
    time_ = 0;
}

void Animation::Rewind() {
    time_ = 0;
    if (current_) SampleAt(0);
}

WrapMode Animation::EffectiveWrapMode() const {
    if (wrapMode != WrapMode::Default) return wrapMode;
    if (current_ && current_->wrapMode != WrapMode::Default) return current_->wrapMode;
    return WrapMode::Once;
}

void Animation::SampleAt(float clipTime) {
    // Bindings may be added while the clip is current (an importer binds curves over frames).
    if (targets_.bindingsRevision != current_->BindingsRevision()) targets_ = current_->Resolve(GetElement());
    current_->Sample(targets_, clipTime);
}

void Animation::Sample(float t) {
    time_ = t;
    if (!current_) return;
    SampleAt(WrapTime(t, 0, current_->Length(), EffectiveWrapMode()));
}

void Animation::Start() {
    if (playAutomatically && !playing_) Play();
}

void Animation::Update() {
    if (!playing_ || !current_) return;
    Engine* engine = Engine::Current();
    if (!engine) return;
    time_ += static_cast<float>(engine->GetClock().DeltaTime()) * speed;
    const WrapMode mode = EffectiveWrapMode();
    const float length = current_->Length();
    if (mode == WrapMode::Once && (time_ >= length || time_ < 0)) {
        SampleAt(time_ < 0 ? 0 : length);
        Stop();
        return;
    }
    SampleAt(WrapTime(time_, 0, length, mode));
}

}  // namespace kelvo
