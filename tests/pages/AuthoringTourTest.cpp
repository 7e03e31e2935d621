// The main job's tour of the new-marker page, run line by line against the reference service with
// a generated clip as the picked video, so the tour keeps working as the page changes.
#include <filesystem>

#include "platform/media/TestClip.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

class AuthoringTourTest : public PagesFixture {};

TEST_F(AuthoringTourTest, RunsFromSignInToTheNewMarkerInTheList) {
    const auto clip = DataFolder().parent_path() / "tour-clip.mp4";
    ASSERT_FALSE(WriteTestClip(clip, {.width = 320, .height = 240, .seconds = 1, .sampleRate = 0}));
    const long long balance = Balance(demoLogin);
    StartClient(0);
    ASSERT_TRUE(RunScript("authoring-tour.kelvo", {{"DEMO_CLIP", clip.string()}}));
    EXPECT_LT(Balance(demoLogin), balance);  // saved and paid
}

}  // namespace
}  // namespace kelvo::test
