// The marker player controls and the full-screen panel on real generated videos: durations and
// time texts, one player at a time, seeking while paused, the variants' differences, taps, and
// opening and closing the full screen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Animator.h"
#include "shell/RightMenuSlider.h"
#include "tests/viewing/TestClips.h"
#include "viewing/PlayPause.h"
#include "viewing/Player.h"
#include "viewing/VideoTime.h"

namespace kelvo {
namespace {

// Seconds of real time that a wait for a video may take. Waits end as soon as their condition
// holds, so only a failing test uses all of it.
constexpr double wallLimit = 20;

class PlayerControlsTest : public ::testing::Test {
protected:
    PlayerControlsTest() { Log::SetConsoleOutput(false); }
    ~PlayerControlsTest() override { Log::SetConsoleOutput(true); }

    // A marker player's "Canvas"/"Video" element with its video player, controls, icon, panels,
    // texts and sliders.
    template <class Controls = PlayPause2>
    Controls& MarkerPlayer(const char* clip) {
        // Every call makes its own root, so several players can stand side by side in one scene.
        Element& video = engine.ActiveScene().CreateRoot("Video");
        auto& player = video.AddComponent<VideoPlayer>();
        player.url = test::ClipPath(clip);
        auto& controls = video.AddComponent<Controls>();
        controls.playIcon = &video.CreateChild("PlayIcon");
        controls.playIcon->SetActive(false);
        // The loop goes over the addresses of the pointer fields, so each pass both creates a
        // panel and stores it in the controls. All three start hidden, which lets the tap test see
        // them appear.
        for (auto* panel : {&controls.clickPanel, &controls.BarPanel, &controls.FullScreenPanel}) {
            *panel = &video.CreateChild("Panel");
            (*panel)->SetActive(false);
        }
        controls.timeVideoFullGo = &video.CreateChild("Remaining").AddComponent<Text>();
        controls.timeVideoUpdGo = &video.CreateChild("Elapsed").AddComponent<Text>();
        controls.sl = &video.CreateChild("Progress").AddComponent<Slider>();
        controls.sliderChange = &video.CreateChild("Seek").AddComponent<Slider>();
        engine.RunFrame();  // Start finds the video player
        return controls;
    }
    bool Prepared(VideoPlayer& player) {
        // Preparing goes on while frames run, so the result has to be waited for. Tests that seek
        // or read the duration call this first.
        player.Prepare();
        return engine.RunUntilWithin([&] { return player.IsPrepared(); }, wallLimit);
    }

    // The scene's "MainCanvas" with a side menu and the full-screen panel as its third child.
    Player& FullScreenPanel() {
        Element& canvas = engine.ActiveScene().CreateRoot("Canvas");
        // The tags here and on the menu, and the order of the children, are part of the setup:
        // TopBar exists so that the panel comes third.
        canvas.tag = "MainCanvas";
        Element& menu = canvas.CreateChild("LeftMenu");
        menu.tag = "Menu";
        auto& animator = menu.AddComponent<Animator>();
        auto& slider = menu.AddComponent<RightMenuSlider>();
        slider.anim = &animator;
        // The menu starts open, so a test can see that going full screen closes it.
        slider.Open();
        canvas.CreateChild("TopBar");
        Element& panel = canvas.CreateChild("FullScreen");
        auto& player = panel.AddComponent<Player>();
        player.video = &panel.CreateChild("Video");
        player.video->AddComponent<RawImage>();
        player.video->AddComponent<VideoPlayer>();
        player.video->AddComponent<AudioSource>();
        player.playIcon = &panel.CreateChild("PlayIcon");
        player.clickPanel = &panel.CreateChild("ClickPanel");
        player.passed = &panel.CreateChild("Passed").AddComponent<Text>();
        player.remained = &panel.CreateChild("Remained").AddComponent<Text>();
        player.slider = &panel.CreateChild("Slider").AddComponent<Slider>();
        player.sliderChange = &panel.CreateChild("SliderChange").AddComponent<Slider>();
        // The panel starts inactive, and opening the full screen is what turns it on.
        panel.SetActive(false);
        menuSlider = &slider;
        return player;
    }

    Engine engine;
    RightMenuSlider* menuSlider = nullptr;
};

TEST(TimeText, ShowsMinutesAndSecondsOfASpan) {
    // Seconds are cut, not rounded, so 59.999 gives 00:59. Whole hours drop out: 3907 s is one
    // hour and 307 s, shown as 05:07. Negative, NaN and infinite spans all give 00:00, which
    // covers a video whose duration isn't known yet.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},     {5 * 60 + 7, "05:07"},      {12 * 60 + 30, "12:30"}, {59.999, "00:59"},
        {115.4, "01:55"}, {3600 + 5 * 60 + 7, "05:07"}, {-3, "00:00"},          {NAN, "00:00"},
        {INFINITY, "00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(TimeText(seconds), text) << seconds;
}

TEST(PlayerPicture, KeepsTheVideosShapeInEightHundredByFourHundredFifty) {
    const struct {
        // The picture is the largest of the video's shape that fits into 800 x 450. For 720 x 1280
        // the height is the limit: 450 x 720 / 1280 = 253.125. A square becomes 450 x 450.
        int width, height;
        float x, y;
    } cases[] = {{1280, 720, 800, 450}, {720, 1280, 253.125f, 450}, {600, 600, 450, 450}, {1920, 1080, 800, 450}};
    for (const auto& c : cases) {
        const Vec2 size = Player::PictureSize(c.width, c.height);
        EXPECT_EQ(size.x, c.x) << c.width << " x " << c.height;
        EXPECT_EQ(size.y, c.y) << c.width << " x " << c.height;
    }
}

// 125.4 s at 10.9 s: the remaining time counts from the whole second shown, 115.4 s.
TEST_F(PlayerControlsTest, TimesAndProgressFollowTheVideo) {
    auto& controls = MarkerPlayer("long.mp4");
    // Before the video is prepared its duration is NaN, and texts and slider must still show zero.
    engine.RunFrame();
    EXPECT_EQ(controls.timeVideoFullGo->text, "00:00");
    EXPECT_EQ(controls.timeVideoUpdGo->text, "00:00");
    EXPECT_TRUE(std::isnan(controls.timeVideoFull));
    EXPECT_EQ(controls.sl->Value(), 0);

    ASSERT_TRUE(Prepared(*controls.videoPlayer));
    controls.videoPlayer->SetTime(10.9);
    // Texts and slider are brought up to date by the frame, not by SetTime.
    engine.RunFrame();
    // The quotient is worked out in float and then widened. The double 125.4 is a slightly
    // different number, and an exact comparison with it would fail.
    EXPECT_EQ(controls.timeVideoFull, static_cast<double>(627.0f / 5.0f));
    EXPECT_EQ(controls.timeVideoUpd, 10);
    // 125.4 - 10 = 115.4, shown as 01:55. Counting from 10.9 would leave 114.5 and show 01:54.
    EXPECT_EQ(controls.timeVideoFullGo->text, "01:55");
    EXPECT_EQ(controls.timeVideoUpdGo->text, "00:10");
    // The slider uses the exact position, unlike the texts: 10.9 / 125.4 is about 0.087, while 10
    // / 125.4 would be about 0.080.
    EXPECT_NEAR(controls.sl->Value(), 10.9 / 125.4, 1e-6);
}

// Pausing by the button, then another player starting: the first stays paused by the user, and
// Play from elsewhere does not start it; the button does.
TEST_F(PlayerControlsTest, OnePlaysAtATimeAndAUserPauseHolds) {
    auto& first = MarkerPlayer("wide.mp4");
    auto& second = MarkerPlayer("tall.mp4");
    first.Play();
    EXPECT_TRUE(first.videoPlayer->IsPlaying());
    // Starting the second pauses the first without marking it as paused by the user, which is why
    // first.Play() further down works again.
    second.Play();
    EXPECT_FALSE(first.videoPlayer->IsPlaying());
    EXPECT_TRUE(second.videoPlayer->IsPlaying());

    second.PlayPauseB();
    EXPECT_TRUE(second.isPaused);
    EXPECT_TRUE(second.playIcon->ActiveSelf());
    first.Play();
    // A refused Play must have no side effect either: the second stays still, and the first, which
    // was started just before, keeps playing.
    second.Play();
    EXPECT_FALSE(second.videoPlayer->IsPlaying());
    EXPECT_TRUE(first.videoPlayer->IsPlaying());

    // The second press clears the user's pause, hides the icon, starts this player and pauses the
    // other one.
    second.PlayPauseB();
    EXPECT_FALSE(second.isPaused);
    EXPECT_FALSE(second.playIcon->ActiveSelf());
    EXPECT_TRUE(second.videoPlayer->IsPlaying());
    EXPECT_FALSE(first.videoPlayer->IsPlaying());
}

TEST_F(PlayerControlsTest, SeekingWhilePausedMovesThePositionAndStaysPaused) {
    auto& controls = MarkerPlayer("wide.mp4");
    ASSERT_TRUE(Prepared(*controls.videoPlayer));
    controls.Play();
    controls.PlayPauseB();
    // SetValue only moves the slider, and SliderChange then reads it and seeks. Half of this 3 s
    // clip is 1.5 s.
    controls.sliderChange->SetValue(0.5f);
    controls.SliderChange();
    EXPECT_NEAR(controls.videoPlayer->Time(), 1.5, 1e-6);
    EXPECT_FALSE(controls.videoPlayer->IsPlaying());
    // Running frames must not bring the position back or start the video.
    engine.RunFrames(5);
    EXPECT_NEAR(controls.videoPlayer->Time(), 1.5, 1e-6);

    controls.PlayPauseB();  // resumes where it was paused, not at the seek
    EXPECT_TRUE(controls.videoPlayer->IsPlaying());
}

// Which position a pause keeps and which kinds a start silences.
TEST_F(PlayerControlsTest, TheSiblingsDifferOnlyWhereTheyShould) {
    auto& two = MarkerPlayer<PlayPause2>("wide.mp4");
    auto& three = MarkerPlayer<PlayPause3>("wide.mp4");
    auto& otherThree = MarkerPlayer<PlayPause3>("wide.mp4");
    auto& plain = MarkerPlayer<PlayPause>("wide.mp4");
    for (VideoControls* controls : std::initializer_list<VideoControls*>{&two, &three, &otherThree, &plain})
        ASSERT_TRUE(Prepared(*controls->videoPlayer));
    for (VideoControls* controls : std::initializer_list<VideoControls*>{&two, &three, &plain}) {
        // Reset first, so a value of 1.25 afterwards can only have been stored by Pause.
        controls->timeVideo = 0;
        controls->videoPlayer->SetTime(1.25);
        controls->Pause();
    }
    // Only PlayPause2 stores the position when paused. The other two leave timeVideo as it was.
    EXPECT_EQ(two.timeVideo, 1.25);
    EXPECT_EQ(three.timeVideo, 0);
    EXPECT_EQ(plain.timeVideo, 0);

    const struct {
        const char* what;
        VideoControls* starting;
        // Players expected to stop and players expected to go on when the starting one plays.
        // There is just one PlayPause2 and one PlayPause here, so the first and third rows have no
        // one to pause.
        std::vector<VideoControls*> paused, untouched;
    } cases[] = {
        {"PlayPause2 pauses PlayPause2 only", &two, {}, {&three, &otherThree, &plain}},
        {"PlayPause3 pauses PlayPause2, not PlayPause3", &three, {&two}, {&otherThree, &plain}},
        {"PlayPause pauses PlayPause only", &plain, {}, {&two, &three, &otherThree}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes straight to the video players. Play on the controls would pause others and spoil
        // the starting state, in which all four are running.
        for (VideoControls* controls : std::initializer_list<VideoControls*>{&two, &three, &otherThree, &plain})
            controls->videoPlayer->Play();
        c.starting->Play();
        for (VideoControls* controls : c.paused) EXPECT_FALSE(controls->videoPlayer->IsPlaying());
        for (VideoControls* controls : c.untouched) EXPECT_TRUE(controls->videoPlayer->IsPlaying());
        EXPECT_TRUE(c.starting->videoPlayer->IsPlaying());
    }
}

TEST_F(PlayerControlsTest, SingleTapsRunThePendingActionAndPanelsHideAfterTheirTime) {
    auto& controls = MarkerPlayer("wide.mp4");
    EXPECT_EQ(controls.time, 5);
    // With no action pending, a single tap changes nothing.
    controls.OnSingleTap();
    EXPECT_FALSE(controls.clickPanel->ActiveSelf());
    EXPECT_FALSE(controls.isPaused);

    // The tap handlers only note an action. OnSingleTap carries it out and clears it, so that a
    // later tap can't repeat it.
    controls.TapVideoPlayer();
    controls.OnSingleTap();
    EXPECT_EQ(controls.action, "");
    for (const auto* panel : {&controls.clickPanel, &controls.BarPanel, &controls.FullScreenPanel})
        EXPECT_TRUE((*panel)->ActiveSelf());
    // 4.9 s is still inside the 5 s the panels stay up, and the further 0.2 s makes 5.1 and hides
    // them.
    engine.Advance(4.9);
    EXPECT_TRUE(controls.BarPanel->ActiveSelf());
    engine.Advance(0.2);
    for (const auto* panel : {&controls.clickPanel, &controls.BarPanel, &controls.FullScreenPanel})
        EXPECT_FALSE((*panel)->ActiveSelf());

    controls.TapPlayPause();
    controls.OnSingleTap();
    EXPECT_TRUE(controls.isPaused);
    EXPECT_EQ(controls.action, "");
}

// A double tap opens the full screen at the marker player's moment; minimising hands the
// full-screen position back and leaves the marker player paused.
TEST_F(PlayerControlsTest, TheFullScreenPlaysFromTheSameMomentAndHandsItBack) {
    const struct {
        const char* clip;
        float width, height;
    } cases[] = {{"wide.mp4", 800, 450}, {"tall.mp4", 253.125f, 450}};
    // One panel serves both rounds, so the second also shows that it can be opened again after
    // being minimised.
    Player& panel = FullScreenPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        auto& controls = MarkerPlayer(c.clip);
        ASSERT_TRUE(Prepared(*controls.videoPlayer));
        controls.Play();
        controls.videoPlayer->SetTime(1.0);
        controls.OnDoubleTap();
        ASSERT_TRUE(panel.GetElement().ActiveSelf());
        // The controls keep the panel they opened, found through the scene and not set by the
        // test.
        EXPECT_EQ(controls.player, &panel);
        EXPECT_FALSE(controls.videoPlayer->IsPlaying());
        EXPECT_FALSE(menuSlider->IsOpen());
        EXPECT_EQ(engine.GetScreen().orientation, ScreenOrientation::LandscapeLeft);
        ASSERT_TRUE(panel.vp);
        EXPECT_EQ(panel.vp->url, controls.videoPlayer->url);
        EXPECT_NEAR(panel.vp->Time(), 1.0, 1e-6);
        EXPECT_TRUE(panel.vp->IsPlaying());
        EXPECT_EQ(panel.video->RectWidth(), c.width);
        EXPECT_EQ(panel.video->RectHeight(), c.height);
        ASSERT_TRUE(panel.ri && panel.ri->texture);
        EXPECT_EQ(panel.ri->texture, panel.vp->targetTexture);
        // The texture stays 800 x 450 for both clips. Only the element's rectangle takes the
        // video's shape, so a tall clip is narrowed by its width of 253.125.
        EXPECT_EQ(panel.ri->texture->width, 800);
        EXPECT_EQ(panel.ri->texture->height, 450);

        panel.vp->SetTime(2.0);
        engine.RunFrame();
        // Read after the frame, because the playing video may have moved on from 2.0. The values
        // handed back are compared with this one.
        const double handedBack = panel.vp->Time();
        // Minimized empties panel.vp, so a reference of its own is needed to check that the video
        // stopped.
        Ref<VideoPlayer> fullScreenVideo = panel.vp;
        panel.Minimized();
        EXPECT_FALSE(panel.GetElement().ActiveSelf());
        EXPECT_FALSE(panel.vp);
        EXPECT_FALSE(fullScreenVideo->IsPlaying());
        EXPECT_EQ(panel.passed->text, "00:00");
        EXPECT_EQ(engine.GetScreen().orientation, ScreenOrientation::AutoRotation);
        EXPECT_EQ(controls.timeVideo, handedBack);
        // Holds the exact position here, not the whole second that a running frame shows.
        EXPECT_EQ(controls.timeVideoUpd, handedBack);
        EXPECT_FALSE(controls.videoPlayer->IsPlaying());
        // Minimising isn't relied on to reopen the menu. It is opened by hand so that the next
        // round can again see it close.
        menuSlider->Open();
        // The old marker player is removed before the next round creates another one.
        controls.GetElement().Destroy();
        engine.RunFrame();
    }
}

TEST_F(PlayerControlsTest, TheFullScreenPausesSeeksAndShowsItsPanel) {
    Player& panel = FullScreenPanel();
    auto& controls = MarkerPlayer("wide.mp4");
    ASSERT_TRUE(Prepared(*controls.videoPlayer));
    controls.TapFullScreen();
    // The full screen has a video player of its own, which must be prepared before the seek to
    // half its length below.
    ASSERT_TRUE(engine.RunUntilWithin([&] { return panel.vp && panel.vp->IsPrepared(); }, wallLimit));

    // Argument 1 toggles between pause and play, and argument 0, used further down, shows the
    // click panel.
    panel.ClickPanel(1);
    EXPECT_TRUE(panel.isPaused);
    EXPECT_TRUE(panel.playIcon->ActiveSelf());
    EXPECT_FALSE(panel.vp->IsPlaying());
    panel.sliderChange->SetValue(0.5f);
    panel.SliderChange();
    EXPECT_NEAR(panel.vp->Time(), 1.5, 1e-6);
    EXPECT_FALSE(panel.vp->IsPlaying());
    engine.RunFrame();
    // 1.5 s is cut to the whole second for the text, while the slider keeps the exact half.
    EXPECT_EQ(panel.passed->text, "00:01");
    EXPECT_NEAR(panel.slider->Value(), 0.5, 1e-6);

    panel.ClickPanel(0);
    EXPECT_TRUE(panel.clickPanel->ActiveSelf());
    // Just past the 5 s after which the panel hides by itself. The user's pause isn't touched by
    // this, so the next ClickPanel(1) resumes.
    engine.Advance(5.1);
    EXPECT_FALSE(panel.clickPanel->ActiveSelf());
    panel.ClickPanel(1);
    EXPECT_FALSE(panel.isPaused);
    EXPECT_TRUE(panel.vp->IsPlaying());
}

}  // namespace
}  // namespace kelvo
