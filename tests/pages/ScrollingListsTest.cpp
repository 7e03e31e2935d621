// The cabinet's lists against the service when they outgrow the page: the markers list and the
// operation and referral tables scroll to their last rows, and rows out of view take no taps.
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollRect.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

constexpr const char* list = "Canvas/Pages/MyMarkers/List";
constexpr const char* operations = "Canvas/Pages/Balance/History/Operations";
constexpr const char* payments = "Canvas/Pages/Referal/Payments";

class ScrollingListsTest : public PagesFixture {
protected:
    std::vector<Element*> Rows(const std::string& parent = list) {
        std::vector<Element*> rows;
        if (Element* p = Find(parent))
            for (const auto& child : p->Children())
                if (!child->IsDestroyPending()) rows.push_back(child.get());
        return rows;
    }
    // Drags the list upwards from near its bottom to near its top until it stops at its end.
    void DragToTheEnd(const std::string& path) {
        SwipeListToEnd(path, true);
        if (HasFatalFailure()) return;
        EXPECT_GT(Find(path)->GetComponent<ScrollRect>()->MaxPosition(), 0) << path;
    }
};

TEST_F(ScrollingListsTest, TheLastOfFourteenMarkersIsReachedByDraggingTheList) {
    WriteSignedIn(demoLogin);
    CopyFirstRecord("markers", demoLogin, 12);  // with the demo account's two
    SceneInScene::pageName = "myreal";
    StartClient(2);
    ASSERT_TRUE(RunUntil([&] { return Rows().size() == 14; }));
    GetEngine().RunFrame();  // the layout places the last rows
    const ScreenRectangle viewport = Find(list)->ScreenRect();
    Element* last = Rows().back();
    auto* select = last->GetComponentInChildren<Toggle>();
    ASSERT_TRUE(select);
    EXPECT_LT(last->ScreenRect().y + last->ScreenRect().height, viewport.y);  // below the page's end

    // A tap where the last row lies, out of view, reaches nothing of it.
    ASSERT_TRUE(TapCentre(select->GetElement()));
    EXPECT_FALSE(select->IsOn());

    // Upward drags within the list bring it up, until the list stops at its last row.
    DragToTheEnd(list);
    EXPECT_TRUE(WithinHeight(last->ScreenRect(), viewport));
    EXPECT_FALSE(WithinHeight(Rows().front()->ScreenRect(), viewport));
    EXPECT_FALSE(select->IsOn());  // the drags pressed nothing on their way

    ASSERT_TRUE(TapCentre(select->GetElement()));
    EXPECT_TRUE(select->IsOn());
    // A script's tap on the first row, now scrolled away, says why it cannot reach it.
    const std::string firstSelect = Rows().front()->GetComponentInChildren<Toggle>()->GetElement().Path();
    EXPECT_FALSE(Driver().RunLine("tap " + firstSelect));
    EXPECT_NE(Driver().Error().find("scrolled out of view of Canvas/Pages/MyMarkers/List"), std::string::npos)
        << Driver().Error();

    // Scripts scroll by setting the position or by a distance.
    ASSERT_TRUE(Line(std::string("set ") + list + " ScrollRect.position 0"));
    EXPECT_TRUE(WithinHeight(Rows().front()->ScreenRect(), viewport));
    const auto* view = Find(list)->GetComponent<ScrollRect>();
    ASSERT_TRUE(Line(std::string("call ") + list + " ScrollRect.ScrollBy 100000"));
    EXPECT_TRUE(WithinHeight(last->ScreenRect(), viewport));
    // 14 rows of 420 with 13 gaps of 20, less the viewport's 1460.
    ASSERT_TRUE(Line(std::string("expect ") + list + " ScrollRect.position 4680.0"));

    // The outline still lists every row.
    ASSERT_TRUE(Line(std::string("show ") + list));
    EXPECT_NE(Printed().find(select->GetElement().name), std::string::npos);
    EXPECT_FLOAT_EQ(view->Position(), view->MaxPosition());
}

TEST_F(ScrollingListsTest, LongOperationAndReferralTablesScrollToTheirLastRows) {
    struct Case {
        const char* table;  // of the service's
        const char* page;
        const char* opens;  // the script line that shows the table, if the page does not
        const char* path;
        std::size_t rows;   // with the demo account's own
    };
    const Case cases[] = {
        {"operations", "balans", "tap Canvas/Pages/Balance/HistoryButton", operations, 33},
        {"referral_payments", "referal", "", payments, 31},
    };
    WriteSignedIn(demoLogin);
    for (const Case& c : cases) CopyFirstRecord(c.table, demoLogin, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!ClientRunning()) {
            SceneInScene::pageName = c.page;
            StartClient(2);
        } else {
            ASSERT_TRUE(Line(std::string("call Canvas KelvoAkkaunt.MenuScene ") + c.page));
            SettleScene();
        }
        if (*c.opens) {
            ASSERT_TRUE(Line(c.opens));
        }
        ASSERT_TRUE(RunUntil([&] { return Rows(c.path).size() == c.rows; }));
        GetEngine().RunFrame();
        const ScreenRectangle viewport = Find(c.path)->ScreenRect();
        EXPECT_FALSE(WithinHeight(Rows(c.path).back()->ScreenRect(), viewport));
        DragToTheEnd(c.path);
        EXPECT_TRUE(WithinHeight(Rows(c.path).back()->ScreenRect(), viewport));
        EXPECT_FALSE(WithinHeight(Rows(c.path).front()->ScreenRect(), viewport));
    }
}

}  // namespace
}  // namespace kelvo::test
