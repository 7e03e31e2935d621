// The target controller driven by the scripted kit's found, tracked and lost events: when the
// content, the hint and the pay button show, and where the content sits.
#include <gtest/gtest.h>

#include "account/Answers.h"
#include "apps/kelvo-service/Demo.h"
#include "authoring/PayTarget.h"
#include "platform/ar/Pose.h"
#include "shell/SceneInScene.h"
#include "tests/viewing/ViewingFixture.h"

namespace kelvo::test {
namespace {

// The entry has no target_term, unlike those in the payment tests, and it belongs to user 3. Its
// scales, 1 by 0.5625, give a 16:9 picture.
const std::string publicVideo = R"({"user_id":"3","url":"http://127.0.0.1:1/v/a.mp4","scaleX":1,"scaleY":0.5625})";
// The address ends in .zip and not .mp4, and the model test below expects the controller's obj to
// be "zip" for this entry.
const std::string modelEntry = R"({"user_id":"3","url":"http://127.0.0.1:1/v/cube.zip","scaleX":0.5,"scaleY":0.5})";

using ViewingController = ViewingFixture;

TEST_F(ViewingController, AMarkerNotInViewShowsForThreeFramesThenHides) {
    StartViewing();
    kit->Recognize({MakeTarget("m1", publicVideo)});
    ASSERT_TRUE(RunUntil([&] { return TargetObject("m1") != nullptr; }, 5));
    // One entry is taken after each frame, starting once the object exists. The object stays
    // visible for three frames without any tracking event and is off from the fourth.
    std::vector<bool> shown;
    for (int frame = 0; frame < 5; ++frame) {
        GetEngine().RunFrame();
        shown.push_back(TargetObject("m1")->ActiveSelf());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(ViewingController, FoundAndLostToggleContentAndHint) {
    StartViewing();
    Recognize("m1", publicVideo);
    // Four frames outlast the three in which a new marker shows without being tracked, so the
    // object is hidden and the hint is up before tracking starts.
    GetEngine().RunFrames(4);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
    EXPECT_TRUE(ActiveAt("Canvas/SlaveCanvas/Hint"));

    kit->Track("m1", PoseFrom({0.1f, 0.2f, 1.5f}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    EXPECT_TRUE(Controller("m1")->Tracked);
    // Tracked is true here while is_tracking stays false, so the two fields can't stand in for
    // each other.
    EXPECT_FALSE(Controller("m1")->is_tracking);
    EXPECT_FALSE(ActiveAt("Canvas/SlaveCanvas/Hint"));
    EXPECT_FALSE(ActiveAt("Canvas/SlaveCanvas/HintButton"));
    EXPECT_NEAR(TargetObject("m1")->localPosition.z, 1.5f, 1e-5f);

    // Losing the marker must undo every change that tracking made: content off, hint and hint
    // button back on.
    kit->Lose("m1");
    GetEngine().RunFrames(2);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
    EXPECT_TRUE(ActiveAt("Canvas/SlaveCanvas/Hint"));
    EXPECT_TRUE(ActiveAt("Canvas/SlaveCanvas/HintButton"));
}

// Where the content goes in every tracked frame: the pose, mirrored with xFlip, times the
// marker's scale.
struct PlacementCase {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within the table.
    const char* name;
    bool xFlip;
    float markerScale;
    // The expected localScale of the target object, not an input.
    Vec3 scale;
};
// WithParamInterface adds only the parameter, because ViewingFixture already brings the test base
// class.
class PlacementTable : public ViewingFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTable, TrackedContentIsScaledAndMirrored) {
    const auto& c = GetParam();
    StartViewing();
    kit->Recognize({MakeTarget("m1", publicVideo, c.markerScale)});
    // SetXFlip below is called on the controller, so the controller must exist first. The flip is
    // set before tracking begins, so every tracked frame is placed with it.
    ASSERT_TRUE(RunUntil([&] { return Controller("m1") != nullptr; }, 5));
    if (c.xFlip) Controller("m1")->SetXFlip();
    // The pose is turned by 30 degrees, and the expected scales are the same as they would be
    // without a turn.
    kit->Track("m1", PoseFrom({0, 0, 2}, {0, 30, 0}));
    GetEngine().RunFrames(3);
    const Vec3 s = TargetObject("m1")->localScale;
    EXPECT_NEAR(s.x, c.scale.x, 1e-4f);
    EXPECT_NEAR(s.y, c.scale.y, 1e-4f);
    EXPECT_NEAR(s.z, c.scale.z, 1e-4f);
}

// The flip negates x alone, and the marker's scale multiplies all three axes. LargerMirrored has
// scale 0.5 with the flip, which gives -0.5, 0.5, 0.5.
INSTANTIATE_TEST_SUITE_P(Markers, PlacementTable,
                         ::testing::Values(PlacementCase{"Plain", false, 1, {1, 1, 1}},
                                           PlacementCase{"Mirrored", true, 1, {-1, 1, 1}},
                                           PlacementCase{"LargerMarker", false, 2.5f, {2.5f, 2.5f, 2.5f}},
                                           PlacementCase{"LargerMirrored", true, 0.5f, {-0.5f, 0.5f, 0.5f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewingController, AnOwnUnpaidMarkerShowsThePayButtonWhileInView) {
    // The account's 42 matches the entry's user_id, which makes the marker the viewer's own, and
    // target_term "1" marks it unpaid. The account is written before the scene starts.
    WriteAccount("42", "500");
    StartViewing();
    Recognize("m1", R"({"user_id":"42","target_term":"1","url":"http://127.0.0.1:1/v/a.mp4","scaleX":1,"scaleY":0.5625})");
    auto* pay = Get<PayTarget>("Canvas/Pay");
    ASSERT_TRUE(pay);
    // Cleared first, so the "m1" found later can only have been set by tracking.
    pay->uid = "";
    EXPECT_FALSE(ActiveAt("Canvas/Pay/Button"));
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    EXPECT_TRUE(ActiveAt("Canvas/Pay/Button"));
    EXPECT_EQ(pay->uid, "m1");
    // Losing the marker must clear the uid as well as hide the button, or the pay control would
    // still name a marker that is out of view.
    kit->Lose("m1");
    GetEngine().RunFrames(2);
    EXPECT_FALSE(ActiveAt("Canvas/Pay/Button"));
    EXPECT_EQ(pay->uid, "");
}

// Paying for an own unpaid marker from the viewing screen, against the service: at 149 it is paid
// from the balance; at 148 the menu scene opens the balance page with the marker waiting.
class ViewingPayment : public ViewingFixture, public ::testing::WithParamInterface<long long> {};

TEST_P(ViewingPayment, FollowsTheBalance) {
    const long long balance = GetParam();
    // Balance and sign-in are set before StartViewing, so the scene starts with the account that
    // owns the marker.
    SetBalance(demoLogin, balance);
    WriteSignedIn(demoLogin);
    const std::string uid = UnpaidMarkerUid(demoLogin);
    ASSERT_FALSE(uid.empty()) << "the demo account has no unpaid marker";
    StartViewing();
    // The target takes the uid the service knows, because MarkerPaid later asks about that same
    // uid. The owner is the demo account's own ID, so the marker counts as the viewer's.
    Recognize(uid, R"({"user_id":")" + AccountId(demoLogin) +
                       R"(","target_term":"1","url":"http://127.0.0.1:1/v/a.mp4","scaleX":1,"scaleY":0.5625})");
    kit->Track(uid, PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    ASSERT_TRUE(ActiveAt("Canvas/Pay/Button"));
    Get<PayTarget>("Canvas/Pay")->Pay();
    // The price is 149: a balance of 149 ends at 0, and 148 is one short, so nothing is taken. The
    // literals 0 and 148 below hold only for these two parameters, and another balance in the
    // suite would need its own expected values.
    if (balance >= 149) {
        ASSERT_TRUE(RunUntil([&] { return MarkerPaid(uid); })) << LogText();
        EXPECT_EQ(Balance(demoLogin), 0);
    } else {
        // Payment that can't be made ends in a change of scene, so the test waits for build index
        // 2 before it reads the page name and uid left in SceneInScene.
        ASSERT_TRUE(RunUntil([&] { return GetEngine().ActiveScene().BuildIndex() == 2; })) << LogText();
        EXPECT_EQ(SceneInScene::pageName, "balans");
        EXPECT_EQ(SceneInScene::uid, uid);
        EXPECT_FALSE(MarkerPaid(uid));
        EXPECT_EQ(Balance(demoLogin), 148);
    }
}

INSTANTIATE_TEST_SUITE_P(Balances, ViewingPayment, ::testing::Values(149LL, 148LL));

TEST_F(ViewingController, LosingAPublicMarkerLeavesThePayControlAlone) {
    StartViewing();
    Recognize("m1", publicVideo);
    auto* pay = Get<PayTarget>("Canvas/Pay");
    ASSERT_TRUE(pay);
    // The control is set up as if another marker were using it. Tracking and losing a public
    // marker must change neither this uid nor the button.
    pay->uid = "other";
    Find("Canvas/Pay/Button")->SetActive(true);
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    kit->Lose("m1");
    GetEngine().RunFrames(2);
    EXPECT_EQ(pay->uid, "other");
    EXPECT_TRUE(ActiveAt("Canvas/Pay/Button"));
}

TEST_F(ViewingController, AModelMarkerIsOnlyShownAndHidden) {
    StartViewing();
    Recognize("m1", modelEntry);
    ASSERT_TRUE(Controller("m1"));
    EXPECT_EQ(Controller("m1")->obj, "zip");
    ASSERT_GE(TargetObject("m1")->ChildCount(), 1u);
    // The first child is the placeholder that stands in until the model arrives.
    EXPECT_EQ(TargetObject("m1")->Child(0)->name, "OneTime");
    GetEngine().RunFrames(4);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    EXPECT_TRUE(TargetObject("m1")->ActiveSelf());
    // A model marker has no video controls, so code that handles a controller must allow for an
    // empty vp.
    EXPECT_FALSE(Controller("m1")->vp);
    kit->Lose("m1");
    GetEngine().RunFrames(2);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
}

TEST_F(ViewingController, AModelMarkerShowsTheModelOfItsBundle) {
    WriteSignedIn(service::demoModelLogin);
    const std::string owner = AccountId(service::demoModelLogin);
    const std::string list = Post({{"api", "getReal"}, {"user_id", owner}});
    // The reader takes bytes, so the span views the string's own storage, and list has to outlive
    // the call.
    const auto markers = account::ReadMarkerList(std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
    // Exactly one marker is required, since the next line takes the first entry's video_prev as
    // the bundle's address.
    ASSERT_TRUE(markers && markers->arres.size() == 1u) << list;
    const std::string bundleUrl = markers->arres[0].video_prev;
    ASSERT_TRUE(bundleUrl.ends_with(".zip")) << bundleUrl;

    StartViewing();
    Recognize("m1", R"({"user_id":")" + owner + R"(","url":")" + bundleUrl +
                        R"(","scaleX":0.5,"scaleY":0.25,"positionX":0.1,"positionY":0.2})");
    Element* target = TargetObject("m1");
    ASSERT_TRUE(target);
    // Two children mean that the placeholder has been joined by the loaded model, which arrives
    // some frames after recognition.
    ASSERT_TRUE(RunUntil([&] { return target->ChildCount() == 2; })) << "the model did not arrive: " << LogText();
    EXPECT_FALSE(target->Child(0)->ActiveSelf()) << "the placeholder hides once the model is there";
    Element* model = target->Child(1);
    EXPECT_NEAR(model->localScale.x, 0.5f, 1e-5f);
    EXPECT_NEAR(model->localScale.y, 0.25f, 1e-5f);
    // Depth follows scaleX: z is 0.5 like x, not 0.25 like y.
    EXPECT_NEAR(model->localScale.z, 0.5f, 1e-5f);
    EXPECT_NEAR(model->localPosition.x, 0.1f, 1e-5f);
    EXPECT_NEAR(model->localPosition.y, 0.2f, 1e-5f);
    EXPECT_EQ(CountLog("Not Loading", LogLevel::Log), 0u);
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    EXPECT_TRUE(target->ActiveSelf());
    // ActiveInHierarchy also needs every ancestor to be active, so this fails if the target is
    // still hidden, even when the model itself is on.
    EXPECT_TRUE(model->ActiveInHierarchy());
}

}  // namespace
}  // namespace kelvo::test
