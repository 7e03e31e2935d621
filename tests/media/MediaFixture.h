#pragma once
// Generated clips shared by the media tests (made once per test program in a temporary folder),
// an engine, and helpers to read what a player shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/TestClip.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/GalleryPicker.h"

namespace kelvo::test {

struct GeneratedClip {
    const char* name;
    ClipOptions options;
};

// Landscape with a tone, portrait, a phone-style 90-degree one, and a silent 25 fps one.
inline const GeneratedClip generatedClips[] = {
    {"landscape.mp4", {.width = 320, .height = 240, .frameRate = 30, .seconds = 2}},
    {"portrait.mp4", {.width = 240, .height = 320, .frameRate = 30, .seconds = 1}},
    {"turned.mp4", {.width = 320, .height = 240, .frameRate = 30, .seconds = 1, .rotation = 90}},
    {"silent25.mp4", {.width = 176, .height = 144, .frameRate = 25, .seconds = 1.2, .sampleRate = 0}},
};

// The clips' folder; created on first use.
const std::filesystem::path& ClipFolder();
std::filesystem::path Clip(const char* name);

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    VideoPlayer& NewPlayer(const std::string& url);
    // Runs frames (at most `seconds` of wall time) until the player is prepared or failed.
    bool WaitPrepared(VideoPlayer& player, double seconds = 20);
    // Runs frames until the shown frame is the one at `time` (within half a frame).
    bool WaitShown(VideoPlayer& player, double time, double seconds = 20);
    // The frame number the texture shows, read from the test picture.
    static std::optional<std::int64_t> ShownIndex(const VideoPlayer& player);
    // Asks the gallery picker and runs frames (at most `seconds` of wall time) until it answers;
    // a failure of the test when no answer comes.
    std::optional<std::string> Picked(GalleryRequest::Kind kind, const std::string& title,
                                      const std::string& contentType, double seconds = 10);

    Engine engine;
    std::vector<std::string> errors;
    std::vector<std::string> reported;
    int listener = 0;
};

}  // namespace kelvo::test
