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
    std::size_t ClipCount() const { return clips.size(); }
    const std::map<std::string, AnimationClipPtr>& Clips() const { return clips; }

    // Starts the named clip from its current time (0 for a clip that was not playing) and
    // samples it at once; false (nothing changes) when there is no such clip.
    bool Play(const std::string& clipName);
    bool Play();
    void Stop();
    // Time back to 0 and, when a clip is current, its first frame sampled.
    void Rewind();
    bool IsPlaying() const { return playing; }
    bool IsPlaying(const std::string& clipName) const { return playing && currentName == clipName; }
    const std::string& CurrentClipName() const { return currentName; }

    float Time() const { return time; }
    void SetTime(float t) { time = t; }
    // Samples the current clip at time `t` (wrapped as when playing); the time becomes `t`.
    void Sample(float t);
    void Sample() { Sample(time); }

    // The wrap mode in effect for the current clip.
    WrapMode EffectiveWrapMode() const;

protected:
    void Start() override;
    void Update() override;

private:
    void MakeCurrent(const std::string& clipName, AnimationClipPtr current);
    void SampleAt(float clipTime);

    std::map<std::string, AnimationClipPtr> clips;
    AnimationClipPtr current;
    std::string currentName;
    ClipTargets targets;
    bool playing = false;
    float time = 0;
};

}  // namespace kelvo
