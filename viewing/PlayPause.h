#pragma once
// The on-marker player controls. PlayPause2 is the full control set of a marker player: play and
// pause, progress and seek sliders, time texts, panels shown after a tap, and the full-screen
// panel on a double tap. At most one of them plays: starting one pauses the others.
//
// PlayPause and PlayPause3 are the same component with a few differences, given as a Variant:
// neither stores the position when it pauses (resuming uses the last whole second seen while
// playing), and both switch URLs on the video player directly instead of through Pause and Play.
// PlayPause has no panels, sliders, texts or full screen and plays the audio source beside it
// with the video; it pauses its own kind, while PlayPause3 pauses PlayPause2 components.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/media/AudioSource.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"

namespace kelvo {

class Player;

class VideoControls : public Component {
public:
    Ref<Element> playIcon;
    Ref<Element> clickPanel, BarPanel, FullScreenPanel;
    Ref<Text> timeVideoFullGo;  // remaining time
    Ref<Text> timeVideoUpdGo;   // elapsed time
    Ref<Slider> sl;             // progress display
    Ref<Slider> sliderChange;   // seek control
    Ref<Player> player;         // the full-screen panel last used
    Ref<VideoPlayer> videoPlayer;
    bool isPaused = false;  // the user paused this player
    double timeVideo = 0;   // position to resume from
    double timeVideoUpd = 0;
    double timeVideoFull = 0;
    float time = 0;  // seconds the control panels stay up after a tap
    std::string action;
    bool slideIn = true;

    void Play();
    void Pause();
    void PlayPauseB();
    void SetURL(std::string url);
    Routine IESetURL(std::string url);
    void SliderChange();
    void TapVideoPlayer() { action = "TapVideoPlayer"; }
    void TapPlayPause() { action = "TapPlayPause"; }
    void OnSingleTap();
    void OnDoubleTap() { TapFullScreen(); }
    void TapFullScreen();
    Routine FrameSee(Ref<Element> first, Ref<Element> second, Ref<Element> third, float seconds);

protected:
    struct Variant {
        bool storesPositionOnPause;  // Pause and the pausing branch of PlayPauseB keep the position
        bool switchesDirectly;       // IESetURL drives the video player, not Pause and Play
        bool drivesAudio;            // the audio source beside it plays and pauses with the video
    };
    explicit VideoControls(Variant kind) : variant(kind) {}

    // Pauses every control of the kind this one silences when it starts playing.
    virtual void PauseOthers() = 0;

    void Start() override;
    void Update() override;
    // The routine that hides the panels after a tap ends with the element: hidden here instead,
    // so that a marker found again does not show them until the next tap.
    void OnDisable() override;

private:
    void Resume();
    void PauseVideo();

    Variant variant;
    Ref<AudioSource> audioSource;
};

class PlayPause final : public VideoControls {
public:
    PlayPause() : VideoControls({.storesPositionOnPause = false, .switchesDirectly = true, .drivesAudio = true}) {}

protected:
    void PauseOthers() override;
};

class PlayPause2 final : public VideoControls {
public:
    PlayPause2() : VideoControls({.storesPositionOnPause = true, .switchesDirectly = false, .drivesAudio = false}) {}

protected:
    void PauseOthers() override;
};

class PlayPause3 final : public VideoControls {
public:
    PlayPause3() : VideoControls({.storesPositionOnPause = false, .switchesDirectly = true, .drivesAudio = false}) {}

protected:
    void PauseOthers() override;
};

// Pauses every active PlayPause2 of the active scene.
void PauseAllPlayPause2();

}  // namespace kelvo
