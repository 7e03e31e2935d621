// The camera feeding the AR frame pipeline, with a video file from opencv-doc standing in for
// the camera: every picture it offers reaches the pipeline's sinks as one frame, numbered and
// timed as the camera offered it, until the feed ends; a camera that fails under a feed goes
// away and the feed ends cleanly after it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/ar/CameraFeed.h"
#include "platform/ar/FramePipeline.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/CameraCapture.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {

const char* const videoFile = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

struct Seen {
    int width = 0, height = 0;
    PixelFormat format = PixelFormat::Grey8;
    const std::uint8_t* bytes = nullptr;
    double timestamp = 0;
    std::uint64_t sequence = 0;
};

struct RecordingSink : FrameSink {
    std::vector<Seen> frames;
    void OnFrame(const CameraFrame& f) override {
        frames.push_back({f.width, f.height, f.format, f.bytes.data(), f.timestamp, f.sequence});
    }
};

// Polls the camera as the frame thread does, until `done` or 20 s of real time.
template <class Done>
bool PollUntil(CameraSource& camera, double& now, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now += 0.005;
        camera.Poll(now);
    }
    return true;
}

TEST(CameraFeed, CameraPicturesReachThePipelineAsNumberedFramesUntilTheFeedEnds) {
    const auto source = std::make_shared<CameraSource>(videoFile);
    CameraSource& camera = *source;
    auto pipeline = std::make_shared<FramePipeline>();
    auto sink = std::make_shared<RecordingSink>();
    pipeline->Attach(sink);
    double now = 0;
    std::vector<const std::uint8_t*> offered;
    camera.Subscribe([&](const CameraPicture& p) { offered.push_back(p.picture->Bytes().data()); });
    {
        CameraFeed feed(source, pipeline);
        ASSERT_TRUE(PollUntil(camera, now, [&] { return sink->frames.size() >= 5; })) << camera.Failure().value_or("");
        ASSERT_EQ(camera.Latest()->sequence, sink->frames.back().sequence);
    }
    const std::size_t fed = sink->frames.size();
    for (std::size_t i = 0; i < fed; ++i) {
        const Seen& f = sink->frames[i];
        EXPECT_EQ(f.width, 720);
        EXPECT_EQ(f.height, 528);
        EXPECT_EQ(f.format, PixelFormat::Rgba8);
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(f.bytes, offered[i]) << "the camera's own picture, not a copy";
        if (i > 0) {
            EXPECT_GT(f.timestamp, sink->frames[i - 1].timestamp);
        }
    }
    EXPECT_EQ(pipeline->FramesPassed(), fed);
    const std::uint64_t last = camera.Latest()->sequence;
    ASSERT_TRUE(PollUntil(camera, now, [&] { return camera.Latest()->sequence > last + 2; }));
    EXPECT_EQ(sink->frames.size(), fed) << "no frames once the feed has ended";
}

// Capture lets go of a camera that fails; a feed subscribed to it must neither keep it nor touch
// it when it ends.
TEST(CameraFeed, ACameraThatFailsUnderAFeedGoesAwayAndTheFeedEndsCleanly) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelvo-feed-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto unreadable = folder / "unreadable.mp4";
    ASSERT_TRUE(Files::WriteAtomic(unreadable, std::string(4096, 'x')));
    Log::SetConsoleOutput(false);
    std::vector<std::string> errors;
    const int listener = Log::Subscribe([&](const std::string& message, const std::string&, LogLevel level) {
        if (level == LogLevel::Error) errors.push_back(message);
    });
    for (const std::string& source : {std::string("/dev/video99"), (folder / "absent.mp4").string(), unreadable.string()}) {
        Engine engine;
        errors.clear();
        CameraCapture::SetSource(source);
        auto sink = std::make_shared<RecordingSink>();
        std::weak_ptr<CameraSource> watched;
        {
            std::optional<CameraFeed> feed;
            {
                const auto camera = CameraCapture::Open();
                watched = camera;
                feed.emplace(camera, sink);
            }
            EXPECT_TRUE(feed->Connected()) << source;
            ASSERT_TRUE(engine.RunUntilWithin([&] { return !errors.empty(); }, 20)) << source;
            EXPECT_TRUE(watched.expired()) << source << ": the feed keeps a failed camera";
            EXPECT_FALSE(feed->Connected()) << source;
        }
        ASSERT_EQ(errors.size(), 1u) << source;
        EXPECT_NE(errors[0].find("Camera: no camera at " + source), std::string::npos) << errors[0];
        EXPECT_TRUE(sink->frames.empty()) << source;
    }
    CameraCapture::SetSource("");
    Log::Unsubscribe(listener);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvo
