#pragma once
// The video player component: what to play (a URL or file) and where to draw it (a render
// texture, or the raw image the player shows in). It keeps the requested state — playing,
// paused, prepared — honestly: no decoder is attached yet, so Prepare never reports prepared and
// no frame is ever drawn; IsPlaying only says that playback was asked for.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/media/RenderTexture.h"
#include "platform/ui/Graphic.h"

namespace kelvo {

class VideoPlayer : public Component {
public:
    std::string url;
    RenderTexturePtr targetTexture;
    Ref<RawImage> targetImage;
    bool playOnAwake = false;
    bool isLooping = false;

    void Play();
    void Pause();
    void Stop();
    // Asks the player to open `url`; prepared stays false until a decoder reports the video.
    void Prepare();

    bool IsPlaying() const { return playing; }
    bool IsPaused() const { return paused; }
    bool IsPrepared() const { return prepared; }

    void Awake() override;

private:
    bool playing = false;
    bool paused = false;
    bool prepared = false;
};

// Registers VideoPlayer ("url", "playOnAwake", "isLooping", "targetImage"; Play, Pause, Stop).
void RegisterMediaTypes();

}  // namespace kelvo
