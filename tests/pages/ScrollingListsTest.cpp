// The cabinet's lists against the service when they outgrow the page: the markers list scrolls,
// and its rows out of view take no taps.
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollRect.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

constexpr const char* list = "Canvas/Pages/MyMarkers/List";

class ScrollingListsTest : public PagesFixture {
protected:
    std::vector<Element*> Rows() {
        std::vector<Element*> rows;
        if (Element* p = Find(list))
            for (const auto& child : p->Children())
                if (!child->IsDestroyPending()) rows.push_back(child.get());
        return rows;
    }
    static bool Inside(const ScreenRectangle& inner, const ScreenRectangle& outer) {
        return inner.y >= outer.y && inner.y + inner.height <= outer.y + outer.height;
    }
    bool TapCentre(const Element& e) {
        const ScreenRectangle r = e.ScreenRect();
        return Line("tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2));
    }
};

TEST_F(ScrollingListsTest, TheLastOfFourteenMarkersIsReachedByDraggingTheList) {
    WriteSignedIn(demoLogin);
    CopyFirstMarker(demoLogin, 12);  // with the demo account's two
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
    const auto* view = Find(list)->GetComponent<ScrollRect>();
    ASSERT_TRUE(view);
    const std::string x = std::to_string(static_cast<int>(viewport.x + viewport.width / 2));
    const std::string low = std::to_string(static_cast<int>(viewport.y + 100));
    const std::string high = std::to_string(static_cast<int>(viewport.y + viewport.height - 100));
    for (int i = 0; i < 10 && view->Position() < view->MaxPosition(); ++i)
        ASSERT_TRUE(Line("swipe " + x + " " + low + " " + x + " " + high));
    EXPECT_FLOAT_EQ(view->Position(), view->MaxPosition());
    EXPECT_TRUE(Inside(last->ScreenRect(), viewport));
    EXPECT_FALSE(Inside(Rows().front()->ScreenRect(), viewport));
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
    EXPECT_TRUE(Inside(Rows().front()->ScreenRect(), viewport));
    ASSERT_TRUE(Line(std::string("call ") + list + " ScrollRect.ScrollBy 100000"));
    EXPECT_TRUE(Inside(last->ScreenRect(), viewport));
    // 14 rows of 420 with 13 gaps of 20, less the viewport's 1460.
    ASSERT_TRUE(Line(std::string("expect ") + list + " ScrollRect.position 4680.0"));

    // The outline still lists every row.
    ASSERT_TRUE(Line(std::string("show ") + list));
    EXPECT_NE(Printed().find(select->GetElement().name), std::string::npos);
}

}  // namespace
}  // namespace kelvo::test
