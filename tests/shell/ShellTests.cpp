// Slide pager, side menus, launch and layout helpers, on small scenes built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Engine.h"
#include "platform/os/Links.h"
#include "platform/os/Permissions.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "shell/LayoutHelpers.h"
#include "shell/Perehod.h"
#include "shell/RightMenuSlider.h"
#include "shell/SceneInScene.h"
#include "shell/ShellTypes.h"
#include "shell/SlidePage.h"

namespace kelvo {
namespace {

// The members are built in the order they are written, and canvas is created in the engine's
// scene, so engine must stay above it. The width of 1080 sets the numbers in the swipe tests: a
// third of it is 360.
struct ShellScene : ::testing::Test {
    Engine engine{{.screenWidth = 1080, .screenHeight = 1920}};
    Element& canvas = engine.ActiveScene().CreateRoot("Canvas");
    std::vector<Element*> slides;
    RightMenuSlider* menu = nullptr;
    SlidePage* pager = nullptr;

    void SetUp() override {
        InstallInterface(engine);
        RegisterShellTypes();
    }

    // A side menu on the left third of the screen, with a graphic the ray cast finds.
    RightMenuSlider& AddMenu(const std::string& name, bool withButton = true) {
        // Both horizontal anchors are at 0 and the pivot is on the left edge, so the menu spans x
        // from 0 to 300 over the full height of its parent. The tap test relies on this: x = 150
        // is on the menu and x = 900 is not.
        Element& m = canvas.CreateChild(name);
        m.tag = "Menu";
        m.rect.anchorMin = {0, 0};
        m.rect.anchorMax = {0, 1};
        m.rect.pivot = {0, 0.5f};
        m.rect.sizeDelta = {300, 0};
        m.AddComponent<Image>();
        auto& slider = m.AddComponent<RightMenuSlider>();
        slider.anim = Ref<Animator>(&m.AddComponent<Animator>());
        // Without a button bAnim stays unset. The button gets no graphic, so a tap cannot hit it.
        if (withButton) {
            Element& b = canvas.CreateChild(name + "Button");
            slider.bAnim = Ref<Animator>(&b.AddComponent<Animator>());
        }
        return slider;
    }

    // The pager expects the menu as its first page and the slides after it: three slides make four
    // pages, with Slide1 at index 1. The slides list leaves the menu out, so there Slide1 is at
    // index 0. A frame runs at the end, before the caller reads the pager or sends touches.
    void BuildPager(int slideCount) {
        menu = &AddMenu("LeftMenu");
        Element& holder = canvas.CreateChild("Slides");
        holder.rect.anchorMin = {0, 0};
        holder.rect.anchorMax = {1, 1};
        holder.rect.sizeDelta = {0, 0};
        pager = &holder.AddComponent<SlidePage>();
        pager->pages.push_back(Ref<Element>(&menu->GetElement()));
        for (int i = 1; i <= slideCount; ++i) {
            // Slides are pictures: a touch on them is on the interface.
            Element& s = holder.CreateChild("Slide" + std::to_string(i));
            // Anchors from 0 to 1 with no extra size stretch the slide over its whole parent.
            s.rect.anchorMin = {0, 0};
            s.rect.anchorMax = {1, 1};
            s.rect.sizeDelta = {0, 0};
            s.AddComponent<Image>();
            slides.push_back(&s);
            pager->pages.push_back(Ref<Element>(&s));
        }
        engine.RunFrame();
    }

    // Sends one touch phase per frame, so the pager sees a beginning, a middle and an end. The
    // finger also climbs from 900 to 1000, so the swipe is slightly slanted; for 700 to 300 the
    // middle point is (500, 950).
    void Swipe(float fromX, float toX) {
        engine.GetInput().QueueTouch({0, {fromX, 900}, TouchPhase::Began});
        engine.RunFrame();
        engine.GetInput().QueueTouch({0, {(fromX + toX) / 2, 950}, TouchPhase::Moved});
        engine.RunFrame();
        engine.GetInput().QueueTouch({0, {toX, 1000}, TouchPhase::Ended});
        engine.RunFrame();
    }

    // Begins and ends at the same point in two frames, so there is no distance that could count as
    // a swipe.
    void Tap(Vec2 p) {
        engine.GetInput().QueueTouch({0, p, TouchPhase::Began});
        engine.RunFrame();
        engine.GetInput().QueueTouch({0, p, TouchPhase::Ended});
        engine.RunFrame();
    }

    // Gives the slides' own active flags in order, Slide1 first, without the menu.
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (auto* s : slides) out.push_back(s->ActiveSelf());
        return out;
    }
};

// The distance must be greater than 1080 / 3 = 360. 700 to 300 covers 400 and pages, 700 to 350
// covers 350 and does not, 800 to 440 covers exactly 360 and does not, 800 to 439 covers 361 and
// does.
TEST_F(ShellScene, SwipeMustBeLongerThanAThirdOfTheScreen) {
    struct Case {
        float from, to;
        bool pages;
    };
    BuildPager(3);
    EXPECT_EQ(pager->minSwipeDistX, 360);
    for (Case c : {Case{700, 300, true}, Case{700, 350, false}, Case{800, 440, false}, Case{800, 439, true}}) {
        // A case that pages hides Slide1, so the slides are shown again before each swipe;
        // otherwise the next case would start from another slide.
        for (auto* s : slides) s->SetActive(true);
        Swipe(c.from, c.to);
        EXPECT_EQ(!slides[0]->ActiveSelf(), c.pages) << c.from << " -> " << c.to;
    }
}

// Paging forward hides the front slide and so uncovers the one after it. From all three shown, two
// swipes leave only the third; a further swipe changes nothing, and a swipe back shows the second
// again.
TEST_F(ShellScene, ForwardRevealsTheNextSlideAndNeverHidesTheLast) {
    BuildPager(3);
    Swipe(900, 300);
    Swipe(900, 300);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    Swipe(900, 300);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true})) << "the last slide stays";
    Swipe(300, 900);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, true}));
}

// While the menu is open, a forward swipe is used up by closing it, so Slide1 is still there
// afterwards. A swipe that did both would leave the first flag false.
TEST_F(ShellScene, BackOnTheFirstSlideOpensTheMenuAndForwardThenOnlyClosesIt) {
    BuildPager(2);
    Swipe(300, 900);
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true}));
    Swipe(900, 300);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true})) << "closing the menu does not page";
}

// The first two calls meet an empty page list. Then the first page is the holder itself, which has
// no RightMenuSlider, and the single slide after it has to stay shown.
TEST_F(ShellScene, PagerWithoutAMenuOrSlidesDoesNothing) {
    Element& holder = canvas.CreateChild("Lonely");
    auto& lonely = holder.AddComponent<SlidePage>();
    lonely.SwipeLeft();
    lonely.SwipeRight();
    lonely.pages.push_back(Ref<Element>(&holder));
    lonely.pages.push_back(Ref<Element>(&holder.CreateChild("Only")));
    lonely.SwipeRight();
    EXPECT_TRUE(holder.Find("Only")->ActiveSelf());
}

TEST_F(ShellScene, TapOnEmptySpaceClosesAMenuAndTapOnTheMenuDoesNot) {
    auto& m = AddMenu("LeftMenu");
    engine.RunFrame();
    m.Open();
    Tap({150, 900});  // on the menu's own graphic
    EXPECT_TRUE(m.IsOpen());
    Tap({900, 900});  // nothing there
    EXPECT_FALSE(m.IsOpen());
}

// No frame runs between the calls, so opening b has to close a within OpenClose itself, and a
// second call on b closes it again.
TEST_F(ShellScene, OpenCloseClosesEveryOtherMenu) {
    auto& a = AddMenu("A");
    auto& b = AddMenu("B");
    a.Open();
    b.OpenClose();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    b.OpenClose();
    EXPECT_FALSE(b.IsOpen());
}

TEST_F(ShellScene, RightMenuShowsItsButtonOnlyForMoreThanOneTarget) {
    auto& right = AddMenu("RightMenu");
    Element& t1 = canvas.CreateChild("T1");
    Element& t2 = canvas.CreateChild("T2");
    // A menu with targets is watched each frame. One without them, like LeftMenu in the tap test,
    // stays open over several frames.
    right.goTargets = {Ref<Element>(&t1), Ref<Element>(&t2)};
    Element& button = right.bAnim->GetElement();
    // An inactive target does not count, so two listed targets with one switched off are treated
    // as one.
    t2.SetActive(false);
    right.Open();
    engine.RunFrame();
    EXPECT_FALSE(button.ActiveSelf());
    EXPECT_FALSE(right.IsOpen()) << "one target: stays closed";
    // With two active targets the button returns on the next frame, but the menu stays closed
    // until it is opened again.
    t2.SetActive(true);
    engine.RunFrame();
    EXPECT_TRUE(button.ActiveSelf());
    right.Open();
    engine.RunFrame();
    EXPECT_TRUE(right.IsOpen());
}

TEST_F(ShellScene, LinkButtonOpensOnlyAGivenLink) {
    // The record of opened links is shared by the whole process, so it is emptied before its size
    // is checked.
    Links::ClearOpened();
    auto& link = canvas.CreateChild("Link").AddComponent<ButtonLink>();
    link.Link();
    EXPECT_TRUE(Links::Opened().empty());
    link.link = "https://kelvo.example/video";
    link.Link();
    ASSERT_EQ(Links::Opened().size(), 1u);
    EXPECT_EQ(Links::Opened()[0], "https://kelvo.example/video");
}

// WidthCreator changes only the width: 500 becomes 680, or 800 with wi switched off, while the
// height of 300 stays. MainScript keeps the screen awake, lets it rotate, and follows the device
// orientation through the scaler.
TEST_F(ShellScene, LayoutHelpers) {
    Element& panel = canvas.CreateChild("Panel");
    panel.rect.sizeDelta = {500, 300};
    auto& narrow = panel.AddComponent<WidthCreator>();
    Element& other = canvas.CreateChild("Other");
    other.rect.sizeDelta = {500, 300};
    other.AddComponent<WidthCreator>().wi = false;
    auto& scaler = canvas.AddComponent<CanvasScaler>();
    canvas.AddComponent<MainScript>().canvas = Ref<CanvasScaler>(&scaler);
    auto& toggle = canvas.AddComponent<openCloseEditPanel>();
    toggle.editPanel = Ref<Element>(&panel);
    engine.RunFrame();
    (void)narrow;
    EXPECT_FLOAT_EQ(panel.RectWidth(), 680);
    EXPECT_FLOAT_EQ(panel.RectHeight(), 300);
    EXPECT_FLOAT_EQ(other.RectWidth(), 800);
    EXPECT_EQ(engine.GetScreen().sleepTimeout, SleepTimeout::NeverSleep);
    EXPECT_EQ(engine.GetScreen().orientation, ScreenOrientation::AutoRotation);
    EXPECT_EQ(scaler.matchWidthOrHeight, 0);
    // The orientation is picked up on the next frame, which turns the scaler's match value from 0
    // to 1.
    engine.GetScreen().deviceOrientation = ScreenOrientation::LandscapeRight;
    engine.RunFrame();
    EXPECT_EQ(scaler.matchWidthOrHeight, 1);
    // OCEP flips the panel's active flag at once, so no frame is needed between the two calls.
    toggle.OCEP();
    EXPECT_FALSE(panel.ActiveSelf());
    toggle.OCEP();
    EXPECT_TRUE(panel.ActiveSelf());
}

TEST(Launch, AsksForPermissionsAndLoadsTheMainSceneAfterOneFrame) {
    namespace fs = std::filesystem;
    fs::path assets = fs::temp_directory_path() / ("kelvo-launch-" + std::to_string(::getpid()));
    fs::create_directories(assets / "scenes");
    std::ofstream(assets / "scenes" / "1.json") << R"({"name": "Main", "elements": []})";
    std::ofstream(assets / "scenes" / "2.json") << R"({"name": "Menu", "elements": []})";
    {
        // The engine lives in a block of its own, so it is gone before its assets folder is
        // deleted.
        Engine engine({.assetsFolder = assets});
        RegisterShellTypes();
        // The requests are recorded for the whole process; without the reset, earlier ones would
        // add to the three expected.
        Permissions::Reset();
        auto& launch = engine.ActiveScene().CreateRoot("Launcher").AddComponent<Perehod>();
        engine.RunFrame();
        EXPECT_EQ(Permissions::Requested().size(), 3u);
        // After the first frame the permissions have been asked for, but the unnamed starting
        // scene is still active; Main follows on the second.
        EXPECT_EQ(engine.ActiveScene().Name(), "");
        engine.RunFrame();
        EXPECT_EQ(engine.ActiveScene().Name(), "Main");
        (void)launch;
        auto& pod = engine.ActiveScene().CreateRoot("Again").AddComponent<Perehod>();
        // Disabled before a frame has run on it, so that the scene reached next is the one PerPod
        // chose. That is Menu, from 2.json, with the page name left in a static field for it.
        pod.SetEnabled(false);
        pod.PerPod();
        engine.RunFrame();
        EXPECT_EQ(SceneInScene::pageName, "addtarget");
        EXPECT_EQ(engine.ActiveScene().Name(), "Menu");
    }
    fs::remove_all(assets);
}

}  // namespace
}  // namespace kelvo
