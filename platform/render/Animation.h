#pragma once
// The animation component: clips by name, one of them playing. While a clip plays, every frame
// advances its time by the frame time times `speed` and samples the clip onto the element
// tree below this element. The wrap mode (the component's, or the clip's when the component's
// is Default) decides what happens past the end: Once samples the last frame and stops (time
// back to 0), Loop and PingPong repeat, ClampForever keeps playing on the last frame.
#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/render/AnimationClip.h"

namespace kelvo {

class Animation : public Component {
public:
    // The clip Play() without a name plays; AddClip() sets it when there is none yet.
    AnimationClipPtr clip;
    WrapMode wrapMode = WrapMode::Default;
    bool playAutomatically = true;
    float speed = 1;

    // Adds (or replaces) a clip under `clipName`.
    void AddClip(AnimationClipPtr newClip, const std::string& clipName);
    void RemoveClip(const std::string& clipName);
    AnimationClip* GetClip(const std::string& clipName) const;
    std::size_t ClipCount() const { return clips_.size(); }
    const std::map<std::string, AnimationClipPtr>& Clips() const { return clips_; }

    // Starts the named clip from its current time (0 for a clip that was not playing) and
    // samples it at once; false (nothing changes) when there is no such clip.
    bool Play(const std::string& clipName);
    bool Play();
    void Stop();
    // Time back to 0 and, when a clip is current, its first frame sampled.
    void Rewind();
    bool IsPlaying() const { return playing_; }
    bool IsPlaying(const std::string& clipName) const { return playing_ && currentName_ == clipName; }
    const std::string& CurrentClipName() const { return currentName_; }

    float Time() const { return time_; }
    void SetTime(float t) { time_ = t; }
    // Samples the current clip at time `t` (wrapped as when playing); the time becomes `t`.
    void Sample(float t);
    void Sample() { Sample(time_); }

    // The wrap mode in effect for the current clip.
    WrapMode EffectiveWrapMode() const;

protected:
    void Start() override;
    void Update() override;

private:
    void MakeCurrent(const std::string& clipName, AnimationClipPtr current);
    void SampleAt(float clipTime);

    std::map<std::string, AnimationClipPtr> clips_;
    AnimationClipPtr current_;
    std::string currentName_;
    ClipTargets targets_;
    bool playing_ = false;
    float time_ = 0;
};

}  // namespace kelvo
