/*
 * Checks how a curve turns keys into values. Between two keys it follows a cubic set by their
 * values and slopes; outside the key range a wrap mode first maps the time back into it. The tests
 * cover how slopes are chosen, how keys stay sorted with unique times while they are edited, and
 * what empty curves and non-finite times give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/AnimationCurve.h"

using namespace kelvo;

TEST(AnimationCurve, FlatAndStraightKeysEvaluate) {
    struct Case {
        AnimationCurve curve;
        float time, value;
    };
    const AnimationCurve flat({Keyframe(0, 0), Keyframe(1, 10)});  // both slopes 0: ease in and out
    const AnimationCurve straight = AnimationCurve::Linear(0, 0, 2, 10);
    // With both slopes 0 the curve is 10 * (3t² - 2t³), so t = 0.25 gives 1.5625 and not the
    // straight 2.5. A curve without keys gives 0, and one with a single key gives its value at any
    // time.
    const Case cases[] = {
        {flat, 0, 0},         {flat, 0.5f, 5},      {flat, 0.25f, 1.5625f}, {flat, 1, 10},
        {straight, 0.5f, 2.5f}, {straight, 1.5f, 7.5f}, {AnimationCurve::Constant(0, 1, 3), 0.7f, 3},
        {AnimationCurve(), 5, 0},  {AnimationCurve({Keyframe(2, 4)}), -1, 4},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.value, 1e-5f) << c.time;
}

TEST(AnimationCurve, SmoothedKeysTakeTheSlopeThroughTheirNeighbours) {
    // Keys added one by one, as an importer appends them: each new key re-smooths the one before.
    AnimationCurve c;
    const float values[] = {0, 1, 4, 4, 2};
    // AddKey returns the index of the new key. The times only grow here, so each key lands at the
    // end.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(c.AddKey(static_cast<float>(i), values[i]), i);
    struct Case {
        int key;
        float slope;
    };
    const Case cases[] = {
        {0, 0},                // first key: flat
        {1, (4.0f - 0) / 2},   // (next - previous) / (time span)
        {2, (4.0f - 1) / 2},
        {3, (2.0f - 4) / 2},
        {4, 0},                // last key: flat
    };
    for (const auto& k : cases) {
        EXPECT_FLOAT_EQ(c[k.key].inTangent, k.slope) << k.key;
        EXPECT_FLOAT_EQ(c[k.key].outTangent, k.slope) << k.key;
    }
    // Between smoothed keys the curve passes its keys and rises with them.
    EXPECT_FLOAT_EQ(c.Evaluate(2), 4);
    EXPECT_GT(c.Evaluate(1.5f), c.Evaluate(1.25f));
    // Keys of equal value next to each other (a plateau) stay flat where both neighbours agree.
    AnimationCurve plateau;
    for (float t : {0.0f, 1.0f, 2.0f}) plateau.AddKey(t, 7);
    EXPECT_FLOAT_EQ(plateau[1].outTangent, 0);
    EXPECT_FLOAT_EQ(plateau.Evaluate(1.5f), 7);
}

TEST(AnimationCurve, KeysStayInTimeOrderAndTimesAreUnique) {
    AnimationCurve c;
    // The returned index is the place in time order: time 0 goes in front of time 2, and time 1
    // between them. A time already taken gives -1 and leaves the existing key's value alone.
    EXPECT_EQ(c.AddKey(2, 20), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(1, 10), 1);
    EXPECT_EQ(c.AddKey(1, 99), -1);
    EXPECT_EQ(c.Length(), 3);
    EXPECT_FLOAT_EQ(c[1].value, 10);
    // Moving the key at 0 to time 5 puts it behind the keys at 1 and 2, so its index changes to 2.
    EXPECT_EQ(c.MoveKey(0, Keyframe(5, 50)), 2);
    EXPECT_FLOAT_EQ(c[0].time, 1);
    EXPECT_EQ(c.MoveKey(0, Keyframe(2, 0)), -1) << "the time is taken";
    EXPECT_FLOAT_EQ(c[0].time, 1) << "a refused move keeps the key";
    EXPECT_EQ(c.Length(), 3);
    // An index out of range is ignored; the next call removes the key at time 2.
    c.RemoveKey(7);
    c.RemoveKey(1);
    EXPECT_EQ(c.Length(), 2);
    // The constructor sorts and keeps the first of keys at one time.
    const AnimationCurve built({Keyframe(1, 1), Keyframe(0, 5), Keyframe(1, 2)});
    ASSERT_EQ(built.Length(), 2);
    EXPECT_FLOAT_EQ(built[0].value, 5);
    EXPECT_FLOAT_EQ(built[1].value, 1);
}

TEST(AnimationCurve, TangentModes) {
    AnimationCurve c({Keyframe(0, 0), Keyframe(1, 2), Keyframe(3, 2)});
    // Linear aims each side at its own neighbour: (2 - 0) / 1 coming in and (2 - 2) / 2 going out.
    c.SetTangentMode(1, TangentMode::Linear);
    EXPECT_FLOAT_EQ(c[1].inTangent, 2);
    EXPECT_FLOAT_EQ(c[1].outTangent, 0);
    c.SetTangentMode(0, TangentMode::Constant);
    EXPECT_FLOAT_EQ(c.Evaluate(0.99f), 0) << "a constant key holds its value up to the next";
    EXPECT_FLOAT_EQ(c.Evaluate(1), 2);
    // Smoothing uses one slope across both neighbours, (2 - 0) / (3 - 0), and sets the key's mode
    // back to Free.
    c.SmoothTangents(1);
    EXPECT_FLOAT_EQ(c[1].outTangent, (2.0f - 0) / 3);
    EXPECT_EQ(c[1].tangentMode, TangentMode::Free);
}

TEST(AnimationCurve, WrapModesOutsideTheKeys) {
    struct Case {
        WrapMode mode;
        float time, expected;
    };
    // A straight ramp 0 -> 4 over [1, 3] (slope 2 on both keys).
    const Case cases[] = {
        {WrapMode::ClampForever, 5, 4}, {WrapMode::ClampForever, -2, 0}, {WrapMode::Once, 4, 4},
        {WrapMode::Loop, 3.5f, 1},      {WrapMode::Loop, 0.5f, 3},       {WrapMode::Loop, 7.5f, 1},
        {WrapMode::PingPong, 3.5f, 3},  {WrapMode::PingPong, 5.5f, 1},   {WrapMode::PingPong, 0.5f, 1},
    };
    for (const auto& c : cases) {
        AnimationCurve ramp = AnimationCurve::Linear(1, 0, 3, 4);
        // Both ends are set because some of the times lie before the first key.
        ramp.preWrapMode = ramp.postWrapMode = c.mode;
        EXPECT_NEAR(ramp.Evaluate(c.time), c.expected, 1e-4f) << static_cast<int>(c.mode) << " at " << c.time;
    }
}

TEST(AnimationCurve, WrapTime) {
    struct Case {
        float time, start, end;
        WrapMode mode;
        float expected;
    };
    // Default clamps, so 9 becomes 1. An empty span has no length to divide by and gives its
    // start.
    const Case cases[] = {
        {2.5f, 0, 1, WrapMode::Loop, 0.5f},     {-0.25f, 0, 1, WrapMode::Loop, 0.75f},
        {1.25f, 0, 1, WrapMode::PingPong, 0.75f}, {2.25f, 0, 1, WrapMode::PingPong, 0.25f},
        {9, 0, 1, WrapMode::Default, 1},         {0.5f, 1, 1, WrapMode::Loop, 1},  // an empty span
    };
    for (const auto& c : cases) EXPECT_NEAR(WrapTime(c.time, c.start, c.end, c.mode), c.expected, 1e-6f) << c.time;
}

TEST(AnimationCurve, NonFiniteTimesGiveAKeyValue) {
    AnimationCurve c = AnimationCurve::Linear(0, 1, 1, 2);
    c.postWrapMode = WrapMode::Loop;
    // NaN fails every comparison, and the remainder of an infinite time is NaN, so neither range
    // checks nor wrapping alone would give a usable time. Either key value is accepted.
    for (float t : {std::nanf(""), INFINITY, -INFINITY}) {
        const float v = c.Evaluate(t);
        EXPECT_TRUE(v == 1 || v == 2) << t << " gives " << v;
    }
}
