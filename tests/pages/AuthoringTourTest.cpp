// The main job's tour of the new-marker page, run line by line against the reference service with
// a generated clip as the picked video, so the tour keeps working as the page changes.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/TestClip.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

class AuthoringTourTest : public PagesFixture {};

TEST_F(AuthoringTourTest, RunsFromSignInToTheNewMarkerInTheList) {
    const auto tour = std::filesystem::path(KELVO_SOURCE_DIR) / "apps/kelvo/scripts/authoring-tour.kelvo";
    std::ifstream in(tour);
    ASSERT_TRUE(in) << tour;
    const auto clip = DataFolder().parent_path() / "tour-clip.mp4";
    ASSERT_FALSE(WriteTestClip(clip, {.width = 320, .height = 240, .seconds = 1, .sampleRate = 0}));
    const long long balance = Balance(demoLogin);
    StartClient(0);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const auto at = line.find("DEMO_CLIP"); at != std::string::npos) line.replace(at, 9, clip.string());
        ASSERT_TRUE(Line(line)) << "authoring-tour.kelvo:" << number << ": " << line;
    }
    EXPECT_LT(Balance(demoLogin), balance);  // saved and paid
}

}  // namespace
}  // namespace kelvo::test
