// Transforms and interface rectangles.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"

namespace kelvo {
namespace {

// Checks each component on its own with an absolute tolerance of 1e-4; a failure is recorded but
// does not stop the test.
void ExpectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST(Math, EulerRoundTripsThroughQuaternions) {
    for (Vec3 e : {Vec3{0, 0, 0}, Vec3{30, 45, 60}, Vec3{10, 200, 350}, Vec3{80, 10, 20}, Vec3{0, 90, 0}}) {
        // Compares rotations, not angle triples, since one rotation has several Euler forms and
        // EulerAngles may give back another one.
        Quat q = Quat::Euler(e);
        Quat back = Quat::Euler(q.EulerAngles());
        EXPECT_LT(Angle(q, back), 1e-2f) << e.x << " " << e.y << " " << e.z;
    }
    // Z first, then X, then Y: (1, 0, 0) turned 90 about Z is (0, 1, 0); then 90 about X is (0, 0, 1).
    ExpectNear(Quat::Euler(90, 0, 90) * Vec3{1, 0, 0}, {0, 0, 1}, "order");
}

TEST(Transform, ReparentingKeepsWorldPlacementOrLocalValues) {
    Engine engine;
    Element& a = engine.ActiveScene().CreateRoot("A");
    a.localPosition = {10, 0, 0};
    a.localRotation = Quat::Euler(0, 90, 0);
    a.localScale = {2, 2, 2};
    Element& b = engine.ActiveScene().CreateRoot("B");
    b.localPosition = {1, 2, 3};

    // To hold the world position, the local one is rewritten through A's inverse: (-9, 2, 3) as
    // seen from A, turned back 90 about Y and halved, is (-1.5, 1, -4.5).
    b.SetParent(&a, true);
    ExpectNear(b.Position(), {1, 2, 3}, "world kept");
    EXPECT_EQ(b.Parent(), &a);
    EXPECT_EQ(b.Path(), "A/B");

    Element& c = engine.ActiveScene().CreateRoot("C");
    c.localPosition = {1, 0, 0};
    c.SetParent(&a, false);
    // (1, 0, 0) scaled by 2 and turned 90 degrees about Y is (0, 0, -2), then moved by (10, 0, 0).
    ExpectNear(c.Position(), {10, 0, -2}, "local kept");
    ExpectNear(c.localPosition, {1, 0, 0}, "local values unchanged");

    // A null parent means the scene's root element, so Parent() below gives Root() and not null.
    c.SetParent(nullptr, true);
    ExpectNear(c.Position(), {10, 0, -2}, "back to a root");
    EXPECT_EQ(c.Parent(), &engine.ActiveScene().Root());
}

TEST(Transform, ScreenRectanglesFollowAnchors) {
    Engine engine({.screenWidth = 1000, .screenHeight = 2000});
    Element& canvas = engine.ActiveScene().CreateRoot("Canvas");
    Element& panel = canvas.CreateChild("Panel");
    // The anchors span the full width and half the height of 1000 by 2000; sizeDelta then takes
    // 100 off the width, 50 on each side, giving 900 by 1000.
    panel.rect.anchorMin = {0, 0};
    panel.rect.anchorMax = {1, 0.5f};
    panel.rect.sizeDelta = {-100, 0};
    Element& button = panel.CreateChild("Button");
    // The button hangs from the panel's centre: x is 50 + 450 + 50 less half of 200, so 450, and y
    // is 500 - 50 = 450.
    button.rect.sizeDelta = {200, 100};
    button.rect.anchoredPosition = {50, 0};

    ScreenRectangle p = panel.ScreenRect();
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.width, 900);
    EXPECT_FLOAT_EQ(p.height, 1000);
    ScreenRectangle r = button.ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 50 + 450 + 50 - 100);
    EXPECT_FLOAT_EQ(r.y, 450);
    EXPECT_TRUE(r.Contains({500, 500}));
    EXPECT_FALSE(r.Contains({100, 500}));

    button.SetRectSize(680, 100);
    EXPECT_FLOAT_EQ(button.RectWidth(), 680);
}

// An element's scale sizes its rectangle, unless its rectangle is laid out at its own size (as an
// interface placed in the 3D scene is, whose scale shapes it there): then its children keep the
// proportions they were designed with.
TEST(Transform, AScaledRectangleOrOneLaidOutAtItsOwnSize) {
    Engine engine({.screenWidth = 1000, .screenHeight = 2000});
    Element& canvas = engine.ActiveScene().CreateRoot("Canvas");
    Element& player = canvas.CreateChild("Player");
    player.rect.sizeDelta = {1000, 500};
    player.localScale = {1, 0.5f, 1};
    Element& bar = player.CreateChild("Bar");
    bar.rect.anchorMin = {0, 0};
    bar.rect.anchorMax = {1, 0};
    bar.rect.pivot = {0.5f, 0};
    bar.rect.sizeDelta = {0, 100};

    EXPECT_FLOAT_EQ(player.ScreenRect().height, 250);
    player.rect.scaled = false;
    const ScreenRectangle p = player.ScreenRect(), b = bar.ScreenRect();
    EXPECT_FLOAT_EQ(p.width, 1000);
    EXPECT_FLOAT_EQ(p.height, 500);
    EXPECT_FLOAT_EQ(b.y, p.y);
    EXPECT_FLOAT_EQ(b.height / p.height, 0.2f);
}

}  // namespace
}  // namespace kelvo
