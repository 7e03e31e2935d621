/*
 * Drives the full-screen panel from opening to minimising. PVFS turns the screen, connects the
 * video player and the raw image through one render texture and starts at the given position;
 * Update then keeps slider and texts current, and PlayPauseB pauses and resumes. MIN writes the
 * position to the marker player's controls, resets the display and lets go of the video and audio
 * players, which PVFS looks up again at the next opening.
 */
#include "viewing/Player.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/media/RenderTexture.h"
#include "shell/RightMenuSlider.h"
#include "viewing/MarkerPlayerParts.h"
#include "viewing/PlayPause.h"
#include "viewing/VideoTime.h"

namespace kelvo {
namespace {

constexpr int pictureWidth = 800;
constexpr int pictureHeight = 450;
constexpr double clickPanelSeconds = 5;

}  // namespace

Vec2 Player::PictureSize(int width, int height) {
    // A 1920 × 1080 video gives 800 × 450, and a 1080 × 1920 one 253.125 × 450. Equal sides, 0 × 0
    // included, skip both divisions.
    if (width > height)
        return {pictureWidth, static_cast<float>(height) * pictureWidth / static_cast<float>(width)};
    if (width < height)
        return {static_cast<float>(width) * pictureHeight / static_cast<float>(height), pictureHeight};
    return {pictureHeight, pictureHeight};
}

void Player::PlayVideoFullScreen(Element* target, std::string url, int width, int height, double position) {
    StartRoutine(PVFS(target, std::move(url), width, height, position));
}

Routine Player::PVFS(Ref<Element> target, std::string url, int width, int height, double position) {
    Engine& engine = *Engine::Current();
    for (Element* menu : engine.ActiveScene().FindAllWithTag("Menu"))
        if (auto* slider = menu->GetComponent<RightMenuSlider>()) slider->Close();
    // Kept until minimising, when MIN needs the marker player to write the position back to.
    targetGo = target;
    SetActiveIf(playIcon, false);
    SetActiveIf(clickPanel, false);
    GetElement().SetActive(true);
    engine.GetScreen().orientation = ScreenOrientation::LandscapeLeft;

    // Shared by both sides: the video player draws into this texture and the raw image shows it,
    // so the two have to get the same one.
    auto picture = std::make_shared<RenderTexture>(pictureWidth, pictureHeight, 0);
    picture->wrap = TextureWrap::Clamp;
    picture->filter = TextureFilter::Bilinear;
    if (video) {
        ri = video->GetComponent<RawImage>();
        vp = video->GetComponent<VideoPlayer>();
        ap = video->GetComponent<AudioSource>();
    }
    if (ri) ri->texture = picture;
    if (vp) {
        vp->targetTexture = picture;
        vp->url = url;
        vp->SetTime(position);
    }
    if (video) {
        const Vec2 size = PictureSize(width, height);
        video->SetRectSize(size.x, size.y);
    }
    if (vp) {
        // At 30 of 120 seconds the slider starts at 0.25. A duration of zero or one that is not a
        // number gives no finite share, and the slider is left as it is.
        if (const double share = position / VideoDuration(*vp); slider && std::isfinite(share))
            slider->SetValue(static_cast<float>(share));
        vp->Play();
    }
    isPlay = true;
    if (ap) ap->Play();
    co_await NextFrame();
}

void Player::Update() {
    // isPlay is first set at the end of PVFS, and vp is empty again after MIN, so nothing is
    // updated before the first opening or after minimising.
    if (!isPlay || !vp) return;
    // Refreshed during a pause too, so PlayPauseB resumes from the position the video player then
    // reports.
    timeVideo = vp->Time();
    const double duration = VideoDuration(*vp);
    double remaining = 0, elapsed = 0;
    if (!std::isnan(duration) && !std::isnan(timeVideo)) {
        remaining = duration - timeVideo;
        elapsed = timeVideo;
    }
    if (const double share = timeVideo / duration; slider && std::isfinite(share))
        slider->SetValue(static_cast<float>(share));
    if (remained) remained->text = TimeText(remaining);
    if (passed) passed->text = TimeText(elapsed);
}

void Player::PlayPauseB() {
    if (isPaused) {
        if (vp) {
            vp->SetTime(timeVideo);
            vp->Play();
        }
        if (ap) ap->Play();
        SetActiveIf(playIcon, false);
    } else {
        if (vp) {
            timeVideo = vp->Time();
            vp->Pause();
        }
        if (ap) ap->Pause();
        SetActiveIf(playIcon, true);
    }
    // Flipped once at the end, so the flag and the icon change even when there is no video or
    // audio player to act on.
    isPaused = !isPaused;
}

void Player::SliderChange() {
    if (vp && sliderChange) SeekVideo(*vp, sliderChange->Value(), isPaused);
}

void Player::ClickPanel(int what) {
    // 0 shows the click panel for a while; any other value toggles playback.
    if (what != 0) {
        PlayPauseB();
        return;
    }
    StartRoutine(ShowClickPanel());
}

Routine Player::ShowClickPanel() {
    SetActiveIf(clickPanel, true);
    co_await WaitRealSeconds(clickPanelSeconds);
    SetActiveIf(clickPanel, false);
}

void Player::Minimized() { StartRoutine(MIN()); }

// Deactivating the panel ends its routines, so every step comes before it. The full-screen video
// and its sound are paused here: an inactive panel would otherwise keep its sound playing.
Routine Player::MIN() {
    // The position is read from vp, so this has to precede the reset below. Both fields are set
    // because one is the position to resume from and the other feeds the time texts.
    if (targetGo && vp)
        if (auto* controls = targetGo->GetComponent<VideoControls>())
            controls->timeVideoUpd = controls->timeVideo = vp->Time();
    if (slider) slider->SetValue(0);
    if (passed) passed->text = "00:00";
    if (remained) remained->text = "00:00";
    SetActiveIf(playIcon, false);
    SetActiveIf(clickPanel, false);
    if (Engine* engine = Engine::Current()) engine->GetScreen().orientation = ScreenOrientation::AutoRotation;
    if (vp) vp->Pause();
    if (ap) ap->Pause();
    // Letting go of the player also stops Update from refilling the texts and slider just reset,
    // as isPlay stays true.
    vp.Reset();
    ap.Reset();
    GetElement().SetActive(false);
    co_await NextFrame();
}

}  // namespace kelvo
