/*
 * Makes the shared clips on first use and gives each media test an engine that the helpers drive.
 * Log errors and player failures are collected in two lists for the tests to check. The waiting
 * helpers run frames until a condition holds or the time is up.
 */
#include "tests/media/MediaFixture.h"

#include <cmath>
#include <memory>
#include <random>

namespace kelvo::test {

const std::filesystem::path& ClipFolder() {
    // The static's initialiser runs once; later calls return the same path.
    static const std::filesystem::path folder = [] {
        std::random_device seed;
        auto path = std::filesystem::temp_directory_path() / ("kelvo-media-test-" + std::to_string(seed()));
        std::filesystem::create_directories(path);
        for (const auto& clip : generatedClips) {
            const auto failure = WriteTestClip(path / clip.name, clip.options);
            // A non-fatal failure, so the remaining clips are still written; it counts against the
            // test that asked first.
            if (failure) ADD_FAILURE() << clip.name << ": " << *failure;
        }
        return path;
    }();
    return folder;
}

std::filesystem::path Clip(const char* name) { return ClipFolder() / name; }

namespace {
// Removes the clips when the test program ends.
struct ClipCleanup : ::testing::Environment {
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(ClipFolder(), ignored);
    }
};
// Registered before main runs; GoogleTest owns the object and deletes it.
const auto* const cleanup = ::testing::AddGlobalTestEnvironment(new ClipCleanup);
}  // namespace

void MediaTest::SetUp() {
    // Comes before the subscription, so errors logged while clips are made stay out of this test's
    // list.
    ClipFolder();
    Log::SetConsoleOutput(false);
    listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel level) {
        if (level == LogLevel::Error) errors.push_back(message);
    });
}

// The listener captures this, so it must go before the fixture does.
void MediaTest::TearDown() { Log::Unsubscribe(listener); }

VideoPlayer& MediaTest::NewPlayer(const std::string& url) {
    auto& player = engine.ActiveScene().CreateRoot("video").AddComponent<VideoPlayer>();
    player.url = url;
    player.errorReceived = [this](const std::string& reason) { reported.push_back(reason); };
    return player;
}

bool MediaTest::WaitPrepared(VideoPlayer& player, double seconds) {
    // Only a failure reported after this point ends the wait early.
    const size_t before = reported.size();
    return engine.RunUntilWithin([&] { return player.IsPrepared() || reported.size() > before; }, seconds) &&
           player.IsPrepared();
}

bool MediaTest::WaitShown(VideoPlayer& player, double time, double seconds) {
    // At 30 fps this is about 0.017 s. The lower bound of 1 avoids dividing by zero when the rate
    // is 0.
    const double half = 0.5 / std::max(1.0, player.FrameRate());
    return engine.RunUntilWithin([&] { return std::abs(player.ShownFrameTime() - time) < half; }, seconds);
}

std::optional<std::int64_t> MediaTest::ShownIndex(const VideoPlayer& player) {
    if (!player.targetTexture) return std::nullopt;
    const auto& t = *player.targetTexture;
    return ReadTestClipIndex(t.pixels, t.width, t.height);
}

std::optional<std::string> MediaTest::Picked(GalleryRequest::Kind kind, const std::string& title,
                                           const std::string& contentType, double seconds) {
    // Shared, because an answer may still arrive after the time-out has returned. The outer
    // optional means answered, an empty inner one means no path.
    auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
    auto store = [answer](std::optional<std::string> path) { *answer = std::move(path); };
    if (kind == GalleryRequest::Kind::Video) GalleryPicker::PickVideo(title, contentType, store);
    else GalleryPicker::PickImage(title, contentType, store);
    if (!engine.RunUntilWithin([&] { return answer->has_value(); }, seconds)) {
        ADD_FAILURE() << "the picker did not answer \"" << title << "\" within " << seconds << " s";
        return std::nullopt;
    }
    return **answer;
}

}  // namespace kelvo::test
