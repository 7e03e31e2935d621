/*
 * Writes three generated clips to a temporary folder before the first test and deletes the folder
 * after the last. Registering the environment during static initialisation is what makes
 * googletest run it, so ClipPath gives a usable path only from within tests: before SetUp the
 * folder is still empty.
 */
#include "tests/viewing/TestClips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/media/TestClip.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

struct Clips : ::testing::Environment {
    static inline fs::path folder;
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("kelvo-viewing-clips-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::pair<const char*, ClipOptions> clips[] = {
            {"wide.mp4", {.width = 320, .height = 180, .frameRate = 10, .seconds = 3, .sampleRate = 0}},
            {"tall.mp4", {.width = 180, .height = 320, .frameRate = 10, .seconds = 3, .sampleRate = 0}},
            {"long.mp4", {.width = 64, .height = 64, .frameRate = 5, .seconds = 125.4, .sampleRate = 0}},
        };
        for (const auto& [name, options] : clips)
            if (const auto failure = WriteTestClip(folder / name, options)) FAIL() << name << ": " << *failure;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};
// Googletest takes ownership of the environment and deletes it.
const auto* const clips = ::testing::AddGlobalTestEnvironment(new Clips);

}  // namespace

std::string ClipPath(const char* name) { return (Clips::folder / name).string(); }

}  // namespace kelvo::test
