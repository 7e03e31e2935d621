// The recognition component with the scripted kit: what a recognised marker's meta entries make
// in the side menu, who sees which entry, and the pay data and caption that follow.
#include <gtest/gtest.h>

#include <utility>

#include "authoring/PayTarget.h"
#include "platform/ar/Pose.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "shell/RightMenuSlider.h"
#include "tests/viewing/ViewingFixture.h"
#include "viewing/CloudRecognizeBehaviourNew.h"
#include "viewing/DataTargetInput.h"

namespace kelvo::test {
namespace {

// One meta entry as JSON.
std::string Entry(const std::string& userId, const std::string& file, const std::string& term = "",
                  const std::string& scales = R"("scaleX":1,"scaleY":0.5625)") {
    // An empty user id or term leaves the member out altogether instead of writing an empty
    // string, so Entry("", "a.mp4") has no "user_id" at all. The arguments are not escaped.
    std::string e = "{";
    if (!userId.empty()) e += R"("user_id":")" + userId + "\",";
    if (!term.empty()) e += R"("target_term":")" + term + "\",";
    return e + R"("url":"http://media.test/v/)" + file + "\"," + scales + "}";
}
// Wraps the entries in the list form, {"t":[...]}, with a comma before each entry but the first.
std::string Entries(const std::vector<std::string>& entries) {
    std::string t;
    for (const auto& e : entries) t += (t.empty() ? "" : ",") + e;
    return R"({"t":[)" + t + "]}";
}

using ViewingRecognition = ViewingFixture;

// Authors 7, 3, 5, 3 come out as groups 3, 5, 7, and the entries of one author keep their order
// from the list. The primary entry is thus b.mp4, the first of author 3, though a.mp4 leads the
// list.
TEST_F(ViewingRecognition, AuthorsAreOrderedAndShareGroups) {
    StartViewing();
    Recognize("m1", Entries({Entry("7", "a.mp4"), Entry("3", "b.mp4"), Entry("5", "c.mp4"), Entry("3", "d.mp4")}));
    EXPECT_EQ(PanelOutline("m1"), "user_3: b.mp4 d.mp4 | user_5: c.mp4 | user_7: a.mp4");
    // Every button of the marker is named after the primary entry's base name.
    for (const auto& group : UsersPanel("m1")->Children()) {
        for (const auto& child : group->Children()) {
            // The author's name label is a child of the group too, but it is not a button and
            // keeps its own name.
            if (child->name == "UserText") continue;
            EXPECT_EQ(child->name, "b") << group->name;
        }
    }
    auto* slider = Get<RightMenuSlider>("Canvas/RightMenu");
    ASSERT_TRUE(slider);
    // The slider holds one target per entry, not per author: four entries in three groups.
    EXPECT_EQ(slider->goTargets.size(), 4u);
    EXPECT_EQ(UsersPanel("m1")->rect.anchoredPosition.y, -164);
}

// A repeated recognition could double the marker in three places, so each is counted: the scene's
// roots, the side menu and the slider's list.
TEST_F(ViewingRecognition, TheSameMarkerTwiceIsHandledOnce) {
    StartViewing();
    const std::string meta = Entries({Entry("3", "a.mp4")});
    Recognize("m1", meta);
    Recognize("m1", meta);
    int targets = 0;
    for (const auto& root : GetEngine().ActiveScene().Roots()) targets += root->name == "m1";
    EXPECT_EQ(targets, 1);
    EXPECT_EQ(Find("Canvas/RightMenu/Targets")->ChildCount(), 1u);
    EXPECT_EQ(Get<RightMenuSlider>("Canvas/RightMenu")->goTargets.size(), 1u);
}

// An object without the "t" list is read as its own single entry.
TEST_F(ViewingRecognition, ABareEntryIsAOneEntryList) {
    StartViewing();
    Recognize("m1", Entry("3", "solo.mp4"));
    EXPECT_EQ(PanelOutline("m1"), "user_3: solo.mp4");
}

// The second call must leave the error count at 1: a marker whose meta failed to parse is still
// remembered as handled, so it does not log again each time it is recognised.
TEST_F(ViewingRecognition, UnreadableMetaMakesNothingButIsNotRetried) {
    StartViewing();
    Recognize("m1", "not json at all");
    EXPECT_EQ(UsersPanel("m1"), nullptr);
    EXPECT_EQ(TargetObject("m1"), nullptr);
    EXPECT_EQ(CountLogStartingWith("The content of marker m1 cannot be read", LogLevel::Error), 1u);
    Recognize("m1", "not json at all");
    EXPECT_EQ(CountLogStartingWith("The content of marker m1 cannot be read", LogLevel::Error), 1u);
}

TEST_F(ViewingRecognition, AuthorNamesComeFromTheService) {
    StartViewing();
    const std::string demoId = AccountId(demoLogin);
    Recognize("m1", Entries({Entry(demoId, "a.mp4"), Entry("", "b.mp4")}));
    // The label reads "Автор" until the name has arrived, so the test waits for it to change and
    // only then compares it with the login.
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/RightMenu/Targets/m1/user_" + demoId + "/UserText/Text") != "Автор"; }));
    EXPECT_EQ(TextAt("Canvas/RightMenu/Targets/m1/user_" + demoId + "/UserText/Text"), demoLogin);
}

// Entries without a user id fall into the group user_0. The text is checked straight after
// recognition, with no wait for the service.
TEST_F(ViewingRecognition, AnEntryWithoutAuthorShowsNoName) {
    StartViewing();
    Recognize("m1", Entries({Entry("", "a.mp4")}));
    EXPECT_EQ(TextAt("Canvas/RightMenu/Targets/m1/user_0/UserText/Text"), "no name");
}

// Who sees which entry, and what the pay control is left with.
struct VisibilityCase {
    const char* name;
    bool signedIn;  // as account 42 with balance 500
    std::vector<std::string> entries;
    std::string outline;  // the users panel
    // The first three are expected on the pay control, the last on the marker's controller.
    // Cleared pay data is two empty strings and a balance of "0", not an empty balance.
    std::string payUid, payUser, payBalance, controllerUid;
};

class VisibilityTable : public ViewingFixture, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(VisibilityTable, ShownEntriesAndPayData) {
    const auto& c = GetParam();
    // The account has to be written before viewing starts, so that it is there when the entries
    // are judged.
    if (c.signedIn) WriteAccount("42", "500");
    StartViewing();
    Recognize("m1", Entries(c.entries));
    EXPECT_EQ(PanelOutline("m1"), c.outline);
    auto* pay = Get<PayTarget>("Canvas/Pay");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->uid, c.payUid);
    EXPECT_EQ(pay->user_id, c.payUser);
    EXPECT_EQ(pay->balans, c.payBalance);
    // Expected in every case, including the one where no entry is shown: the marker still gets its
    // controller.
    ASSERT_TRUE(Controller("m1"));
    EXPECT_EQ(Controller("m1")->uid, c.controllerUid);
}

// An entry without a term is shown to everyone and clears the pay data. Term "1" is shown only to
// its own author's account and fills the data; "2" is skipped even for its author; "A" and "10"
// are shown and leave the data alone. Entries act in order and the last one decides: public then
// unpaid ends with m1, 42 and 500, while unpaid then public ends cleared.
INSTANTIATE_TEST_SUITE_P(
    Terms, VisibilityTable,
    ::testing::Values(
        VisibilityCase{"PublicClearsPayData", true, {Entry("42", "a.mp4")}, "user_42: a.mp4", "", "", "0", ""},
        VisibilityCase{"OwnUnpaidFillsPayData", true, {Entry("42", "a.mp4", "1")}, "user_42: a.mp4", "m1", "42", "500", "m1"},
        VisibilityCase{"UnpaidOfAnotherAccountSkippedForTheNext", true,
                       {Entry("7", "a.mp4", "1"), Entry("8", "b.mp4")}, "user_8: b.mp4", "", "", "0", ""},
        VisibilityCase{"AllUnpaidWithoutAccount", false, {Entry("42", "a.mp4", "1"), Entry("7", "b.mp4", "1")}, "", "", "", "0", ""},
        VisibilityCase{"TermTwoNeverShown", true, {Entry("42", "a.mp4", "2"), Entry("42", "b.mp4")}, "user_42: b.mp4", "", "", "0", ""},
        VisibilityCase{"TermsAAndTenLeavePayData", true, {Entry("3", "a.mp4", "A"), Entry("3", "b.mp4", "10")},
                       "user_3: a.mp4 b.mp4", "", "", "0", ""},
        VisibilityCase{"FurtherUnpaidEntryOfThePrimaryAuthor", true, {Entry("42", "a.mp4"), Entry("42", "b.mp4", "1")},
                       "user_42: a.mp4 b.mp4", "m1", "42", "500", "m1"},
        VisibilityCase{"LastPublicEntryClearsAgain", true, {Entry("42", "a.mp4", "1"), Entry("42", "b.mp4")},
                       "user_42: a.mp4 b.mp4", "", "", "0", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The pay button's caption once an own unpaid marker has loaded.
struct CaptionCase {
    const char* balance;
    const char* caption;
};
class CaptionTable : public ViewingFixture, public ::testing::WithParamInterface<CaptionCase> {};

// The balance is stored as text, which allows a value that is no number. The entry is the
// account's own and unpaid, as other entries would not fill the pay data.
TEST_P(CaptionTable, PayCaptionFollowsTheBalance) {
    WriteAccount("42", GetParam().balance);
    StartViewing();
    Recognize("m1", Entries({Entry("42", "a.mp4", "1")}));
    EXPECT_EQ(TextAt("Canvas/Pay/Button/Label"), GetParam().caption);
}

// The price is 123 and the limit is inclusive: 122 is too little, 123 is enough to pay from the
// balance. A balance that cannot be read is treated like one that is too small.
INSTANTIATE_TEST_SUITE_P(Balances, CaptionTable,
                         ::testing::Values(CaptionCase{"122", "Оплатить 123 руб"},
                                           CaptionCase{"123", "Оплатить 123 руб с баланса"},
                                           CaptionCase{"not a number", "Оплатить 123 руб"}));

// The caption is read before recognition and compared with itself afterwards, so the test does not
// depend on the text the scene starts with.
TEST_F(ViewingRecognition, NoCaptionWithoutAccount) {
    StartViewing();
    const std::string before = TextAt("Canvas/Pay/Button/Label");
    Recognize("m1", Entries({Entry("42", "a.mp4", "1")}));
    EXPECT_EQ(TextAt("Canvas/Pay/Button/Label"), before);
}

// Markers whose buttons run past the bottom of the side menu: the menu's list scrolls them up to
// the last one, which then plays its entry, and back to the first, which still plays its own.
struct LongMenuCase {
    const char* name;
    int markers;
    int authorsEach, entriesEach;  // a marker's entries go to its authors in turn
};

class LongSideMenu : public ViewingFixture, public ::testing::WithParamInterface<LongMenuCase> {
protected:
    static constexpr const char* targets = "Canvas/RightMenu/Targets";

    // Each entry places the player at its own x, so a press shows which entry it played.
    static std::string MarkerEntries(int marker, const LongMenuCase& c) {
        std::vector<std::string> entries;
        for (int i = 0; i < c.entriesEach; ++i) {
            const int number = marker * 100 + i;
            entries.push_back(Entry(std::to_string(10 + i % c.authorsEach), "e" + std::to_string(number) + ".mp4", "",
                                    R"("scaleX":1,"scaleY":0.5625,"positionX":)" + std::to_string(number)));
        }
        return Entries(entries);
    }
    // The content buttons in the menu's order.
    std::vector<Element*> Buttons() {
        std::vector<Element*> buttons;
        for (const auto& panel : Find(targets)->Children())
            for (const auto& group : panel->Children())
                for (const auto& child : group->Children())
                    if (child->GetComponent<DataTargetInput>()) buttons.push_back(child.get());
        return buttons;
    }
    bool Inside(const Element& e) { return WithinHeight(e.ScreenRect(), Find(targets)->ScreenRect()); }
    // Swipes within the menu (upwards: on towards the last row) until the list stops at that end.
    void SwipeToEnd(bool upwards) { SwipeListToEnd(targets, upwards, 300); }
    // Taps the button's middle on the screen; true when its entry went to the player (which is
    // moved away and emptied first, so the primary's own button shows it too).
    bool PlaysItsEntry(Element& button) {
        const auto* input = button.GetComponent<DataTargetInput>();
        Element* player = input->quad.Get();
        Element* picture = player ? player->Find("Canvas/Video") : nullptr;
        auto* video = picture ? picture->GetComponent<VideoPlayer>() : nullptr;
        if (!video) return false;
        player->localPosition.x = -1;
        video->url.clear();
        if (!TapCentre(button)) return false;
        return player->localPosition.x == input->positionX &&
               GetEngine().RunUntilWithin([&] { return video->url == input->url; }, 20);
    }
};

TEST_P(LongSideMenu, TheLastButtonIsReachedBySwipingAndTheFirstStillPlays) {
    const auto& c = GetParam();
    StartViewing();
    // The markers stay in view: a marker's panel shows while it is tracked.
    for (int m = 1; m <= c.markers; ++m) {
        Recognize("m" + std::to_string(m), MarkerEntries(m, c));
        kit->Track("m" + std::to_string(m), PoseFrom({0.3f * static_cast<float>(m), 0, 1.5f}, {0, 0, 0}));
    }
    ASSERT_TRUE(Line("call Canvas/RightMenu RightMenuSlider.Open"));
    GetEngine().RunFrame();
    const std::vector<Element*> buttons = Buttons();
    ASSERT_EQ(buttons.size(), static_cast<std::size_t>(c.markers * c.entriesEach));
    Element& first = *buttons.front();
    Element& last = *buttons.back();
    const auto* lastInput = last.GetComponent<DataTargetInput>();
    Element* lastPlayer = lastInput->quad.Get();
    ASSERT_TRUE(lastPlayer);
    EXPECT_TRUE(Inside(first));
    EXPECT_LT(last.ScreenRect().y + last.ScreenRect().height, Find(targets)->ScreenRect().y) << "below the menu's end";
    EXPECT_FALSE(Driver().RunLine("tap " + last.Path()));
    EXPECT_NE(Driver().Error().find(std::string("scrolled out of view of ") + targets), std::string::npos)
        << Driver().Error();

    SwipeToEnd(true);
    EXPECT_TRUE(Inside(last));
    EXPECT_FALSE(Inside(first));
    EXPECT_NE(lastPlayer->localPosition.x, lastInput->positionX) << "a swipe pressed the button under it";
    EXPECT_TRUE(Get<RightMenuSlider>("Canvas/RightMenu")->anim->GetBool("isHidden")) << "the menu stays open";
    EXPECT_TRUE(PlaysItsEntry(last));

    SwipeToEnd(false);
    EXPECT_TRUE(Inside(first));
    EXPECT_TRUE(PlaysItsEntry(first));
}

INSTANTIATE_TEST_SUITE_P(Menus, LongSideMenu,
                         ::testing::Values(LongMenuCase{"TwelveAuthorsOnOneMarker", 1, 12, 12},
                                           LongMenuCase{"FourMarkersInView", 4, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::test
