/*
 * Implements the controls shared by the three player kinds, with the Variant flags choosing
 * between their behaviours. Playback position passes through timeVideo: Update and, for
 * PlayPause2, Pause write it, and Resume seeks to it. isPaused records only a pause made through
 * PlayPauseB, so a pause from elsewhere can be undone by Play while the user's own cannot. Taps
 * arrive in two steps: a Tap method names the action, then OnSingleTap carries it out.
 */
#include "viewing/PlayPause.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "viewing/MarkerPlayerParts.h"
#include "viewing/Player.h"
#include "viewing/VideoTime.h"

namespace kelvo {
namespace {

template <class T>
void PauseAll() {
    if (Engine* engine = Engine::Current())
        for (T* controls : engine->ActiveScene().FindObjectsOfType<T>()) controls->Pause();
}

}  // namespace

void PauseAllPlayPause2() { PauseAll<PlayPause2>(); }
void PlayPause::PauseOthers() { PauseAll<PlayPause>(); }
void PlayPause2::PauseOthers() { PauseAll<PlayPause2>(); }
void PlayPause3::PauseOthers() { PauseAll<PlayPause2>(); }

void VideoControls::Start() {
    videoPlayer = GetElement().GetComponent<VideoPlayer>();
    if (variant.drivesAudio) audioSource = GetElement().GetComponent<AudioSource>();
    // Replaces any value set before Start; the panels then stay up for 5 seconds after a tap.
    time = 5;
}

void VideoControls::Update() {
    if (!videoPlayer) return;
    const double position = videoPlayer->Time();
    timeVideoFull = VideoDuration(*videoPlayer);
    // Frozen while the user has paused, so the resume position is kept. At 12.7 s of a 60 s video
    // the texts show 12 s elapsed and 48 s remaining.
    if (!isPaused) timeVideo = timeVideoUpd = std::trunc(position);
    double remaining = 0, elapsed = 0;
    if (!std::isnan(timeVideoFull) && !std::isnan(timeVideoUpd)) {
        remaining = timeVideoFull - timeVideoUpd;
        elapsed = timeVideoUpd;
    }
    if (timeVideoFullGo) timeVideoFullGo->text = TimeText(remaining);
    if (timeVideoUpdGo) timeVideoUpdGo->text = TimeText(elapsed);
    // A video not known yet has no share to show.
    if (const double share = position / timeVideoFull; slideIn && sl && std::isfinite(share))
        sl->SetValue(static_cast<float>(share));
}

void VideoControls::OnDisable() {
    for (const auto* panel : {&FullScreenPanel, &clickPanel, &BarPanel}) SetActiveIf(*panel, false);
}

// Leaves timeVideo alone, unlike Pause, so that the direct switch in IESetURL can seek back to it.
void VideoControls::PauseVideo() {
    if (videoPlayer) videoPlayer->Pause();
    if (audioSource) audioSource->Pause();
}

void VideoControls::Resume() {
    // Has to precede the video's Play: for PlayPause and PlayPause2 the sweep also pauses this
    // control when it is active. An active PlayPause2 thereby stores its player's current time,
    // which the seek below then uses.
    PauseOthers();
    if (videoPlayer) {
        videoPlayer->SetTime(timeVideo);
        videoPlayer->Play();
    }
    if (audioSource) audioSource->Play();
    SetActiveIf(playIcon, false);
    isPaused = false;
}

void VideoControls::Pause() {
    if (variant.storesPositionOnPause && videoPlayer) timeVideo = videoPlayer->Time();
    PauseVideo();
}

void VideoControls::Play() {
    if (!isPaused) Resume();
}

void VideoControls::PlayPauseB() {
    if (isPaused) {
        Resume();
        return;
    }
    Pause();
    SetActiveIf(playIcon, true);
    isPaused = true;
}

void VideoControls::SetURL(std::string url) { StartRoutine(IESetURL(std::move(url))); }

// Going through Pause and Play carries the position over to the new URL, and after a user pause
// only the URL changes. The direct branch bypasses both, so neither isPaused nor PauseOthers plays
// a part in it.
Routine VideoControls::IESetURL(std::string url) {
    if (!variant.switchesDirectly) {
        Pause();
        if (videoPlayer) videoPlayer->url = url;
        Play();
    } else if (videoPlayer) {
        PauseVideo();
        videoPlayer->SetTime(timeVideo);
        videoPlayer->url = url;
        videoPlayer->Play();
        if (audioSource) audioSource->Play();
    }
    co_await NextFrame();
}

void VideoControls::SliderChange() {
    if (videoPlayer && sliderChange) SeekVideo(*videoPlayer, sliderChange->Value(), isPaused);
}

void VideoControls::OnSingleTap() {
    if (action == "TapVideoPlayer") {
        Log::Info("VideoPlayer");
        StartRoutine(FrameSee(FullScreenPanel, clickPanel, BarPanel, time));
    } else if (action == "TapPlayPause") {
        Log::Info("PlayPause");
        PlayPauseB();
    } else {
        return;
    }
    // Each Tap call is used up by one OnSingleTap; a further one without a new action returns
    // early.
    action.clear();
}

Routine VideoControls::FrameSee(Ref<Element> first, Ref<Element> second, Ref<Element> third, float seconds) {
    for (const auto* panel : {&first, &second, &third}) SetActiveIf(*panel, true);
    co_await WaitSeconds(seconds);
    for (const auto* panel : {&first, &second, &third}) SetActiveIf(*panel, false);
}

void VideoControls::TapFullScreen() {
    Log::Info("FullScreen");
    // Stops the marker video before the handover, even when no full-screen panel is found.
    Pause();
    Engine* engine = Engine::Current();
    Element* canvas = engine ? engine->ActiveScene().FindWithTag("MainCanvas") : nullptr;
    if (!canvas || canvas->ChildCount() < 3 || !videoPlayer) return;
    // The panel is inactive until opened here, so it is activated before its Player is searched
    // for and given the video.
    canvas->Child(2)->SetActive(true);
    player = engine->ActiveScene().FindObjectOfType<Player>();
    if (!player) return;
    player->PlayVideoFullScreen(&GetElement(), videoPlayer->url, videoPlayer->Width(), videoPlayer->Height(),
                                videoPlayer->Time());
}

}  // namespace kelvo
