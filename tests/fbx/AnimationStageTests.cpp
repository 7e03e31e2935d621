// The animation stage: curve nodes and curves wherever they stand, their defaults, the keys made
// from every second value, the sign and scale conversions and the quaternion curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "QuillAnimationText.h"
#include "QuillTestText.h"
#include "fbx/stages/QuillAnimations.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
using kelvo::Quat;

namespace {

// The length is asserted first so that the loop can't index past the curve's end. A failed assert
// leaves this helper only; the calling test goes on.
void ExpectKeys(const kelvo::AnimationCurve& curve, std::initializer_list<std::pair<float, float>> keys,
                const char* what) {
    ASSERT_EQ(curve.Length(), static_cast<int>(keys.size())) << what;
    int i = 0;
    for (auto [time, value] : keys) {
        EXPECT_NEAR(curve[i].time, time, 1e-6f) << what << " key " << i;
        EXPECT_NEAR(curve[i].value, value, 1e-5f) << what << " key " << i;
        ++i;
    }
}

// Compares the angle between the two rotations rather than their four components.
void ExpectRotation(Quat actual, Quat expected) {
    EXPECT_NEAR(kelvo::Angle(actual, expected), 0.0f, 0.01f)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// The stage must have finished by the time GetAnimations returns. EXPECT is used because ASSERT
// can't stand in a function that returns a value. The reference points into the document, so it
// must not outlive it.
QuillAnimations& RunStage(Loaded& doc) {
    doc->GetAnimations();
    EXPECT_TRUE(doc->IsAnimationsReady());
    return *doc->Animations();
}

}  // namespace

TEST(QuillAnimations, KeysFromEverySecondValue) {
    struct Case {
        const char* kind;
        const char* channel;
        std::initializer_list<std::pair<float, float>> keys;
    } cases[] = {
        {"T", "d|X", {{0, -0.1f}, {2 / 30.0f, -0.12f}, {4 / 30.0f, -0.14f}}},
        {"T", "d|Y", {{0, 0.1f}, {2 / 30.0f, 0.12f}, {4 / 30.0f, 0.14f}}},
        {"R", "d|X", {{0, 10}, {2 / 30.0f, 12}, {4 / 30.0f, 14}}},
        {"R", "d|Y", {{0, -10}, {2 / 30.0f, -12}, {4 / 30.0f, -14}}},
        {"R", "d|Z", {{0, -10}, {2 / 30.0f, -12}, {4 / 30.0f, -14}}},
        {"S", "d|Z", {{0, 10}, {2 / 30.0f, 12}, {4 / 30.0f, 14}}},
    };
    // Values 0, 2 and 4 of the list become keys, timed by their place in it at 30 per second, so
    // 12 stands at 2/30. Translations are divided by 100 with x negated, rotations keep their size
    // with y and z negated, and scalings stay as they are.
    for (const auto& c : cases) {
        Loaded doc(Document7(CurveNode7("20", c.kind, "0", "0", "0") + Curve7("10", "10,11,12,13,14"),
                             CurveConnection("10", "20", c.kind, c.channel)));
        QuillAnimations& animations = RunStage(doc);
        // Len counts the values in the file, 5, not the 3 keys made from them.
        EXPECT_EQ(animations.Len, 5);
        AnimCurveNode* node = animations.GetCurveNode("20");
        ASSERT_TRUE(node);
        // The channel is written as "d|X", so its letter is at index 2.
        const char channel = c.channel[2];
        // The node holds curves just for its own kind, so the other two pointers stay null and a
        // single branch below applies.
        const kelvo::AnimationCurve* curve = nullptr;
        if (node->curveT) curve = channel == 'X' ? &node->curveT->x : channel == 'Y' ? &node->curveT->y : &node->curveT->z;
        if (node->curveR) curve = channel == 'X' ? &node->curveR->x : channel == 'Y' ? &node->curveR->y : &node->curveR->z;
        if (node->curveS) curve = channel == 'X' ? &node->curveS->x : channel == 'Y' ? &node->curveS->y : &node->curveS->z;
        ASSERT_TRUE(curve) << c.kind << " " << c.channel;
        // The middle slope for rotation x, for instance, is (14 - 10) / (4/30) = 30.
        ExpectKeys(*curve, c.keys, c.channel);
        // Smoothed keys: the middle one takes the slope through its neighbours.
        EXPECT_NE((*curve)[1].inTangent, 0.0f) << c.kind << " " << c.channel;
    }
}

// A channel without a curve keeps its converted default as a constant curve; a scaling default
// takes no scale factor.
TEST(QuillAnimations, DefaultsAndConstantCurves) {
    // Each curve here has two values, and since every second one is used, it yields a single key
    // at time 0. No curve is connected to the translation's x or to the scaling's y and z.
    const std::string objects = CurveNode7("20", "T", "100", "0", "0") + CurveNode7("21", "S", "2", "2", "2") +
                                Curve7("10", "1,1") + Curve7("11", "1,1") + Curve7("12", "3,3");
    const std::string connections = CurveConnection("10", "20", "T", "d|Y") + CurveConnection("11", "20", "T", "d|Z") +
                                    CurveConnection("12", "21", "S", "d|X");
    Loaded doc(Document7(objects, connections));
    QuillAnimations& animations = RunStage(doc);
    AnimCurveNode* t = animations.GetCurveNode("20");
    // The default is converted as the keys are: 100 / 100 = 1, negated for x.
    EXPECT_EQ(t->value, (kelvo::Vec3{-1, 0, 0}));
    // A constant curve gets two keys, at 0 and 1, with flat tangents, although the curves read
    // from the file have one key.
    ExpectKeys(t->curveT->x, {{0, -1}, {1, -1}}, "constant x");
    EXPECT_EQ(t->curveT->x[0].outTangent, 0.0f);
    AnimCurveNode* s = animations.GetCurveNode("21");
    EXPECT_EQ(s->value, (kelvo::Vec3{2, 2, 2}));
    ExpectKeys(s->curveS->y, {{0, 2}, {1, 2}}, "constant scale");
    ExpectKeys(s->curveS->x, {{0, 3}}, "scale curve");
}

// Maya writes its curves before the curve nodes; 3ds Max puts a "d" compound line first.
TEST(QuillAnimations, CurvesAndNodesInAnyOrder) {
    // The compound line carries no number and mustn't be taken for the x value, or the three
    // angles would shift by one place.
    const std::string maxNode = "\tAnimationCurveNode: 21, \"AnimCurveNode::R\", \"\" {\n\t\tProperties70:  {\n"
                                "\t\t\tP: \"d\", \"Compound\", \"\", \"\"\n"
                                "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",10\n"
                                "\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\",20\n"
                                "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\",30\n\t\t}\n\t}\n";
    // The curve's text stands before the node it belongs to, so linking the two can't rely on the
    // node having been read first.
    const std::string objects = Curve7("10", "5,0,6") + CurveNode7("20", "T", "0", "0", "0") + maxNode;
    Loaded doc(Document7(objects, CurveConnection("10", "20", "T", "d|Z")));
    QuillAnimations& animations = RunStage(doc);
    ASSERT_TRUE(animations.GetCurveNode("20")->curveT);
    ExpectKeys(animations.GetCurveNode("20")->curveT->z, {{0, 0.05f}, {2 / 30.0f, 0.06f}}, "maya order");
    // No curve is connected to this node, yet its defaults are read and converted, with y and z
    // negated.
    EXPECT_EQ(animations.GetCurveNode("21")->value, (kelvo::Vec3{10, -20, -30}));
}

TEST(QuillAnimations, RotationConversion) {
    auto rx = [](float a) { return Quat::Euler(a, 0, 0); };
    auto ry = [](float a) { return Quat::Euler(0, a, 0); };
    auto rz = [](float a) { return Quat::Euler(0, 0, a); };
    struct Case {
        kelvo::Vec3 angles;
        Quat expected;
    } cases[] = {
        {{0, 90, 0}, {0, 0.7071068f, 0, 0.7071068f}},
        {{10, 30, 45}, rz(45) * ry(30) * rx(10)},
        {{0, 30, 45}, ry(30) * rz(45)},
        {{0, 0, 0}, Quat::Identity()},
    };
    for (const auto& c : cases) ExpectRotation(ConvertedRotation(c.angles), c.expected);
}

TEST(AnimCurveR, QuaternionCurves) {
    auto curve = [](std::initializer_list<std::pair<float, float>> keys) {
        kelvo::AnimationCurve c;
        for (auto [t, v] : keys) c.AddKey(t, v);
        return c;
    };
    // The four component curves share their key index, so one index gives one whole quaternion.
    auto sample = [](const AnimCurveR& r, int i) { return Quat{r.x[i].value, r.y[i].value, r.z[i].value, r.w[i].value}; };
    {
        AnimCurveR r;
        r.Init({0, 0, 0});
        r.SetAxis(0, curve({{0, 0}, {1, 0}}));
        r.SetAxis(1, curve({{0, 90}, {1, 0}}));
        r.SetAxis(2, curve({{0, 0}, {1, 45}}));
        // Until this call the x, y and z curves hold angles in degrees; after it they hold
        // quaternion components and w is filled in. Key 0 is built from (0, 90, 0) and key 1 from
        // (0, 0, 45).
        r.ToQuaternion(false);
        ASSERT_EQ(r.w.Length(), 2);
        ExpectRotation(sample(r, 0), Quat::Euler(0, 90, 0));
        ExpectRotation(sample(r, 1), Quat::Euler(0, 0, 45));
        EXPECT_EQ(r.x[1].time, 1.0f);
        EXPECT_EQ(r.x[0].outTangent, 0.0f);
        // A second conversion would read the quaternion components as angles, so the repeated call
        // must change nothing.
        r.ToQuaternion(false);  // once only
        ExpectRotation(sample(r, 0), Quat::Euler(0, 90, 0));
    }
    {
        // A spot light's keys all get the extra turn.
        AnimCurveR r;
        r.Init({0, 0, 0});
        for (int axis = 0; axis < 3; ++axis) r.SetAxis(axis, curve({{0, 0}, {0.5f, 0}}));
        r.ToQuaternion(true);
        for (int i = 0; i < 2; ++i) ExpectRotation(sample(r, i), Quat::Euler(90, 0, 0));
    }
    {
        // Only y is animated: x and z keep the node's default angles, not quaternion components.
        AnimCurveR r;
        r.Init({30, 0, 0});
        r.SetAxis(1, curve({{0, 0}, {1, 90}}));
        r.ToQuaternion(false);
        // The axes without a curve take their key count from y, and the default of 30 enters both
        // keys.
        ASSERT_EQ(r.x.Length(), 2);
        ExpectRotation(sample(r, 0), Quat::Euler(30, 0, 0));
        ExpectRotation(sample(r, 1), Quat::Euler(0, 90, 0) * Quat::Euler(30, 0, 0));
    }
}

// Malformed text ends the stage with its flag set: numbers that do not parse, curves and nodes
// that are not there, one id twice, a curve without values, a document cut short.
TEST(QuillAnimations, MalformedTextEnds) {
    // Id 20 is used by two nodes, and the first one, the translation, is kept. Its letters don't
    // parse and count as 0.
    const std::string objects = CurveNode7("20", "T", "x", "y", "z") + CurveNode7("20", "R", "1", "2", "3") +
                                Curve7("10", "a,1,b,2,3") + "\tAnimationCurve: 11, \"AnimCurve::\", \"\" {\n\t}\n";
    // One connection names a curve that doesn't exist, 99, and another a node that doesn't exist,
    // 98.
    const std::string connections = CurveConnection("10", "20", "T", "d|X") + CurveConnection("99", "20", "T", "d|Y") +
                                    CurveConnection("11", "20", "T", "d|Z") + CurveConnection("10", "98", "T", "d|X");
    {
        Loaded doc(Document7(objects, connections));
        QuillAnimations& animations = RunStage(doc);
        AnimCurveNode* node = animations.GetCurveNode("20");
        EXPECT_EQ(node->property, "T");
        EXPECT_EQ(node->value, (kelvo::Vec3{0, 0, 0}));
        // Of the values at places 0, 2 and 4, "a" and "b" are dropped. The 3 keeps the time of its
        // own place, 4/30, and becomes -0.03.
        ExpectKeys(node->curveT->x, {{4 / 30.0f, -0.03f}}, "parsed values only");
        // A curve is connected here but has no values, so z stays empty instead of getting the
        // constant default.
        EXPECT_EQ(node->curveT->z.Length(), 0);
    }
    {
        // The text stops inside the node's property block. The node's own line has been seen by
        // then, so animation counts as present.
        Loaded cut(Header() + "Objects:  {\n\tAnimationCurveNode: 1, \"AnimCurveNode::T\", \"\" {\n\t\tProperties70:  {");
        EXPECT_TRUE(RunStage(cut).AnimationExists());
    }
    Loaded none(Document7(""));
    EXPECT_FALSE(RunStage(none).AnimationExists());
}
