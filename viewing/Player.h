#pragma once
// The full-screen panel: plays a marker player's video from the same moment in landscape, with
// its own controls, and on minimising hands the position back to the marker player. The scene
// keeps it inactive until a marker player opens it.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/media/AudioSource.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"

namespace kelvo {

class Player : public Component {
public:
    // The picture's size for a video of width × height: 800 wide for a landscape video, 450 high
    // for a portrait one, 450 × 450 for a square one.
    static Vec2 PictureSize(int width, int height);

    Ref<Element> clickPanel;
    Ref<Element> playIcon;
    Ref<Text> passed, remained;
    Ref<Slider> slider;
    Ref<Slider> sliderChange;
    Ref<Element> video;
    double timeVideo = 0;
    Ref<RawImage> ri;
    Ref<VideoPlayer> vp;
    Ref<AudioSource> ap;
    bool isPlay = false;
    bool isPaused = false;
    Ref<Element> targetGo;

    void PlayVideoFullScreen(Element* target, std::string url, int width, int height, double position);
    Routine PVFS(Ref<Element> target, std::string url, int width, int height, double position);
    void SliderChange();
    void PlayPauseB();
    void ClickPanel(int what);
    void Minimized();
    Routine MIN();

protected:
    void Update() override;

private:
    Routine ShowClickPanel();
};

}  // namespace kelvo
