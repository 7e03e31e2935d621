// The viewing scene with the vision kit against the reference service: generated camera frames
// of a demo marker's photograph, seen in perspective over a background and moving, stand in for
// the camera; the service recognises the marker and the kit tracks it.
#include <gtest/gtest.h>

#include <httplib.h>

#include "account/Answers.h"
#include "platform/ar/CloudDefaults.h"
#include "platform/ar/vision/Features.h"
#include "platform/ar/vision/ViewMaker.h"
#include "platform/ar/vision/VisionKit.h"
#include "tests/ar/Photographs.h"
#include "tests/viewing/ViewingFixture.h"

namespace kelvo::test {
namespace {

// A camera that keeps moving over the photograph, so that every frame holds something new.
struct MovingCamera {
    explicit MovingCamera(cv::Mat photograph) : photo(std::move(photograph)) {}
    cv::Mat photo, background = photographs::Grey("fruits.jpg");
    CameraIntrinsics intrinsics = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    int frame = 0;
    cv::Mat grey;
    CameraFrame Next() {
        ++frame;
        grey = MakeView(photo, background, {640, 480}, intrinsics,
                        {.tiltX = 15.0 + frame % 10, .width = 320, .offsetX = 4.0 * (frame % 9) - 16})
                   .grey;
        return CameraFrame::FromGrey({grey.data, grey.total()}, 640, 480, frame / 30.0, static_cast<std::uint64_t>(frame));
    }
};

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

    // A paid demo marker of an account (signed in for it): its photograph as the service serves
    // it, and its ID.
    std::pair<cv::Mat, std::string> PaidMarker(const std::string& login) {
        WriteSignedIn(login);
        const std::string list = Post({{"api", "getReal"}, {"user_id", AccountId(login)}});
        const auto markers = account::ReadMarkerList(std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
        if (!markers) return {};
        for (const auto& marker : markers->arres) {
            if (marker.target_term == "1") continue;
            httplib::Client http(ServiceUrl());
            const auto path = marker.foto_prev.substr(ServiceUrl().size());
            const auto photo = http.Get(path);
            if (!photo || photo->status != 200) return {};
            const auto picture = DecodeKitImage(std::span(reinterpret_cast<const std::uint8_t*>(photo->body.data()), photo->body.size()));
            if (!picture) return {};
            return {GreyOf(*picture), marker.id};
        }
        return {};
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
    auto [photo, markerId] = PaidMarker(demoLogin);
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
