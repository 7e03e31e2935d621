// The viewing scene with the vision kit against the reference service: generated camera frames
// of a demo marker's photograph, seen in perspective over a background and moving, stand in for
// the camera; the service recognises the marker and the kit tracks it. Once the frames come
// straight to the kit, once through the camera from a clip given as the client's camera.
#include <gtest/gtest.h>

#include "platform/ar/ArCameraFeed.h"
#include "platform/ar/CloudDefaults.h"
#include "platform/ar/vision/CameraClip.h"
#include "platform/ar/vision/VisionKit.h"
#include "viewing/PlayPause.h"
#include "tests/viewing/DemoCamera.h"
#include "tests/viewing/MediaProxy.h"
#include "tests/viewing/ViewingFixture.h"
#include "viewing/VideoCache.h"

namespace kelvo::test {
namespace {

class ViewingEndToEnd : public ViewingFixture {
protected:
    // The recognition API takes the demo key, as a service started with --demo does; the media
    // files are fetched through a proxy that counts the requests.
    void ConfigureService(service::Settings& settings) override {
        settings.cloudKey = demoCloudKey;
        settings.cloudSecret = demoCloudSecret;
        settings.mediaBase = media.Origin();
    }
    void SetUp() override {
        ViewingFixture::SetUp();
        media.SetUpstream(ServiceUrl());
        InstallKit();
    }
    static void InstallKit() {
        CloudTimings fast;
        fast.interval = std::chrono::milliseconds(50);
        fast.firstPause = std::chrono::milliseconds(100);
        ArKit::Install(std::make_shared<VisionKit>(VisionSettings{}, fast));
    }

    // The client with the clip as its camera, until the marker in it is recognised, tracked and
    // its video plays; the marker's controls, or null.
    PlayPause2* PlayFromCameraClip(const std::filesystem::path& clip) {
        StartViewing(clip.string());
        auto* feed = Find("ARCamera") ? Find("ARCamera")->GetComponent<ArCameraFeed>() : nullptr;
        EXPECT_TRUE(feed && feed->Feeding()) << LogText();
        Element* menu = Find("Canvas/RightMenu/Targets");
        if (!menu || !GetEngine().RunUntilWithin([&] { return menu->ChildCount() > 0; }, 20)) {
            ADD_FAILURE() << "the marker was not recognised: " << LogText();
            return nullptr;
        }
        uid = menu->Child(0)->name;
        if (!GetEngine().RunUntilWithin([&] { return Controller(uid) && Controller(uid)->Tracked; }, 20)) {
            ADD_FAILURE() << "never tracked: " << LogText();
            return nullptr;
        }
        EXPECT_TRUE(TargetObject(uid)->ActiveSelf());
        EXPECT_FALSE(ActiveAt("Canvas/SlaveCanvas/Hint"));
        PlayPause2* controls = nullptr;
        const auto playing = [&] {
            controls = Controller(uid)->vp.Get();
            return controls && controls->videoPlayer && controls->videoPlayer->IsPrepared() &&
                   controls->videoPlayer->IsPlaying();
        };
        if (!GetEngine().RunUntilWithin(playing, 20)) {
            ADD_FAILURE() << "the marker's video never played: " << LogText();
            return nullptr;
        }
        return controls;
    }
    // The proxy's requests of a file, as "GET", "RANGE" and "HEAD" words.
    std::vector<std::string> RequestsOf(const std::string& name) const {
        std::vector<std::string> kinds;
        for (const std::string& request : media.Requests())
            if (request.ends_with("/media/" + name)) kinds.push_back(request.substr(0, request.find(' ')));
        return kinds;
    }

    MediaProxy media;
    std::string uid;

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
    // The frames come from the test alone: the client's camera is one that is not there.
    StartViewing((DataFolder() / "no-camera.mp4").string());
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

// The paid demo marker's photograph, as a person would print it, filmed: the clip is the
// client's camera.
TEST_F(ViewingEndToEnd, ACameraClipOfAPrintedDemoMarkerPlaysItsVideo) {
    const auto clip = DataFolder() / "camera.mp4";
    ASSERT_EQ(WriteCameraClip(photographs::folder / "graf1.png", photographs::folder / "fruits.jpg", clip), std::nullopt);
    ASSERT_TRUE(PlayFromCameraClip(clip));
    EXPECT_EQ(CountLogStartingWith("Camera: no camera", LogLevel::Error), 0u);
}

// The client run again on the same data folder plays the marker's video from the file the
// first run downloaded: the media server is asked its size, never for the file.
TEST_F(ViewingEndToEnd, ASecondRunPlaysTheMarkersVideoFromTheCacheWithoutDownloadingIt) {
    const auto clip = DataFolder() / "camera.mp4";
    ASSERT_EQ(WriteCameraClip(photographs::folder / "graf1.png", photographs::folder / "fruits.jpg", clip), std::nullopt);
    PlayPause2* controls = PlayFromCameraClip(clip);
    ASSERT_TRUE(controls);
    const std::string url = controls->videoPlayer->url;
    const std::string name(LastSegment(url));
    const auto cacheFile = VideoCacheFile(name);
    ASSERT_TRUE(cacheFile) << url;
    // The first run streams while the download fills the cache, then moves onto the file.
    ASSERT_TRUE(GetEngine().RunUntilWithin([&] { return !Controller(uid)->bUrl; }, 20)) << "never switched to the cache file";
    EXPECT_EQ(controls->videoPlayer->url, cacheFile->string());
    const auto firstRun = RequestsOf(name);
    EXPECT_EQ(std::count(firstRun.begin(), firstRun.end(), "GET"), 1) << testing::PrintToString(firstRun);

    StopClient();
    media.ClearRequests();
    InstallKit();
    controls = PlayFromCameraClip(clip);
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->videoPlayer->url, cacheFile->string());
    GetEngine().RunFrames(30);
    EXPECT_EQ(RequestsOf(name), std::vector<std::string>{"HEAD"}) << "the second run fetched the video";
}

// Without a camera the viewing scene says so once and runs on.
TEST_F(ViewingEndToEnd, WithoutACameraTheSceneSaysSoOnceAndRunsOn) {
    const std::string absent = (DataFolder() / "absent.mp4").string();
    StartViewing(absent);
    // The camera opens beside the frame loop: its failure arrives some frames later, and once.
    const auto failures = [&] { return CountLogStartingWith("Camera: no camera at " + absent, LogLevel::Error); };
    ASSERT_TRUE(RunUntil([&] { return failures() > 0; })) << LogText();
    GetEngine().RunFrames(30);
    EXPECT_EQ(failures(), 1u) << LogText();
    auto* feed = Find("ARCamera") ? Find("ARCamera")->GetComponent<ArCameraFeed>() : nullptr;
    ASSERT_TRUE(feed);
    EXPECT_FALSE(feed->Feeding());
    EXPECT_TRUE(Find("Canvas/RightMenu/Targets"));
}

}  // namespace
}  // namespace kelvo::test
