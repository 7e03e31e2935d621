// The overlay placement: pointer handlers fed from the engine's input, the nudge buttons and the
// size steps as tabled.
#include "authoring/DragAndDrop.h"

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"
#include "shell/LayoutHelpers.h"
#include "tests/account/TempFolder.h"

namespace kelvo {
namespace {

// Declaration order matters: the engine is built first, and the references after it point into its
// active scene. The drag component and the proportions sit on the same element, the one being
// dragged.
struct DragAndDropTest : ::testing::Test {
    Engine engine{{.screenWidth = 1080, .screenHeight = 1920}};
    Element& page = engine.ActiveScene().CreateRoot("page");
    Element& img = page.CreateChild("img");
    Element& video = page.CreateChild("video");
    DragAndDrop& drag = video.AddComponent<DragAndDrop>();
    videoScale& proportions = video.AddComponent<videoScale>();

    void SetUp() override {
        page.rect.sizeDelta = {1080, 1920};
        video.rect.sizeDelta = {2000, 4000};  // under every pointer position used here
    }
    // One call is one frame of input: the sample is queued first, so the frame that runs next
    // hands it to the pointer handlers.
    void Press(Vec2 p, bool down) {
        engine.GetInput().QueueMouse(p, down);
        engine.RunFrame();
    }
};

TEST_F(DragAndDropTest, DragMovesByThePointerAndSuppressesTheClick) {
    video.rect.anchoredPosition = {20, -40};
    Press({500, 800}, true);
    EXPECT_TRUE(drag.isDrag);
    // The pointer moves by (10, -10) and the rect follows one for one, from (20, -40) to (30,
    // -50). isDrag is true after the press and false once the pointer has moved.
    Press({510, 790}, true);
    EXPECT_EQ(video.rect.anchoredPosition.x, 30);
    EXPECT_EQ(video.rect.anchoredPosition.y, -50);
    EXPECT_FALSE(drag.isDrag);
    Press({510, 790}, false);
    EXPECT_EQ(video.rect.anchoredPosition.x, 30);
}

TEST_F(DragAndDropTest, TapTogglesTheVideo) {
    account::test::TempFolder folder;
    const auto clip = folder.path / "clip.mp4";
    ASSERT_FALSE(WriteTestClip(clip, {.width = 64, .height = 48, .seconds = 1, .sampleRate = 0}));
    auto& player = video.AddComponent<VideoPlayer>();
    player.url = clip.string();
    player.Play();
    // The clip must be running before the first tap, since the taps toggle: the first stops it,
    // the second starts it again. Press and release share one point, so no movement turns the tap
    // into a drag.
    ASSERT_TRUE(player.IsPlaying());
    Press({500, 800}, true);
    Press({500, 800}, false);
    EXPECT_FALSE(player.IsPlaying());
    Press({500, 800}, true);
    Press({500, 800}, false);
    EXPECT_TRUE(player.IsPlaying());
}

TEST_F(DragAndDropTest, Nudges) {
    struct Case { const char* direction; Vec2 to; };
    // A nudge is one unit with y pointing up, "center" goes to zero, and an unknown word such as
    // "down" changes nothing. The start is set again for each case, so steps don't add up.
    for (const auto& c : {Case{"left", {4, 7}}, Case{"right", {6, 7}}, Case{"up", {5, 8}}, Case{"bottom", {5, 6}},
                          Case{"center", {0, 0}}, Case{"down", {5, 7}}}) {
        video.rect.anchoredPosition = {5, 7};
        drag.Dviz(c.direction);
        EXPECT_EQ(video.rect.anchoredPosition.x, c.to.x) << c.direction;
        EXPECT_EQ(video.rect.anchoredPosition.y, c.to.y) << c.direction;
    }
}

TEST_F(DragAndDropTest, SizeSteps) {
    struct Case { Vec3 from; const char* mode; Vec3 to; };
    proportions.width = 1;
    proportions.height = 0.5625f;
    img.localScale = {0.75f, 1, 1};
    // A step adds or takes 0.01 on the longer side and the other side follows in proportion: 1.01
    // * 0.5625 = 0.568125. "width" takes the picture's x scale, 0.75, and gives y = 0.75 * 0.5625
    // = 0.421875; "height" takes its y scale, 1, and gives x = 1 / 0.5625. Depth stays as it was,
    // and an unknown mode changes nothing.
    for (const auto& c : {Case{{1, 0.5625f, 1}, "plus", {1.01f, 0.568125f, 1}},
                          Case{{1, 0.5625f, 1}, "minus", {0.99f, 0.556875f, 1}},
                          Case{{0.5625f, 1, 1}, "plus", {0.568125f, 1.01f, 1}},
                          Case{{0.5f, 0.5f, 2}, "plus", {0.51f, 0.51f, 2}},
                          Case{{1, 1, 3}, "width", {0.75f, 0.421875f, 3}},
                          Case{{1, 1, 3}, "height", {1 / 0.5625f, 1, 3}},
                          Case{{1, 0.5f, 1}, "bigger", {1, 0.5f, 1}}}) {
        video.localScale = c.from;
        drag.Scale(c.mode);
        EXPECT_NEAR(video.localScale.x, c.to.x, 1e-6) << c.mode;
        EXPECT_NEAR(video.localScale.y, c.to.y, 1e-6) << c.mode;
        EXPECT_EQ(video.localScale.z, c.to.z) << c.mode;
    }
}

TEST_F(DragAndDropTest, InactiveOverlayStaysPut) {
    video.rect.anchoredPosition = {5, 7};
    video.localScale = {1, 0.5f, 1};
    video.SetActive(false);
    // On an active overlay these two calls would give x = 0 and a scale of 1.01, so the old values
    // show that both were ignored.
    drag.Dviz("center");
    drag.Scale("plus");
    EXPECT_EQ(video.rect.anchoredPosition.x, 5);
    EXPECT_EQ(video.localScale.x, 1);
}

}  // namespace
}  // namespace kelvo
