/*
 * Registers the video player's components under text names, together with the fields and
 * operations listed for them. Two templates hold the lists that the control kinds share:
 * DescribeFull builds on DescribeCommon, so PlayPause gets the short list while PlayPause2 and
 * PlayPause3 get both. Player, TapCounter and DataTargetInput have lists of their own. The text
 * names stand apart from the C++ names, so renaming a member in code leaves its registered name as
 * it was until the string is changed too.
 */
#include "viewing/VideoControlTypes.h"

#include "platform/core/Registry.h"
#include "platform/ui/BindingCodec.h"
#include "viewing/DataTargetInput.h"
#include "viewing/PlayPause.h"
#include "viewing/Player.h"
#include "viewing/TapCounter.h"

namespace kelvo {
namespace {

// The fields and operations every control kind has.
template <class T>
void DescribeCommon(TypeBuilder<T>& t) {
    // The member pointers are resolved for the T in hand, so a control kind lacking one of these
    // members fails to compile instead of going unnoticed until run time.
    t.Field("isPaused", &T::isPaused).Field("timeVideo", &T::timeVideo).Field("timeVideoUpd", &T::timeVideoUpd);
    t.Field("timeVideoFull", &T::timeVideoFull).Field("time", &T::time).Field("action", &T::action);
    t.Operation("Play", &T::Play).Operation("Pause", &T::Pause).Operation("PlayPauseB", &T::PlayPauseB);
    t.Operation("SetURL", &T::SetURL).Operation("OnSingleTap", &T::OnSingleTap);
}

// The panels, texts, sliders and full screen of PlayPause2 and PlayPause3.
template <class T>
void DescribeFull(TypeBuilder<T>& t) {
    // Takes in the shared list first; a member added there reaches the three PlayPause kinds at
    // once, one added below just the two fuller ones.
    DescribeCommon(t);
    t.Field("playIcon", &T::playIcon).Field("clickPanel", &T::clickPanel).Field("BarPanel", &T::BarPanel);
    t.Field("FullScreenPanel", &T::FullScreenPanel).Field("timeVideoFullGo", &T::timeVideoFullGo);
    t.Field("timeVideoUpdGo", &T::timeVideoUpdGo).Field("sl", &T::sl).Field("sliderChange", &T::sliderChange);
    t.Field("slideIn", &T::slideIn);
    t.Operation("SliderChange", &T::SliderChange).Operation("TapVideoPlayer", &T::TapVideoPlayer);
    t.Operation("TapPlayPause", &T::TapPlayPause).Operation("OnDoubleTap", &T::OnDoubleTap);
    t.Operation("TapFullScreen", &T::TapFullScreen);
}

}  // namespace

// The types become registered when this is called, not by linking the file in.
void RegisterVideoControlTypes() {
    Registry::Add<PlayPause>("PlayPause", [](TypeBuilder<PlayPause>& t) { DescribeCommon(t); });
    Registry::Add<PlayPause2>("PlayPause2", [](TypeBuilder<PlayPause2>& t) { DescribeFull(t); });
    Registry::Add<PlayPause3>("PlayPause3", [](TypeBuilder<PlayPause3>& t) { DescribeFull(t); });
    // Listed by hand because its members differ from the shared lists: it has "slider" where
    // DescribeFull has "sl", and no Play, Pause or SetURL is listed for it.
    Registry::Add<Player>("Player", [](TypeBuilder<Player>& t) {
        t.Field("clickPanel", &Player::clickPanel).Field("playIcon", &Player::playIcon).Field("passed", &Player::passed);
        t.Field("remained", &Player::remained).Field("slider", &Player::slider).Field("sliderChange", &Player::sliderChange);
        t.Field("video", &Player::video).Field("isPlay", &Player::isPlay).Field("isPaused", &Player::isPaused);
        t.Operation("SliderChange", &Player::SliderChange).Operation("PlayPauseB", &Player::PlayPauseB);
        t.Operation("ClickPanel", &Player::ClickPanel).Operation("Minimized", &Player::Minimized);
    });
    // TapCounter passes this same type name to RunBindings. Its waiting and tappedAgain flags are
    // left out, being private state that matters during a wait.
    Registry::Add<TapCounter>("TapCounter", [](TypeBuilder<TapCounter>& t) {
        t.Field("seconds", &TapCounter::seconds).Field("singleTap", &TapCounter::singleTap).Field("doubleTap", &TapCounter::doubleTap);
        t.Operation("Tap", &TapCounter::Tap);
    });
    // Mostly data: PlayThisVideo is the one operation listed, and the fields beside it describe
    // the entry.
    Registry::Add<DataTargetInput>("DataTargetInput", [](TypeBuilder<DataTargetInput>& t) {
        t.Field("scaleX", &DataTargetInput::scaleX).Field("scaleY", &DataTargetInput::scaleY);
        t.Field("positionX", &DataTargetInput::positionX).Field("positionY", &DataTargetInput::positionY);
        t.Field("url", &DataTargetInput::url).Field("nameTh", &DataTargetInput::nameTh);
        t.Field("buttonLink", &DataTargetInput::buttonLink).Field("buttonText", &DataTargetInput::buttonText);
        t.Field("quad", &DataTargetInput::quad).Field("transparent", &DataTargetInput::transparent);
        t.Field("rawImage", &DataTargetInput::rawImage);
        t.Operation("PlayThisVideo", &DataTargetInput::PlayThisVideo);
    });
}

}  // namespace kelvo
