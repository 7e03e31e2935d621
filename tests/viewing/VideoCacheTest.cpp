// The video cache over loopback: the cache file's name, the cache check against the server's
// size, and the download that streams to a temporary file, retries with pauses and stops with
// its owner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"
#include "tests/viewing/VideoServer.h"
#include "viewing/VideoCache.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::VideoServer;
using Mode = VideoServer::Mode;
using namespace std::string_literals;

constexpr double wallLimit = 20;
constexpr double frameTime = 0.05;

class VideoCacheTest : public ::testing::Test {
protected:
    VideoCacheTest() : engine(EngineOptions{.frameTime = frameTime}) {
        folder = fs::temp_directory_path() / ("kelvo-video-cache-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        Files::SetDataFolder(folder);
        Log::SetConsoleOutput(false);
    }
    ~VideoCacheTest() override {
        Log::SetConsoleOutput(true);
        std::error_code error;
        fs::remove_all(folder, error);
    }

    double Now() { return engine.GetClock().RealTime(); }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        return names;
    }
    std::optional<std::string> Read(const std::string& name) const { return Files::ReadText(folder / name); }
    // Starts DownloadVideo of the server's video on the holder, recording its progress calls.
    void StartDownload() {
        holder->StartRoutine(DownloadVideo(server.Url("v.mp4"), folder / "v.mp4", &element,
                                           [this](float share) { progress.push_back(share); }));
    }
    // Runs frames until the server has seen `count` requests of `method`.
    bool RunUntilSeen(const std::string& method, int count) {
        return engine.RunUntilWithin([&] { return server.Count(method) >= count; }, wallLimit);
    }

    Engine engine;
    fs::path folder;
    VideoServer server{test::VideoBytes(300'000)};
    Element& element = engine.ActiveScene().CreateRoot("Marker");
    Component* holder = &element.AddComponent<Component>();
    std::vector<float> progress;
};

TEST_F(VideoCacheTest, TheCacheFileIsTheUrlsLastSegmentInsideTheDataFolder) {
    const struct {
        std::string url;
        std::optional<std::string> name;
    } cases[] = {
        {"http://media.test/uploads/clip.mp4", "clip.mp4"},
        {"clip.mp4", "clip.mp4"},
        {"http://media.test/uploads/clip.mp4?v=2", "clip.mp4?v=2"},
        {"http://media.test/uploads/", std::nullopt},
        {"http://media.test/uploads/.", std::nullopt},
        {"http://media.test/uploads/..", std::nullopt},
        {"http://media.test/uploads/..\\..\\etc", std::nullopt},
        {"http://media.test/uploads/a\\b.mp4", std::nullopt},
        {"http://media.test/uploads/..\0.mp4"s, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto file = VideoCacheFile(LastSegment(c.url));
        if (!c.name) {
            EXPECT_FALSE(file) << *file;
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, Files::DataFolder() / *c.name);
        EXPECT_EQ(file->parent_path(), Files::DataFolder());
    }
}

TEST_F(VideoCacheTest, TheCheckPassesOnlyForAFileAsLongAsTheServerSays) {
    const std::string& video = server.Body();
    const struct {
        const char* what;
        std::optional<std::string> file;
        Mode mode;
        bool refused;  // the server's port refuses connections
        bool passes;
        int heads;
    } cases[] = {
        {"no file: no question asked", std::nullopt, Mode::Normal, false, false, 0},
        {"complete copy", video, Mode::Normal, false, true, 1},
        {"one byte short", video.substr(1), Mode::Normal, false, false, 1},
        {"one byte long", video + "x", Mode::Normal, false, false, 1},
        {"server without Content-Length", video, Mode::NoLength, false, false, 1},
        {"server refusing connections", video, Mode::Normal, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int headsBefore = server.Count("HEAD");
        server.SetMode(c.mode);
        Files::Delete(folder / "v.mp4");
        if (c.file) {
            ASSERT_TRUE(Files::WriteAtomic(folder / "v.mp4", *c.file));
        }
        const std::string url = c.refused ? "http://127.0.0.1:1/video/v.mp4" : server.Url("v.mp4");
        auto check = std::make_shared<CacheCheck>(url, "v.mp4");
        ASSERT_TRUE(engine.RunUntilWithin([&] { return check->IsDone(); }, wallLimit));
        EXPECT_EQ(check->Passed(), c.passes);
        EXPECT_EQ(server.Count("HEAD") - headsBefore, c.heads);
        EXPECT_EQ(check->File(), folder / "v.mp4");
    }
}

// A server that takes the HEAD request and never answers: frames keep running, and once the limit
// has passed on the engine clock the check ends as a miss.
TEST_F(VideoCacheTest, AStalledSizeQueryEndsAsAMissAfterItsLimitWithoutHoldingFrames) {
    ASSERT_TRUE(Files::WriteAtomic(folder / "v.mp4", server.Body()));
    server.SetMode(Mode::HoldHeads);
    const double start = Now();
    auto check = std::make_shared<CacheCheck>(server.Url("v.mp4"), "v.mp4", 3.0);
    ASSERT_TRUE(RunUntilSeen("HEAD", 1));
    const auto wallBefore = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return check->IsDone(); }, wallLimit));
    EXPECT_GE(Now() - start + 1e-9, 3.0);
    EXPECT_LT(Now() - start, 3.0 + 2 * frameTime);
    EXPECT_FALSE(check->Passed());
    // Sixty frames of fixed-step time took well under the wall time a blocking call would.
    EXPECT_LT(std::chrono::steady_clock::now() - wallBefore, std::chrono::seconds(3));
    EXPECT_EQ(Http().InFlight(), 0u);
}

// Half of the body is on disk in a temporary file while the rest is held back; the cache file
// appears whole, and only then.
TEST_F(VideoCacheTest, TheDownloadStreamsToATemporaryFileRenamedWhenComplete) {
    server.SetMode(Mode::HoldGets);
    StartDownload();
    const auto halfOnDisk = [&] {
        const auto names = FolderEntries();
        if (names.size() != 1 || names[0] == "v.mp4") return false;
        return fs::file_size(folder / names[0]) == server.Body().size() / 2;
    };
    ASSERT_TRUE(engine.RunUntilWithin(halfOnDisk, wallLimit));
    EXPECT_FALSE(Files::Exists(folder / "v.mp4"));

    server.Release();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return holder->RunningRoutineCount() == 0; }, wallLimit));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"v.mp4"});
    EXPECT_EQ(Read("v.mp4"), server.Body());
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0f);

    server.SetMode(Mode::Normal);
    auto check = std::make_shared<CacheCheck>(server.Url("v.mp4"), "v.mp4");
    ASSERT_TRUE(engine.RunUntilWithin([&] { return check->IsDone(); }, wallLimit));
    EXPECT_TRUE(check->Passed());
}

TEST(RetryPause, StartsAtOneSecondAndDoublesUpToAMinute) {
    const std::pair<int, double> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16},
                                            {6, 32}, {7, 60}, {8, 60}, {40, 60}, {1000, 60}};
    for (const auto& [failures, seconds] : cases) EXPECT_EQ(RetryPauseSeconds(failures), seconds) << failures;
}

// Each attempt starts the pause after the failure before it, on the engine's clock; after the
// server mends itself the next attempt brings the file.
TEST_F(VideoCacheTest, AFailingServerIsAskedAgainAfterGrowingPauses) {
    std::vector<double> failedAt;
    const int listener = Log::Subscribe([&](const std::string& message, const std::string&, LogLevel) {
        if (message.starts_with("Video download of ")) failedAt.push_back(Now());
    });
    server.SetMode(Mode::FailGets);
    // The clock stands still while a request is in flight (it is polled to its end between
    // frames), so an attempt's start is the time of the frame that sent it.
    std::vector<double> startedAt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(wallLimit));
    const auto noteAttempt = [&] {
        if (Http().InFlight() == 0) return;
        startedAt.push_back(Now());
        while (Http().InFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Http().Poll();
        }
    };
    StartDownload();
    noteAttempt();
    while (startedAt.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        engine.RunFrame();
        noteAttempt();
    }
    ASSERT_EQ(startedAt.size(), 5u);
    ASSERT_GE(failedAt.size(), 4u);
    EXPECT_EQ(server.Count("GET"), 5);
    for (size_t i = 1; i < startedAt.size(); ++i) {
        SCOPED_TRACE(i);
        const double pause = startedAt[i] - failedAt[i - 1];
        EXPECT_GE(pause + 1e-9, RetryPauseSeconds(static_cast<int>(i)));
        EXPECT_LE(pause, RetryPauseSeconds(static_cast<int>(i)) + 2 * frameTime);
    }
    EXPECT_FALSE(Files::Exists(folder / "v.mp4"));

    server.SetMode(Mode::Normal);
    ASSERT_TRUE(engine.RunUntilWithin([&] { return holder->RunningRoutineCount() == 0; }, wallLimit));
    EXPECT_EQ(Read("v.mp4"), server.Body());
    EXPECT_EQ(server.Count("GET"), 6);
    Log::Unsubscribe(listener);
}

// Cut-off bodies never count as a cache file, whether the attempt fails or the download stops
// halfway: its owner component ends, or the element it is for (the marker's player) is destroyed.
TEST_F(VideoCacheTest, ACutOrStoppedDownloadLeavesNoFileBehind) {
    const struct {
        const char* what;
        Mode mode;
        bool ownedByMarker;  // else a routine of the engine's, for the marker
    } cases[] = {
        {"connection closed halfway, marker destroyed", Mode::CutGets, true},
        {"marker destroyed halfway", Mode::HoldGets, true},
        {"connection closed halfway, element destroyed", Mode::CutGets, false},
        {"element destroyed halfway", Mode::HoldGets, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Element& marker = engine.ActiveScene().CreateRoot("Marker");
        Component& owner = marker.AddComponent<Component>();
        server.SetMode(c.mode);
        const int getsBefore = server.Count("GET");
        auto download = DownloadVideo(server.Url("v.mp4"), folder / "v.mp4", &marker, {});
        if (c.ownedByMarker) {
            owner.StartRoutine(std::move(download));
        } else {
            engine.StartRoutine(std::move(download));
        }
        ASSERT_TRUE(RunUntilSeen("GET", getsBefore + (c.mode == Mode::CutGets ? 2 : 1)));
        if (c.mode == Mode::HoldGets) {
            ASSERT_TRUE(engine.RunUntilWithin([&] { return !FolderEntries().empty(); }, wallLimit));
        }
        marker.Destroy();
        engine.RunFrames(2);
        EXPECT_EQ(Http().InFlight(), 0u);
        EXPECT_EQ(engine.RoutineCount(), 0u);
        server.Release();
        const int getsAtStop = server.Count("GET");
        engine.Advance(120);
        EXPECT_EQ(server.Count("GET"), getsAtStop);
        EXPECT_TRUE(FolderEntries().empty());
    }
}

}  // namespace
}  // namespace kelvo
