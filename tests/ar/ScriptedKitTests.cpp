// The kit's frame pipeline, image tracker, recognizer and picture renderer, driven by the
// scripted kit as the viewing code and automation scripts use them.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ar/CameraPictureRenderer.h"
#include "platform/ar/ImageTracker.h"
#include "platform/ar/Pose.h"
#include "platform/ar/ScriptedKit.h"
#include "platform/ar/ScriptedKitCommands.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo {
namespace {

// Writes down the tracker's calls in the order they come, with the value of Tracked at the moment
// of the call folded into the text. An expected "found" thus also demands that Tracked is still
// false inside OnFound, and an expected "lost" that it is still true inside OnLost.
class Journal : public TargetEvents {
public:
    std::vector<std::string> events;
    Mat4 lastPose;
    void OnFound() override { events.push_back(Tracked ? "found while tracked" : "found"); }
    void OnTracking(const Mat4& pose) override {
        events.push_back("tracking");
        lastPose = pose;
    }
    void OnLost() override { events.push_back(Tracked ? "lost" : "lost while not tracked"); }
};

// Collects log messages of every level for as long as it lives. The listener holds this object's
// address, so an instance must stay where it was made. The lines are declared before the
// subscription because the listener writes into them; the destructor unsubscribes before they are
// destroyed.
struct LogCapture {
    std::vector<std::string> lines;
    int id = Log::Subscribe([this](const std::string& m, const std::string&, LogLevel) { lines.push_back(m); });
    ~LogCapture() { Log::Unsubscribe(id); }
};

struct ScriptedKitTest : ::testing::Test {
    Engine engine;
    std::shared_ptr<ScriptedKit> kit = std::make_shared<ScriptedKit>();
    // The kit goes in before the test body runs, because trackers and renderers made there draw on
    // the installed kit. TearDown takes it out again while the engine still exists, so the next
    // test does not inherit it.
    void SetUp() override { ArKit::Install(kit); }
    void TearDown() override { ArKit::Install(nullptr); }

    // A target with an identity but no pictures and no tracking data. That is enough here, since
    // the scripted kit is told by uid which target to track or lose.
    TargetPtr Made(const std::string& uid) {
        return std::make_shared<Target>(TargetInfo{uid, "", "name-" + uid, 1}, std::vector<std::shared_ptr<const Picture>>{}, nullptr);
    }
    // No backend is handed to the component, so what it reports comes from the installed kit and
    // is steered by kit->Track and kit->Lose.
    ImageTracker& Tracker() { return engine.ActiveScene().CreateRoot("Tracker").AddComponent<ImageTracker>(); }
};

TEST_F(ScriptedKitTest, TrackerReportsFoundTrackingAndLostOncePerChange) {
    ImageTracker& tracker = Tracker();
    auto journal = std::make_shared<Journal>();
    auto target = Made("a");
    // A list and not a flag, so that a completion called twice would fail the comparison below.
    std::vector<bool> completions;
    bool ranOnFrameThread = false;
    tracker.LoadTarget(target, journal, [&](const TargetPtr& t, bool ok) {
        completions.push_back(ok && t == target);
        ranOnFrameThread = engine.IsFrameThread();
    });
    EXPECT_TRUE(completions.empty()) << "the completion waits for the frame's queue";
    engine.RunFrame();
    ASSERT_EQ(completions, std::vector<bool>{true});
    EXPECT_TRUE(ranOnFrameThread);

    // A loaded target that the kit does not yet track must cause no events, however many frames
    // pass.
    engine.RunFrames(2);
    EXPECT_TRUE(journal->events.empty());
    Mat4 pose = PoseFrom({0.1f, 0.2f, 1.5f}, {10, 0, 0});
    kit->Track("a", pose);
    engine.RunFrames(3);
    // The first tracked frame gives both "found" and "tracking", and the two after it give
    // "tracking" alone, so three frames make four events.
    EXPECT_EQ(journal->events, (std::vector<std::string>{"found", "tracking", "tracking", "tracking"}));
    EXPECT_TRUE(journal->Tracked);
    EXPECT_EQ(journal->lastPose.Translation(), pose.Translation());
    kit->Lose("a");
    engine.RunFrames(2);
    EXPECT_EQ(journal->events.back(), "lost");
    // Two frames ran after the loss but only the first may report it: the four earlier events and
    // one "lost" make five.
    EXPECT_EQ(journal->events.size(), 5u);
    EXPECT_FALSE(journal->Tracked);
}

TEST_F(ScriptedKitTest, SeveralTargetsAndGoneControllers) {
    ImageTracker& tracker = Tracker();
    auto first = std::make_shared<Journal>();
    auto second = std::make_shared<Journal>();
    auto a = Made("a"), b = Made("b");
    tracker.LoadTarget(a, first, nullptr);
    tracker.LoadTarget(b, second, nullptr);
    tracker.LoadTarget(a, first, nullptr);  // loading twice keeps one entry
    EXPECT_EQ(tracker.LoadedCount(), 2u);
    kit->Track("a", PoseFrom({0, 0, 1}, {}));
    kit->Track("b", PoseFrom({0, 0, 2}, {}));
    engine.RunFrame();
    EXPECT_EQ(first->events, (std::vector<std::string>{"found", "tracking"}));
    EXPECT_EQ(second->events, (std::vector<std::string>{"found", "tracking"}));

    // The journal held the last strong reference here, so this also shows that the tracker does
    // not keep controllers alive. The entry is dropped when the next frame runs, not at the reset.
    second.reset();  // its target object went away without unloading
    engine.RunFrame();
    EXPECT_EQ(tracker.LoadedCount(), 1u);

    bool unloaded = false;
    // The controller is named by its plain address. Target "a" is still tracked by the kit at this
    // point, so only the unloading can stop its events.
    tracker.UnloadTarget(a, first.get(), [&](const TargetPtr&, bool ok) { unloaded = ok; });
    engine.RunFrame();
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(tracker.LoadedCount(), 0u);
    // The three are "found" and "tracking" from the first frame and "tracking" from the second.
    // The frame that unloads adds nothing, not even a "lost".
    EXPECT_EQ(first->events.size(), 3u) << "no events after unloading";
}

TEST_F(ScriptedKitTest, LoadWithoutTargetOrControllerFailsThroughTheCompletion) {
    ImageTracker& tracker = Tracker();
    LogCapture log;
    std::vector<bool> results;
    // The two calls each lack one of the required arguments. The caller must still hear of it
    // through its completion, with false, and the log gets one line for each call.
    tracker.LoadTarget(nullptr, std::make_shared<Journal>(), [&](const TargetPtr&, bool ok) { results.push_back(ok); });
    tracker.LoadTarget(Made("x"), nullptr, [&](const TargetPtr&, bool ok) { results.push_back(ok); });
    engine.RunFrame();
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ScriptedKitTest, RecognizerReportsOnlyWhileStartedAndNeverAfterClose) {
    std::vector<std::string> seen;
    // Results travel through the scheduler bound to this engine, so the callback runs during
    // RunFrame and not inside Recognize. That is why a frame has to pass before seen can change.
    auto recognizer = kit->CreateCloudRecognizer(
        {"http://127.0.0.1:1", "key", "secret"}, CallbackScheduler(engine),
        [&](RecognitionStatus status, const std::optional<std::vector<TargetPtr>>& targets) {
            ASSERT_EQ(status, RecognitionStatus::Success);
            ASSERT_TRUE(targets);
            for (const auto& t : *targets) seen.push_back(t->Uid());
        });
    ASSERT_EQ(kit->RecognizerSettings().size(), 1u);
    EXPECT_EQ(kit->RecognizerSettings()[0].key, "key");
    auto target = Made("u1");
    // A result offered before Start is discarded, not saved up: the list checked after starting
    // holds "u1" once, from the second offer only.
    kit->Recognize({target});
    engine.RunFrame();
    EXPECT_TRUE(seen.empty()) << "not started";

    EXPECT_TRUE(recognizer->Start());
    kit->Recognize({target, Made("u2")});
    EXPECT_TRUE(seen.empty()) << "the callback waits for the frame thread's queue";
    engine.RunFrame();
    EXPECT_EQ(seen, (std::vector<std::string>{"u1", "u2"}));

    recognizer->Stop();
    kit->Recognize({target});
    engine.RunFrame();
    EXPECT_EQ(seen.size(), 2u);

    // Stop is not final, so starting again succeeds. Close is final: the later Start returns false
    // and logs one line.
    EXPECT_TRUE(recognizer->Start());
    kit->Recognize({target});
    recognizer->Close();  // a result already queued does not arrive after close
    engine.RunFrame();
    EXPECT_EQ(seen.size(), 2u);
    LogCapture log;
    EXPECT_FALSE(recognizer->Start());
    EXPECT_EQ(log.lines.size(), 1u);
    recognizer->Release();
    // Frames may still reach the input after Close and Release. Nothing is compared here; the test
    // only needs the call to return normally.
    recognizer->Input()->OnFrame({});
}

TEST_F(ScriptedKitTest, PipelineDropsUnsoundFramesWithOneLinePerRun) {
    struct Counter : FrameSink {
        int frames = 0;
        void OnFrame(const CameraFrame&) override { ++frames; }
    };
    auto counter = std::make_shared<Counter>();
    kit->Frames()->Attach(counter);
    LogCapture log;
    // Six bytes are exactly a 3 x 2 grey picture, so frames of that size are sound unless another
    // field is spoiled.
    std::vector<std::uint8_t> grey(6, 7);
    CameraFrame unknown = CameraFrame::FromGrey(grey, 3, 2, 0, 1);
    unknown.format = static_cast<PixelFormat>(9);
    // Each frame is unsound for a different reason: no size at all, 4 x 2 = 8 bytes claimed with 6
    // present, and a format value outside the enumeration.
    const CameraFrame bad[] = {
        CameraFrame::FromGrey({}, 0, 0, 0, 1),
        CameraFrame::FromGrey(grey, 4, 2, 0, 2),  // fewer bytes than its size
        unknown,
    };
    for (const auto& f : bad) kit->Frames()->OnFrame(f);
    // Three bad frames in a row make one run, and its single line describes the first of them,
    // even though the reasons differ.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("0 x 0"), std::string::npos) << log.lines[0];
    // A sound frame ends the run, so the bad frame after it is logged again with its own reason.
    // In total one frame reaches the sink and 3 + 1 = 4 are dropped.
    kit->Frames()->OnFrame(CameraFrame::FromGrey(grey, 3, 2, 0, 4));
    kit->Frames()->OnFrame(bad[2]);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("unknown pixel format 9"), std::string::npos) << log.lines[1];
    EXPECT_EQ(counter->frames, 1);
    EXPECT_EQ(kit->Frames()->FramesDropped(), 4u);
    counter.reset();
    kit->Frames()->OnFrame(CameraFrame::FromGrey(grey, 3, 2, 0, 5));  // a sink that went away is skipped
}

TEST_F(ScriptedKitTest, RendererWritesTheLatestFrameIntoItsTextureBottomRowFirst) {
    Element& camera = engine.ActiveScene().CreateRoot("ARCamera");
    auto& renderer = camera.AddComponent<CameraPictureRenderer>();
    engine.RunFrame();
    // Until a first frame has come there is no texture, so users of the renderer have to cope with
    // a null one.
    EXPECT_FALSE(renderer.GetRenderTexture());
    // Grey frames come top row first: the top row (10, 20) becomes the texture's last row.
    const std::uint8_t grey[] = {10, 20, 30, 40};
    kit->Frames()->OnFrame(CameraFrame::FromGrey(grey, 2, 2, 0.5, 1));
    engine.RunFrame();
    auto texture = renderer.GetRenderTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 2);
    // Each grey value is written as red, green and blue with an alpha of 255, so four grey bytes
    // become sixteen. The values 30 and 40 come first because they are the lower row.
    std::vector<std::uint8_t> expected = {30, 30, 30, 255, 40, 40, 40, 255, 10, 10, 10, 255, 20, 20, 20, 255};
    EXPECT_EQ(texture->pixels, expected);
    auto revision = texture->revision;
    engine.RunFrame();
    EXPECT_EQ(texture->revision, revision) << "no new frame, no new upload";

    // A frame of another size must change the texture's width from 2 to 1. A single RGBA pixel
    // passes through unaltered, and one row has no order to turn round.
    Picture picture(1, 1, {1, 2, 3, 255});
    kit->Frames()->OnFrame(CameraFrame::FromPicture(picture, 0.6, 2));
    engine.RunFrame();
    ASSERT_EQ(renderer.GetRenderTexture()->width, 1);
    EXPECT_EQ(renderer.GetRenderTexture()->pixels, (std::vector<std::uint8_t>{1, 2, 3, 255}));

    camera.SetActive(false);
    // Three pixels wide, so that taking this frame by mistake would show as a width of 3 instead
    // of 1.
    kit->Frames()->OnFrame(CameraFrame::FromPicture(Picture(3, 3), 0.7, 3));
    engine.RunFrame();
    EXPECT_EQ(renderer.GetRenderTexture()->width, 1) << "a disabled renderer takes no frames";
}

TEST_F(ScriptedKitTest, PoseIsWrittenIntoTheTransform) {
    Element& e = engine.ActiveScene().CreateRoot("Marker");
    ApplyPose(e, Mat4::TRS({1, 2, 3}, Quat::Euler(0, 90, 0), {2, 2, 2}));
    EXPECT_NEAR(e.localPosition.z, 3, 1e-5);
    EXPECT_NEAR(e.localScale.x, 2, 1e-4);
    // Rotations are compared by the angle between them, not by components, because a quaternion
    // and its negative stand for the same turn.
    EXPECT_NEAR(Angle(e.localRotation, Quat::Euler(0, 90, 0)), 0, 0.1);
}

TEST_F(ScriptedKitTest, ScriptCommandsDriveTheKit) {
    std::ostringstream out;
    AutomationDriver driver(engine, out);
    AddScriptedKitCommands(driver, *kit);
    ImageTracker& tracker = Tracker();
    std::vector<TargetPtr> reported;
    auto recognizer = kit->CreateCloudRecognizer({}, CallbackScheduler(engine),
                                                 [&](RecognitionStatus, const std::optional<std::vector<TargetPtr>>& t) {
                                                     if (t) reported.insert(reported.end(), t->begin(), t->end());
                                                 });
    // Needed before ar-recognize, since the kit reports nothing to a recognizer that has not been
    // started.
    recognizer->Start();
    // The arguments are uid, name, metadata and scale, as the checks on the reported target show.
    // The command only queues the result; "frames 1" delivers it.
    ASSERT_TRUE(driver.RunLine("ar-recognize uid-7 poster bWV0YQ== 0.25")) << driver.Error();
    ASSERT_TRUE(driver.RunLine("frames 1")) << driver.Error();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0]->Name(), "poster");
    EXPECT_EQ(reported[0]->Meta(), "bWV0YQ==");
    EXPECT_EQ(reported[0]->Scale(), 0.25f);

    auto journal = std::make_shared<Journal>();
    // The target the recognizer reported is loaded as it is, so its uid, uid-7, is what links the
    // following track and lose commands to this journal.
    tracker.LoadTarget(reported[0], journal, nullptr);
    ASSERT_TRUE(driver.RunLine("ar-track uid-7 0 0 2 0 45 0")) << driver.Error();
    ASSERT_TRUE(driver.RunLine("frames 1")) << driver.Error();
    EXPECT_EQ(journal->events, (std::vector<std::string>{"found", "tracking"}));
    EXPECT_NEAR(journal->lastPose.Translation().z, 2, 1e-6);
    ASSERT_TRUE(driver.RunLine("ar-lose uid-7")) << driver.Error();
    ASSERT_TRUE(driver.RunLine("frames 1")) << driver.Error();
    EXPECT_EQ(journal->events.back(), "lost");

    // In order: no uid, a negative scale, too few coordinates, a coordinate that is no number, and
    // no uid. A refused line must also leave a text in Error.
    const char* bad[] = {"ar-recognize", "ar-recognize u n m -1", "ar-track u 1 2", "ar-track u 1 2 x", "ar-lose"};
    for (const char* line : bad) {
        EXPECT_FALSE(driver.RunLine(line)) << line;
        EXPECT_FALSE(driver.Error().empty());
    }
}

}  // namespace
}  // namespace kelvo
