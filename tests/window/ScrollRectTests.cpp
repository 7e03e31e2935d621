// Scroll views: the position's bounds as rows come and go, drags and taps on their rows, the
// wheel, and the mask that keeps the pointer from rows scrolled out of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayout.h"

namespace kelvo {
namespace {

constexpr float rowHeight = 100;
constexpr float viewTop = 1700;  // the viewport runs from y 900 to 1700 on the 1080 x 1920 screen
constexpr float viewHeight = 800;

struct ScrollRectTest : ::testing::Test {
    Engine engine;
    Element* canvas = nullptr;
    Element* list = nullptr;
    ScrollRect* view = nullptr;
    std::vector<int> clicks;

    void SetUp() override {
        InstallInterface(engine);
        canvas = &engine.ActiveScene().CreateRoot("Canvas");
        list = &canvas->CreateChild("List");
        list->rect.anchorMin = {0, 1};
        list->rect.anchorMax = {1, 1};
        list->rect.pivot = {0.5f, 1};
        list->rect.anchoredPosition = {0, viewTop - 1920};
        list->rect.sizeDelta = {0, viewHeight};
        list->AddComponent<VerticalLayout>();
        view = &list->AddComponent<ScrollRect>();
        list->AddComponent<RectMask>();
    }

    // Rows of the full width, each a button that counts its clicks.
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            const int index = static_cast<int>(clicks.size());
            Element& row = list->CreateChild("Row" + std::to_string(index));
            row.rect.anchorMin.x = 0;
            row.rect.anchorMax.x = 1;
            row.rect.sizeDelta = {0, rowHeight};
            row.AddComponent<Image>();
            row.AddComponent<Button>().onClick.AddListener([this, index] { ++clicks[static_cast<std::size_t>(index)]; });
            clicks.push_back(0);
        }
        engine.RunFrame();
    }

    float RowTop(int index) const {
        const ScreenRectangle r = list->Find("Row" + std::to_string(index))->ScreenRect();
        return r.y + r.height;
    }

    void Touch(Vec2 at, TouchPhase phase) {
        engine.GetInput().QueueTouch({0, at, phase});
        engine.RunFrame();
    }
    void Drag(const std::vector<Vec2>& points) {
        Touch(points.front(), TouchPhase::Began);
        for (std::size_t i = 1; i + 1 < points.size(); ++i) Touch(points[i], TouchPhase::Moved);
        Touch(points.back(), TouchPhase::Ended);
    }
};

TEST_F(ScrollRectTest, ThePositionStaysBetweenTheTopAndTheLastRowAtTheBottom) {
    struct Case {
        const char* what;
        int rows;
        float asked, expected;
    };
    const Case cases[] = {
        {"shorter than the viewport", 5, 300, 0},   {"as tall as the viewport", 8, 100, 0},
        {"taller, within reach", 12, 250, 250},     {"taller, past the last row", 12, 1000, 400},
        {"taller, above the first row", 12, -50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& row : list->Children()) row->Destroy();
        clicks.clear();
        engine.RunFrame();
        AddRows(c.rows);
        view->SetPosition(c.asked);
        EXPECT_FLOAT_EQ(view->Position(), c.expected);
        EXPECT_FLOAT_EQ(RowTop(0), viewTop + c.expected);
        EXPECT_FLOAT_EQ(RowTop(c.rows - 1), viewTop + c.expected - rowHeight * static_cast<float>(c.rows - 1));
    }
}

TEST_F(ScrollRectTest, RowsAddedOrRemovedWhileScrolledKeepThePositionInBounds) {
    AddRows(12);
    view->SetPosition(400);
    AddRows(3);  // the position stays where the user left it
    EXPECT_FLOAT_EQ(view->Position(), 400);
    EXPECT_FLOAT_EQ(view->MaxPosition(), 700);
    EXPECT_FLOAT_EQ(RowTop(4), viewTop);
    for (int i = 5; i < 15; ++i) list->Find("Row" + std::to_string(i))->Destroy();
    engine.RunFrame();
    engine.RunFrame();
    EXPECT_FLOAT_EQ(view->Position(), 0);  // five rows fit
    EXPECT_FLOAT_EQ(RowTop(0), viewTop);
}

TEST_F(ScrollRectTest, ADragPastTheSlopScrollsAndPressesNothingWhileATapPressesTheRow) {
    AddRows(12);
    const float x = 540, onRow2 = viewTop - 250;
    Drag({{x, onRow2}, {x, onRow2 + 8}, {x, onRow2}});  // a finger's tremor is still a tap
    EXPECT_EQ(clicks[2], 1);
    EXPECT_FLOAT_EQ(view->Position(), 0);

    Drag({{x, onRow2}, {x, onRow2 + 100}, {x, onRow2 + 300}});
    EXPECT_FLOAT_EQ(view->Position(), 300);
    EXPECT_EQ(clicks[2], 1);
    EXPECT_EQ(clicks[5], 0);  // under the finger at the release

    // Past either end the view stops at it.
    Drag({{x, 1000}, {x, 1300}, {x, 1690}});
    EXPECT_FLOAT_EQ(view->Position(), 400);
    Drag({{x, 1690}, {x, 1200}, {x, 910}});
    EXPECT_FLOAT_EQ(view->Position(), 0);
    EXPECT_EQ(std::count(clicks.begin(), clicks.end(), 0), 11);

    // A tap after scrolling presses the row now under it.
    view->SetPosition(300);
    Drag({{x, onRow2}, {x, onRow2}});
    EXPECT_EQ(clicks[5], 1);
}

TEST_F(ScrollRectTest, ADragFromAGapBetweenRowsScrollsButNotUnderAPopUp) {
    list->GetComponent<VerticalLayout>()->spacing = 50;
    AddRows(12);
    const float x = 540, gap = viewTop - 125;  // between rows 0 and 1
    Drag({{x, gap}, {x, gap + 100}, {x, gap + 200}});
    EXPECT_FLOAT_EQ(view->Position(), 200);

    Element& popup = canvas->CreateChild("PopUp");  // drawn after the list, over it
    popup.rect.anchorMin = popup.rect.anchorMax = {0.5f, 0.5f};
    popup.rect.anchoredPosition = {0, 1300 - 960};
    popup.rect.sizeDelta = {600, 200};
    popup.AddComponent<Image>();
    engine.RunFrame();
    Drag({{x, 1300}, {x, 1400}, {x, 1500}});
    EXPECT_FLOAT_EQ(view->Position(), 200);
    EXPECT_EQ(std::count(clicks.begin(), clicks.end(), 0), 12);
}

TEST_F(ScrollRectTest, TheWheelOverTheListScrollsItAndTheWheelElsewhereDoesNot) {
    AddRows(12);
    Input& input = engine.GetInput();
    input.QueueMouse({540, 500}, false);  // below the viewport
    input.QueueScroll(-1);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(view->Position(), 0);
    input.QueueMouse({540, 1200}, false);
    input.QueueScroll(-2);  // two notches towards the user: on down the list
    engine.RunFrame();
    EXPECT_FLOAT_EQ(view->Position(), 2 * view->scrollSensitivity);
    input.QueueScroll(5);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(view->Position(), 0);
}

TEST_F(ScrollRectTest, RowsOutsideTheViewportCannotBePressed) {
    AddRows(12);
    const float x = 540;
    // Row 9 lies below the viewport (700..800), and once scrolled row 2 above it (1800..1900).
    Drag({{x, 750}, {x, 750}});
    EXPECT_EQ(clicks[9], 0);
    view->SetPosition(400);
    Drag({{x, 1850}, {x, 1850}});
    EXPECT_EQ(clicks[2], 0);
    Drag({{x, 1150}, {x, 1150}});
    EXPECT_EQ(clicks[9], 1);
}

TEST_F(ScrollRectTest, AMaskInsideTheViewportLetsThePointerReachOnlyWhereBothShow) {
    AddRows(12);
    // Row 7 lies at 900..1000; its inner mask reaches 200 above and below it, to 700..1200, and
    // holds a button far taller still.
    Element& inner = list->Find("Row7")->CreateChild("Inner");
    inner.rect.anchorMin = {0, 0};
    inner.rect.anchorMax = {1, 1};
    inner.rect.sizeDelta = {0, 400};
    inner.AddComponent<RectMask>();
    Element& tall = inner.CreateChild("Tall");
    tall.rect.anchorMin = {0, 0};
    tall.rect.anchorMax = {1, 1};
    tall.rect.sizeDelta = {0, 2000};
    tall.AddComponent<Image>();
    int tallClicks = 0;
    tall.AddComponent<Button>().onClick.AddListener([&] { ++tallClicks; });
    engine.RunFrame();
    const float x = 540;
    Drag({{x, 1100}, {x, 1100}});  // inside both
    EXPECT_EQ(tallClicks, 1);
    Drag({{x, 800}, {x, 800}});  // inside the inner mask, below the viewport
    Drag({{x, 1350}, {x, 1350}});  // inside the viewport, above the inner mask: row 3's
    EXPECT_EQ(tallClicks, 1);
    EXPECT_EQ(clicks[3], 1);
}

TEST_F(ScrollRectTest, GroupsThatFitTheirRowsStackAndScrollAsOneList) {
    // Two groups of rows, each a list as tall as the rows it holds.
    int pressed = 0;
    const auto group = [&](const std::string& name, int rows) {
        Element& g = list->CreateChild(name);
        g.rect.anchorMin.x = 0;
        g.rect.anchorMax.x = 1;
        auto& layout = g.AddComponent<VerticalLayout>();
        layout.fitHeight = true;
        layout.spacing = 10;
        for (int i = 0; i < rows; ++i) {
            Element& row = g.CreateChild(name + "Row" + std::to_string(i));
            row.rect.anchorMin.x = 0;
            row.rect.anchorMax.x = 1;
            row.rect.sizeDelta = {0, rowHeight};
            row.AddComponent<Image>();
            row.AddComponent<Button>().onClick.AddListener([&pressed] { ++pressed; });
        }
        return &g;
    };
    Element* first = group("A", 3);
    Element* second = group("B", 6);
    engine.RunFrame();
    const auto top = [](const Element* e) { return e->ScreenRect().y + e->ScreenRect().height; };
    EXPECT_FLOAT_EQ(first->rect.sizeDelta.y, 3 * rowHeight + 2 * 10);
    EXPECT_FLOAT_EQ(top(second), viewTop - 320);
    // 320 + 650 of rows in an 800 viewport.
    EXPECT_FLOAT_EQ(view->MaxPosition(), 170);

    // A row more in the first group moves the second down at once, and the end with it.
    Element& added = first->CreateChild("ARow3");
    added.rect.anchorMin.x = 0;
    added.rect.anchorMax.x = 1;
    added.rect.sizeDelta = {0, rowHeight};
    EXPECT_FLOAT_EQ(view->MaxPosition(), 280);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(top(second), viewTop - 430);

    // The last row of the last group is below the viewport until the list is dragged up.
    Element* last = second->Find("BRow5");
    const float x = 540, lastMiddle = viewTop - 1080 + rowHeight / 2;
    Drag({{x, lastMiddle}, {x, lastMiddle}});
    EXPECT_EQ(pressed, 0);
    Drag({{x, 1000}, {x, 1200}, {x, 1400}});
    EXPECT_FLOAT_EQ(view->Position(), 280);
    EXPECT_FLOAT_EQ(last->ScreenRect().y, viewTop - viewHeight);
    Drag({{x, lastMiddle + 280}, {x, lastMiddle + 280}});
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace kelvo
