// The viewing scene with the vision kit against the reference service: generated camera frames
// of a demo marker's photograph, seen in perspective over a background and moving, stand in for
// the camera; the service recognises the marker and the kit tracks it.
#include <gtest/gtest.h>

#include "platform/ar/CloudDefaults.h"
#include "platform/ar/vision/VisionKit.h"
#include "tests/viewing/DemoCamera.h"
#include "tests/viewing/ViewingFixture.h"

namespace kelvo::test {
namespace {

class ViewingEndToEnd : public ViewingFixture {
protected:
    // The recognition API takes the demo key, as a service started with --demo does.
    void ConfigureService(service::Settings& settings) override {
        settings.cloudKey = demoCloudKey;
        settings.cloudSecret = demoCloudSecret;
    }
    void SetUp() override {
        ViewingFixture::SetUp();
        CloudTimings fast;
        fast.interval = std::chrono::milliseconds(50);
        fast.firstPause = std::chrono::milliseconds(100);
        ArKit::Install(std::make_shared<VisionKit>(VisionSettings{}, fast));
    }

    // Frames until the condition holds, at most `seconds` of wall time.
    bool FeedUntil(MovingCamera& camera, const std::function<bool()>& condition, double seconds) {
        return GetEngine().RunUntilWithin([&] {
            ArKit::Current()->Frames()->OnFrame(camera.Next());
            return condition();
        }, seconds);
    }
};

TEST_F(ViewingEndToEnd, ADemoMarkerInTheCameraPictureIsRecognisedAndTracked) {
    const cv::Mat photo = PaidDemoMarkerPhoto(ServiceUrl(), demoLogin, demoPassword);
    ASSERT_FALSE(photo.empty()) << "no paid demo marker with a photograph";
    StartViewing();
    MovingCamera camera(photo);
    Element* menu = Find("Canvas/RightMenu/Targets");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(FeedUntil(camera, [&] { return menu->ChildCount() > 0; }, 20)) << "the marker was not recognised: " << LogText();
    const std::string uid = menu->Child(0)->name;
    EXPECT_NE(PanelOutline(uid).find(".mp4"), std::string::npos) << PanelOutline(uid);
    ASSERT_TRUE(FeedUntil(camera, [&] { return Controller(uid) && Controller(uid)->Tracked; }, 20)) << "never tracked: " << LogText();
    EXPECT_TRUE(TargetObject(uid)->ActiveSelf());
    EXPECT_FALSE(ActiveAt("Canvas/SlaveCanvas/Hint"));
    // In front of the camera, a marker width or so away.
    EXPECT_GT(TargetObject(uid)->localPosition.z, 0.5f);
}

}  // namespace
}  // namespace kelvo::test
