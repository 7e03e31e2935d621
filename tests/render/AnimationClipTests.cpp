/*
 * Exercises the path from stored curves to moving elements. A clip keeps curves keyed by element
 * path and property name; sampling it evaluates each curve at a time and writes the values onto
 * the tree below a given root. The Animation component does this every frame while the engine
 * runs, with the clip's wrap mode deciding what happens past the end. Rotations stored as four
 * separate quaternion curves get extra tests, because q and -q are the same rotation but
 * interpolate differently. The last tests look up controllers and render types by name in shared
 * registries.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/render/Animation.h"
#include "platform/render/AnimationClip.h"
#include "platform/render/AnimatorController.h"
#include "platform/render/RenderTypes.h"

using namespace kelvo;

namespace {

// root / B / C, and root / D.
struct Tree {
    // Must stay the first member: the references below are initialised in declaration order from
    // it, and they stay valid only while it keeps the tree alive.
    std::shared_ptr<Element> root = std::make_shared<Element>("root");
    Element& b = root->CreateChild("B");
    Element& c = b.CreateChild("C");
    Element& d = root->CreateChild("D");
};

// Starts at time 0, so `length` is also the time of the last key and sets how long a clip holding
// only this curve lasts.
AnimationCurve Ramp(float from, float to, float length = 1) { return AnimationCurve::Linear(0, from, length, to); }

// Compares signs too, so q and -q count as different here although they turn things the same way.
// The continuity tests depend on that; use Angle where only the rotation matters.
void ExpectQuat(Quat q, Quat expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

}  // namespace

TEST(AnimationClip, BindsByPathAndPropertyName) {
    AnimationClip clip;
    EXPECT_TRUE(clip.SetCurve("B/C", "localPosition.x", Ramp(0, 1)));
    // An empty path means the root that is being sampled.
    EXPECT_TRUE(clip.SetCurve("", "localScale.y", Ramp(1, 3)));
    // The same path and property address the same binding, so this replaces the curve in place:
    // two bindings remain below and B/C is still the first.
    EXPECT_TRUE(clip.SetCurve("B/C", "localPosition.x", Ramp(5, 6, 2))) << "replaces the earlier curve";
    // A name must match a known property with its component in full. A bare vector name, a wrong
    // prefix, a w on a position and an empty name are all refused, and add no binding.
    for (const char* unknown : {"localPosition", "position.x", "localPosition.w", "m_LocalPosition.x", ""})
        EXPECT_FALSE(clip.SetCurve("B", unknown, Ramp(0, 1))) << unknown;
    ASSERT_EQ(clip.Bindings().size(), 2u);
    EXPECT_EQ(clip.Bindings()[0].path, "B/C");
    EXPECT_EQ(clip.Bindings()[0].property, AnimatedProperty::PositionX);
    ASSERT_NE(clip.FindCurve("B/C", "localPosition.x"), nullptr);
    EXPECT_FLOAT_EQ(clip.FindCurve("B/C", "localPosition.x")->Evaluate(0), 5);
    EXPECT_EQ(clip.FindCurve("B", "localPosition.x"), nullptr);
    // The clip is as long as its longest curve: the replaced one ends at 2, the scale curve at 1.
    EXPECT_FLOAT_EQ(clip.Length(), 2);
    clip.ClearCurves();
    EXPECT_TRUE(clip.Empty());
    EXPECT_FLOAT_EQ(clip.Length(), 0);
}

TEST(AnimationClip, SamplesOntoTheTreeBelowTheRoot) {
    Tree tree;
    AnimationClip clip;
    clip.SetCurve("B/C", "localPosition.x", Ramp(0, 10));
    clip.SetCurve("B/C", "localPosition.z", Ramp(0, -10));
    clip.SetCurve("", "localScale.y", Ramp(1, 3));
    clip.SetCurve("D", "localEulerAngles.y", Ramp(0, 90));
    clip.SetCurve("missing/node", "localPosition.y", Ramp(0, 1));  // skipped
    const Quat turn = Quat::Euler(0, 90, 0);
    // The four components run from the identity (0, 0, 0, 1) to `turn`, each interpolated on its
    // own.
    clip.SetCurve("B", "localRotation.x", Ramp(0, turn.x));
    clip.SetCurve("B", "localRotation.y", Ramp(0, turn.y));
    clip.SetCurve("B", "localRotation.z", Ramp(0, turn.z));
    clip.SetCurve("B", "localRotation.w", Ramp(1, turn.w));

    // Halfway, 0 -> 10 gives 5 and 0 -> -10 gives -5. The y of C has no curve that reaches it and
    // stays 0.
    clip.SampleAnimation(*tree.root, 0.5f);
    EXPECT_EQ(tree.c.localPosition, (Vec3{5, 0, -5}));
    EXPECT_FLOAT_EQ(tree.root->localScale.y, 2);
    EXPECT_NEAR(tree.d.LocalEulerAngles().y, 45, 1e-3f);
    // Components sampled halfway are normalised into a rotation: halfway between the two.
    ExpectQuat(tree.b.localRotation, Quat::Euler(0, 45, 0));
    clip.SampleAnimation(*tree.root, 1);
    ExpectQuat(tree.b.localRotation, turn);
    EXPECT_EQ(tree.c.localPosition, (Vec3{10, 0, -10}));
}

TEST(AnimationClip, QuaternionContinuityFlipsKeysOntoTheShorterWay) {
    struct Case {
        const char* what;
        std::vector<Quat> keys;
        std::vector<float> expectedSigns;  // sign applied to each key
    };
    // 350 and 10 degrees about y lie 20 degrees apart, but their quaternions (half angles 175
    // and 5 degrees) point away from each other.
    const Quat a = Quat::Euler(0, 350, 0), b = Quat::Euler(0, 10, 0), c = Quat::Euler(0, 30, 0);
    const Quat minusA{-a.x, -a.y, -a.z, -a.w};
    // Each key is compared with the one before it after that one's own flip. In the third case b
    // flips against a, then c flips against the negated b, and the second c against the negated
    // first; the first key is never changed.
    const Case cases[] = {
        {"already continuous", {b, c}, {1, 1}},
        {"a negated quaternion is the same rotation", {a, minusA}, {1, -1}},
        {"flips carry on to later keys", {a, b, c, c}, {1, -1, -1, -1}},
        {"a single key", {c}, {1}},
    };
    for (const auto& k : cases) {
        AnimationCurve x, y, z, w;
        for (std::size_t i = 0; i < k.keys.size(); ++i) {
            const float t = static_cast<float>(i);
            x.AddKey(Keyframe(t, k.keys[i].x)), y.AddKey(Keyframe(t, k.keys[i].y));
            z.AddKey(Keyframe(t, k.keys[i].z)), w.AddKey(Keyframe(t, k.keys[i].w));
        }
        AnimationClip clip;
        clip.SetCurve("B", "localRotation.x", x), clip.SetCurve("B", "localRotation.y", y);
        clip.SetCurve("B", "localRotation.z", z), clip.SetCurve("B", "localRotation.w", w);
        // Shares the path with the rotation curves, to show that only the rotation is touched.
        clip.SetCurve("B", "localPosition.x", Ramp(-1, 1));
        clip.EnsureQuaternionContinuity();
        for (std::size_t i = 0; i < k.keys.size(); ++i) {
            const auto key = static_cast<int>(i);
            const Quat got{(*clip.FindCurve("B", "localRotation.x"))[key].value, (*clip.FindCurve("B", "localRotation.y"))[key].value,
                           (*clip.FindCurve("B", "localRotation.z"))[key].value, (*clip.FindCurve("B", "localRotation.w"))[key].value};
            const float s = k.expectedSigns[i];
            ExpectQuat(got, {s * k.keys[i].x, s * k.keys[i].y, s * k.keys[i].z, s * k.keys[i].w});
        }
        // States the general rule behind the expected signs: neighbouring keys never point away
        // from each other. The loop starts at 1 because the first key has no predecessor, so a
        // single key is not checked here.
        for (std::size_t i = 1; i < k.keys.size(); ++i) {
            const auto key = static_cast<int>(i);
            float dot = 0;
            for (const char* p : {"localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w"})
                dot += (*clip.FindCurve("B", p))[key].value * (*clip.FindCurve("B", p))[key - 1].value;
            EXPECT_GE(dot, 0) << k.what;
        }
        EXPECT_FLOAT_EQ(clip.FindCurve("B", "localPosition.x")->Evaluate(0), -1) << "other curves are left alone";
    }
}

TEST(AnimationClip, ContinuityPlaysTheShortWayRound) {
    // From 350 to 10 degrees about y: 20 degrees the short way, through 0. Without the flip the
    // stored keys are nearly opposite quaternions and the halfway sample turns the long way.
    Tree tree;
    AnimationClip clip;
    const Quat from = Quat::Euler(0, 350, 0), to = Quat::Euler(0, 10, 0);
    clip.SetCurve("B", "localRotation.x", AnimationCurve::Linear(0, from.x, 1, to.x));
    clip.SetCurve("B", "localRotation.y", AnimationCurve::Linear(0, from.y, 1, to.y));
    clip.SetCurve("B", "localRotation.z", AnimationCurve::Linear(0, from.z, 1, to.z));
    clip.SetCurve("B", "localRotation.w", AnimationCurve::Linear(0, from.w, 1, to.w));
    clip.SampleAnimation(*tree.root, 0.5f);
    // The w values, -0.996 and 0.996, cancel out halfway while y stays 0.087. Normalised, that is
    // (0, 1, 0, 0), a half turn.
    EXPECT_NEAR(Angle(tree.b.localRotation, Quat::Identity()), 180, 1) << "the long way";
    // Changes the stored keys in place. Now the y values cancel out and w stays at -0.996, which
    // normalises to -1: no rotation at all.
    clip.EnsureQuaternionContinuity();
    clip.SampleAnimation(*tree.root, 0.5f);
    EXPECT_NEAR(Angle(tree.b.localRotation, Quat::Identity()), 0, 1);
}

TEST(AnimationClip, ContinuityResamplesRotationCurvesWithDifferentKeyTimes) {
    AnimationClip clip;
    const Quat q = Quat::Euler(0, 340, 0);
    clip.SetCurve("", "localRotation.x", AnimationCurve({Keyframe(0, 0), Keyframe(1, q.x)}));
    clip.SetCurve("", "localRotation.y", AnimationCurve({Keyframe(0, 0), Keyframe(1, q.y)}));
    clip.SetCurve("", "localRotation.z", AnimationCurve({Keyframe(0, 0), Keyframe(1, q.z)}));
    // Only w has a key at 0.5. A flip needs all four components at the same times, so each curve
    // must end up with keys at 0, 0.5 and 1.
    clip.SetCurve("", "localRotation.w", AnimationCurve({Keyframe(0, 1), Keyframe(0.5f, 1), Keyframe(1, q.w)}));
    clip.EnsureQuaternionContinuity();
    for (const char* p : {"localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w"})
        EXPECT_EQ(clip.FindCurve("", p)->Length(), 3) << p;
    // The last w is cos 170, about -0.985, and becomes positive once the whole key is negated.
    EXPECT_GT(clip.FindCurve("", "localRotation.w")->Evaluate(1), 0) << "the last key was flipped toward the first";
}

TEST(Animation, PlaysAndSamplesItsClipEveryFrame) {
    struct Case {
        WrapMode mode;
        double seconds;
        float x;
        bool playing;
    };
    // A ramp 0 -> 1 over one second; 60 frames a second.
    const Case cases[] = {
        {WrapMode::Once, 0.5, 0.5f, true},   {WrapMode::Once, 1.5, 1, false},  {WrapMode::Loop, 1.25, 0.25f, true},
        {WrapMode::PingPong, 1.25, 0.75f, true}, {WrapMode::ClampForever, 3, 1, true},
    };
    for (const auto& c : cases) {
        Engine engine;
        Element& root = engine.ActiveScene().CreateRoot("model");
        Element& child = root.CreateChild("B");
        auto clip = std::make_shared<AnimationClip>();
        clip->SetCurve("B", "localPosition.x", Ramp(0, 1));
        clip->wrapMode = c.mode;
        // Playback is automatic by default, and the first clip added becomes the current one, so
        // no Play call is needed.
        auto& animation = root.AddComponent<Animation>();
        animation.AddClip(clip, "Take 001");
        EXPECT_EQ(animation.clip, clip);
        engine.Advance(c.seconds);
        // One frame moves x by 1/60, about 0.017, so the tolerance forgives being a single frame
        // off.
        EXPECT_NEAR(child.localPosition.x, c.x, 0.02f) << static_cast<int>(c.mode);
        EXPECT_EQ(animation.IsPlaying(), c.playing) << static_cast<int>(c.mode);
    }
}

TEST(Animation, StopRewindAndSample) {
    Engine engine;
    Element& root = engine.ActiveScene().CreateRoot("model");
    auto clip = std::make_shared<AnimationClip>();
    clip->SetCurve("", "localPosition.y", Ramp(2, 4, 2));
    auto& animation = root.AddComponent<Animation>();
    // Has to be set before the first frame runs, or the clip would start by itself.
    animation.playAutomatically = false;
    animation.AddClip(clip, "walk");
    engine.RunFrames(10);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_FLOAT_EQ(root.localPosition.y, 0) << "nothing plays by itself";
    EXPECT_FALSE(animation.Play("run"));
    ASSERT_TRUE(animation.Play("walk"));
    EXPECT_TRUE(animation.IsPlaying("walk"));
    EXPECT_FLOAT_EQ(root.localPosition.y, 2) << "Play samples the first frame at once";
    // Sets the time directly: 1 second into a ramp 2 -> 4 over 2 seconds is 3.
    animation.Sample(1);
    EXPECT_FLOAT_EQ(root.localPosition.y, 3);
    // Writes the pose at once as well as resetting the time; no frame runs before the check of y.
    animation.Rewind();
    EXPECT_FLOAT_EQ(animation.Time(), 0);
    EXPECT_FLOAT_EQ(root.localPosition.y, 2);
    animation.Stop();
    // Half a second of playback would have moved y to about 2.5.
    engine.RunFrames(30);
    EXPECT_FLOAT_EQ(root.localPosition.y, 2) << "a stopped clip writes nothing";
    animation.RemoveClip("walk");
    EXPECT_EQ(animation.GetClip("walk"), nullptr);
    EXPECT_FALSE(animation.Play("walk"));
}

// An importer adds the clip, lets the component start, and binds curves over later frames.
TEST(Animation, CurvesBoundWhileTheClipIsCurrentArePlayed) {
    Engine engine;
    Element& root = engine.ActiveScene().CreateRoot("model");
    Element& child = root.CreateChild("B");
    auto clip = std::make_shared<AnimationClip>();
    clip->wrapMode = WrapMode::Loop;
    auto& animation = root.AddComponent<Animation>();
    animation.AddClip(clip, "Take 001");
    engine.RunFrames(2);  // started, playing an empty clip
    // Each pass replaces the scale curve and adds one new binding whose path matches no element.
    // The component must therefore not hold on to curve addresses from one frame to the next.
    for (int i = 0; i < 40; ++i) {  // enough bindings to move the clip's storage
        clip->SetCurve("B", "localScale.x", Ramp(1, 2));
        clip->SetCurve("B/n" + std::to_string(i), "localPosition.x", Ramp(0, 1));
        engine.RunFrame();
    }
    // This curve makes the clip 4 seconds long. Were the old length of 1 still in use, the loop
    // would have wrapped before the check at 2 seconds, where 5 is expected.
    clip->SetCurve("B", "localPosition.y", Ramp(0, 10, 4));
    // Stop and Rewind bring the time back to 0, so that Advance(2) ends at 2 seconds. Play without
    // a name takes the current clip.
    animation.Stop();
    animation.Rewind();
    ASSERT_TRUE(animation.Play());
    engine.Advance(2);
    EXPECT_NEAR(child.localPosition.y, 5, 0.1f);
}

TEST(ModelAnimator, HoldsItsControllerByName) {
    auto controller = std::make_shared<AnimatorController>();
    controller->name = "Walker";
    controller->clips.push_back(std::make_shared<AnimationClip>());
    // The controller is found by its name, so the name is set before registering. The registry
    // outlives the test, which is why the entry is removed at the end.
    AnimatorController::Register(controller);
    auto e = std::make_shared<Element>("model");
    auto& animator = e->AddComponent<ModelAnimator>();
    animator.SetControllerName("Walker");
    EXPECT_EQ(animator.controller, controller);
    EXPECT_EQ(animator.ControllerName(), "Walker");
    // An unknown name clears the controller instead of keeping the old one, and the reported name
    // becomes empty with it.
    animator.SetControllerName("Nobody");
    EXPECT_EQ(animator.controller, nullptr);
    EXPECT_EQ(animator.ControllerName(), "");
    AnimatorController::Unregister("Walker");
    EXPECT_EQ(AnimatorController::Find("Walker"), nullptr);
}

TEST(RenderTypes, AnimationLightCameraAndTerrainAreRegistered) {
    // Has to run before the lookups, which find types, fields and operations by string. Renaming
    // one of them breaks code that uses the name, without a compile error.
    RegisterRenderTypes();
    for (const char* type : {"Animation", "ModelAnimator", "Light", "Camera", "Terrain", "MeshCollider"})
        EXPECT_NE(Registry::Find(type), nullptr) << type;
    const TypeInfo* light = Registry::Find("Light");
    for (const char* field : {"lightType", "color", "intensity", "range", "spotAngle", "shadows", "renderMode", "cullingMask"})
        EXPECT_NE(light->FindField(field), nullptr) << field;
    const TypeInfo* camera = Registry::Find("Camera");
    for (const char* field : {"fieldOfView", "clearFlags", "backgroundColor"}) EXPECT_NE(camera->FindField(field), nullptr) << field;
    EXPECT_NE(Registry::Find("Animation")->FindOperation("Rewind"), nullptr);
}
