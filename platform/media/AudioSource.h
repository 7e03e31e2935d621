#pragma once
// The audio source component: plays the sound of the video player beside it (the player hands
// it the stream when it opens a video). Sound reaches the audio output only while both play.
#include <memory>

#include "platform/core/Component.h"
#include "platform/media/AudioOutput.h"

namespace kelvo {

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    float volume = 1;
    bool mute = false;
    bool playOnAwake = false;

    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return playing; }
    // True while the sound plays on a device, so the audio clock leads; false for the silent
    // sink (or while not playing).
    bool IsAudible() const { return playing && audible; }

    void SetStream(std::shared_ptr<AudioStream> stream);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::shared_ptr<AudioOutput::Channel> channel;
    bool playing = false;
    bool audible = false;
};

}  // namespace kelvo
