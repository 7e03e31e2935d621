// Scroll views of the immediate-mode draw list under the pointer and the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"

namespace kelvo {
namespace {

// A view of 400 x 200 at (50, 100) from the top left, holding `lines` labels of one line.
constexpr GuiRect viewArea{50, 100, 400, 200};

// Draws one scroll view per frame and keeps the position that view returns, so a test sets
// `scroll`, runs frames and reads back what the pointer or the wheel made of it.
class ScrollingPanel : public Component {
public:
    int lines = 30;
    Vec2 scroll{};

protected:
    void OnGUI() override {
        DrawList& draw = Engine::Current()->GetDrawList();
        draw.BeginArea(viewArea.x, viewArea.y, viewArea.width, viewArea.height);
        // The returned position goes back into the field, which is what lets a drag add up over
        // several frames; passing the same value each time would lose every step but the last.
        scroll = draw.BeginScrollView(scroll);
        for (int i = 0; i < lines; ++i) draw.Label("line " + std::to_string(i));
        draw.EndScrollView();
        draw.EndArea();
    }
};

struct DrawListTest : ::testing::Test {
    Engine engine{{.screenWidth = 600, .screenHeight = 800}};
    // Declared after `engine` because its initialiser uses the engine's active scene; members are
    // built in declaration order.
    ScrollingPanel& panel = engine.ActiveScene().CreateRoot("Panel").AddComponent<ScrollingPanel>();

    // Input takes bottom-left positions; the draw list's run from the top left.
    void Touch(float x, float topY, TouchPhase phase) {
        // 800 is the screen height, so a `topY` of 250 is queued as 550. Each call runs one frame,
        // so every phase of a touch is seen by its own OnGUI.
        engine.GetInput().QueueTouch({0, {x, 800 - topY}, phase});
        engine.RunFrame();
    }
    // A finger pressed at `fromY`, moved in two steps to `toY` and lifted there.
    void Drag(float x, float fromY, float toY) {
        Touch(x, fromY, TouchPhase::Began);
        Touch(x, (fromY + toY) / 2, TouchPhase::Moved);
        Touch(x, toY, TouchPhase::Moved);
        Touch(x, toY, TouchPhase::Ended);
    }
    // The position in the last frame's draw commands, which can differ from `panel.scroll`: a
    // stored 1e10 is shown as 400. With no scroll view drawn it gives -1, which no test expects.
    float Shown() {
        for (const DrawCommand& c : engine.GetDrawList().Commands())
            if (c.kind == DrawCommand::Kind::BeginScrollView) return c.scroll.y;
        return -1;
    }
};

TEST_F(DrawListTest, DragMovesTheContentWithTheFingerWithinItsExtent) {
    struct Case {
        const char* name;
        int lines;
        float start, fromY, toY, x;
        float expected;
    };
    // 30 lines of 20 in a view 200 high scroll from 0 to 400.
    const std::vector<Case> cases{
        {"up shows what is below", 30, 0, 250, 180, 100, 70},
        {"down shows what is above", 30, 300, 150, 250, 100, 200},
        {"down past the top stops there", 30, 100, 110, 290, 100, 0},
        {"up past the end stops there", 30, 300, 290, 110, 100, 400},
        {"from past the end moves from the end", 30, 1e10f, 150, 200, 100, 350},
        {"content shorter than the view stays", 5, 0, 290, 110, 100, 0},
        {"a press beside the view moves nothing", 30, 100, 290, 110, 460, 100},
        {"a press above the view moves nothing", 30, 100, 90, 50, 100, 100},
    };
    // The cases share one engine, so lines and position are set anew and a frame is run before
    // each press. From 30, dragging 250 to 180 adds 35 twice, giving 70 from 0; from 300, dragging
    // 290 to 110 would reach 480 and stops at 400. The press at x 460 misses because the view ends
    // at 450.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.lines = c.lines;
        panel.scroll = {0, c.start};
        engine.RunFrame();
        Drag(c.x, c.fromY, c.toY);
        EXPECT_FLOAT_EQ(panel.scroll.y, c.expected);
        EXPECT_FLOAT_EQ(Shown(), c.expected);
    }
}

TEST_F(DrawListTest, WithoutInputThePositionIsKeptAsGiven) {
    panel.scroll = {0, 1e10f};
    engine.RunFrames(2);
    EXPECT_FLOAT_EQ(panel.scroll.y, 1e10f) << "a view told to show its end keeps showing it as content grows";
    EXPECT_FLOAT_EQ(Shown(), 400);
    // Ten more lines make the content 800 high, so the end moves from 400 to 600 while the stored
    // 1e10 is left alone.
    panel.lines = 40;
    engine.RunFrame();
    EXPECT_FLOAT_EQ(Shown(), 600);
}

TEST_F(DrawListTest, TheWheelScrollsTheViewUnderThePointer) {
    struct Case {
        const char* name;
        float x, topY, notches, start;
        float expected;
    };
    const std::vector<Case> cases{
        {"a notch towards the user scrolls down", 100, 200, -1, 100, 100 + DrawList::wheelStep},
        {"a notch away from the user scrolls up", 100, 200, 1, 100, 100 - DrawList::wheelStep},
        {"notches past the top stop there", 100, 200, 5, 100, 0},
        {"notches past the end stop there", 100, 200, -20, 1e10f, 400},
        {"outside the view nothing moves", 100, 50, -1, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.scroll = {0, c.start};
        // The pointer gets a frame of its own before the wheel turns, so the notches meet a
        // pointer already in place.
        engine.GetInput().QueueMouse({c.x, 800 - c.topY}, false);
        engine.RunFrame();
        engine.GetInput().QueueScroll(c.notches);
        engine.RunFrame();
        EXPECT_FLOAT_EQ(panel.scroll.y, c.expected);
    }
}

TEST_F(DrawListTest, AHeldViewFollowsTheFingerFrameByFrame) {
    panel.scroll = {0, 200};
    engine.RunFrame();
    Touch(100, 200, TouchPhase::Began);
    Touch(100, 170, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(panel.scroll.y, 230);
    // Once held, the view keeps following the finger outside its rectangle.
    Touch(100, 40, TouchPhase::Moved);
    // The finger has gone from 170 to 40, adding 130 to 230, although 40 lies above the view's top
    // edge at 100.
    EXPECT_FLOAT_EQ(panel.scroll.y, 360);
    Touch(100, 40, TouchPhase::Ended);
    // The mouse lands 160 below where the finger was lifted; a view still held would follow it
    // back to 200.
    engine.GetInput().QueueMouse({100, 800 - 200}, false);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(panel.scroll.y, 360) << "a lifted finger no longer holds the view";
}

}  // namespace
}  // namespace kelvo
