// The light, camera and animation passes on written documents: the components they give the
// nodes, the spot turn, the clip and its bindings by path, playback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuillAnimationText.h"
#include "QuillTestText.h"
#include "fbx/engine/QuillAttributes.h"
#include "fbx/engine/QuillClips.h"
#include "fbx/engine/QuillNodes.h"
#include "fbx/stages/QuillAnimations.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Animation.h"
#include "platform/render/AnimatorController.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
using kelvo::Quat;
using kelvo::Vec3;

namespace {

// The translation is pasted in as text, so it is in the file's own units and signs; converting it
// is left to the code under test.
std::string Model7(const std::string& id, const std::string& name, const std::string& translation = "0,0,0") {
    return "\tModel: " + id + ", \"Model::" + name + "\", \"Null\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," + translation + "\n\t\t}\n\t\tShading: T\n\t}\n";
}

// The extra text must consist of whole property lines, with their own tabs and line ends, because
// it is inserted as it stands.
std::string Light7(const std::string& id, const std::string& type, const std::string& more = {}) {
    return "\tNodeAttribute: " + id + ", \"NodeAttribute::light" + id + "\", \"Light\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"LightType\", \"enum\", \"\", \"\"," + type + "\n" + more + "\t\t}\n\t}\n";
}

std::string Camera7(const std::string& id, const std::string& fieldOfView) {
    return "\tNodeAttribute: " + id + ", \"NodeAttribute::cam\", \"Camera\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"FieldOfView\", \"FieldOfView\", \"\", \"A\"," + fieldOfView + "\n\t\t}\n\t}\n";
}

void ExpectRotation(Quat actual, Quat expected) {
    EXPECT_NEAR(kelvo::Angle(actual, expected), 0.0f, 0.05f)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// Read makes the nodes and parses the attributes; the test then runs the passes itself through
// Walk, so it can change the settings in between. Reading again replaces the held document.
class AttributePasses : public ::testing::Test {
protected:
    void SetUp() override { kelvo::Log::SetConsoleOutput(false); }

    // Reads `text`, makes the nodes and their transforms, starts the stages.
    Quill& Read(const std::string& text) {
        loaded = std::make_unique<Loaded>(text);
        loaded->setting.paths.filename = "model";
        Quill& doc = **loaded;
        // The models are read before the nodes are made, and the nodes exist before their
        // transforms are set. The light, camera and animation stages come after that, and the
        // components are added later by the passes.
        doc.GetModels();
        Walk([&](int i) { return SetModels(doc, i, importer); });
        SetLclTransform(doc);
        doc.GetLights();
        doc.GetCameras();
        doc.GetAnimations();
        return doc;
    }

    // Calls the pass on one list line after another, from the document's start index and in its
    // own step, and ends early when the pass returns 0.
    template <class Pass>
    void Walk(Pass&& pass) {
        Quill& doc = **loaded;
        for (int i = doc.PassFrom(); i < doc.GetListCount() - doc.PassSkip(); i += doc.PassSkip())
            if (pass(i) == 0) break;
    }

    // The path starts below the root, so the root's own name isn't part of it. The first star
    // opens the pointer, the second reaches the document inside.
    kelvo::Element* Node(const std::string& path) { return (**loaded).GetRoot()->Find(path); }
    FBXSetting& Setting() { return loaded->setting; }

    // Members are destroyed in reverse order, so the document goes before the engine whose scene
    // holds the nodes made from it.
    kelvo::Engine engine;
    kelvo::Element& importer = engine.ActiveScene().CreateRoot("importer");
    std::unique_ptr<Loaded> loaded;
};

}  // namespace

TEST(LightTypeOf, FileCodes) {
    struct Case {
        int code;
        // Codes 0 to 3 have a type of their own; 4 and -1 stand for codes outside that range and
        // fall back to a point light.
        kelvo::LightType type;
    } cases[] = {{0, kelvo::LightType::Point}, {1, kelvo::LightType::Directional}, {2, kelvo::LightType::Spot},
                 {3, kelvo::LightType::Area},  {4, kelvo::LightType::Point},       {-1, kelvo::LightType::Point}};
    for (const auto& c : cases) EXPECT_EQ(LightTypeOf(c.code), c.type) << c.code;
}

// A spot light: angle, range from "Intensity", intensity 1, the extra turn; a point light on a
// second node; a camera attribute is no light; every light lights the first layer only.
TEST_F(AttributePasses, LightsAndTheSpotTurn) {
    const std::string objects =
        Model7("1", "Spot") + Model7("2", "Lamp") + Model7("3", "Cam") +
        Light7("11", "2",
               "\t\t\tP: \"OuterAngle\", \"Number\", \"\", \"A\",45\n\t\t\tP: \"Intensity\", \"Number\", \"\", \"A\",100\n") +
        Light7("12", "4", "\t\t\tP: \"Color\", \"Color\", \"\", \"A\",1,0.5,0\n") + Camera7("13", "50");
    // The last line connects light 12 to a node that doesn't exist; the pass has to step over it
    // and still light "Lamp".
    const std::string connections =
        Connect7("Model::Spot, Model::RootNode", "1", "0") + Connect7("Model::Lamp, Model::RootNode", "2", "0") +
        Connect7("Model::Cam, Model::RootNode", "3", "0") + Connect7("NodeAttribute::light11, Model::Spot", "11", "1") +
        Connect7("NodeAttribute::light12, Model::Lamp", "12", "2") + Connect7("NodeAttribute::cam, Model::Cam", "13", "3") +
        Connect7("NodeAttribute::light12, Model::Missing", "12", "9");
    Quill& doc = Read(Document7(objects, connections));
    ASSERT_TRUE(doc.IsLightsReady());
    Walk([&](int i) { return SetLights(doc, i); });
    auto* spot = Node("Spot")->GetComponent<kelvo::Light>();
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->type, kelvo::LightType::Spot);
    EXPECT_FLOAT_EQ(spot->spotAngle, 45);
    // The file's "Intensity" of 100 ends up as the range, while the light's own intensity is 1.
    EXPECT_FLOAT_EQ(spot->range, 100);
    EXPECT_FLOAT_EQ(spot->intensity, 1);
    // The mask has one bit per layer, so 1 selects layer 0.
    EXPECT_EQ(spot->cullingMask, 1);
    ExpectRotation(Node("Spot")->localRotation, Quat::Euler(90, 0, 0));
    auto* lamp = Node("Lamp")->GetComponent<kelvo::Light>();
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->type, kelvo::LightType::Point);
    // The file gives three colour components, and alpha is filled in as 1.
    EXPECT_EQ(lamp->color, (kelvo::Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(lamp->cullingMask, 1);
    ExpectRotation(Node("Lamp")->localRotation, Quat::Identity());
    EXPECT_EQ(Node("Cam")->GetComponent<kelvo::Light>(), nullptr);
    // A second pass finds the lights in place and adds none.
    Walk([&](int i) { return SetLights(doc, i); });
    // The search includes the node itself, so 1 means that the light from the first pass is still
    // the only one.
    EXPECT_EQ(Node("Spot")->GetComponentsInChildren<kelvo::Light>().size(), 1u);
    // A repeated turn would add up to 180 degrees about x, so the second pass must leave the
    // rotation alone too.
    ExpectRotation(Node("Spot")->localRotation, Quat::Euler(90, 0, 0));
}

TEST_F(AttributePasses, HostLightTypeForEveryLight) {
    // The file asks for a spot light on A and a point light on B, so a result that is the same for
    // both must come from the settings.
    const std::string objects = Model7("1", "A") + Light7("11", "2") + Model7("2", "B") + Light7("12", "0");
    const std::string connections = Connect7("Model::A, Model::RootNode", "1", "0") +
                                    Connect7("Model::B, Model::RootNode", "2", "0") +
                                    Connect7("NodeAttribute::light11, Model::A", "11", "1") +
                                    Connect7("NodeAttribute::light12, Model::B", "12", "2");
    Quill& doc = Read(Document7(objects, connections));
    // The unqualified enums are the importer's settings and the kelvo:: ones the engine's. They
    // are set after reading, which is early enough because the passes look at them when they run.
    Setting().lights.importMethode = ImportMethode::Host;
    Setting().lights.lightType = LightType::Directional;
    Setting().lights.shadows = LightShadows::Soft;
    Walk([&](int i) { return SetLights(doc, i); });
    for (const char* name : {"A", "B"}) {
        auto* light = Node(name)->GetComponent<kelvo::Light>();
        ASSERT_TRUE(light) << name;
        EXPECT_EQ(light->type, kelvo::LightType::Directional) << name;
        EXPECT_EQ(light->shadows, kelvo::LightShadows::Soft) << name;
        // Node A has a spot light in the file, yet it isn't turned: the extra turn goes with the
        // type the light is given, not with the one in the file.
        ExpectRotation(Node(name)->localRotation, Quat::Identity());
    }
}

TEST_F(AttributePasses, CamerasAreDisabledAndFaceTheLookAtPoint) {
    // The node carries both a camera and a light, whose connection lines have the same form, so
    // the camera pass must tell them apart by the attribute.
    const std::string objects = Model7("1", "Cam", "0,0,-500") + Camera7("13", "37.5") + Light7("11", "1");
    const std::string connections = Connect7("Model::Cam, Model::RootNode", "1", "0") +
                                    Connect7("NodeAttribute::cam, Model::Cam", "13", "1") +
                                    Connect7("NodeAttribute::light11, Model::Cam", "11", "1");
    Quill& doc = Read(Document7(objects, connections));
    Setting().cameras.cameraClearFlags = CameraClearFlags::SolidColor;
    Walk([&](int i) { return SetCameras(doc, i); });
    kelvo::Element* node = Node("Cam");
    auto* camera = node->GetComponent<kelvo::Camera>();
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->IsEnabled());
    EXPECT_FLOAT_EQ(camera->fieldOfView, 37.5f);
    EXPECT_EQ(camera->clearFlags, kelvo::CameraClearFlags::SolidColor);
    // A camera looks along its own +z axis. The product of two unit vectors is 1 just when they
    // point the same way, so this checks the aim at (0, 1, 0) but not the roll about the view
    // axis.
    const Vec3 forward = node->Rotation() * Vec3{0, 0, 1};
    const Vec3 toward = (Vec3{0, 1, 0} - node->Position()).Normalized();
    EXPECT_NEAR(kelvo::Dot(forward, toward), 1, 1e-4f);
    EXPECT_EQ(node->GetComponent<kelvo::Light>(), nullptr);
}

TEST(RelativePath, NamesBelowTheTop) {
    kelvo::Element root("model");
    kelvo::Element& b = root.CreateChild("B");
    kelvo::Element& c = b.CreateChild("C");
    EXPECT_EQ(RelativePath(c), "B/C");
    EXPECT_EQ(RelativePath(b), "B");
    // The top has no name below itself, and the resulting empty path is also what binds a curve to
    // the root.
    EXPECT_EQ(RelativePath(root), "");
}

// The first AnimLayer line names the clip; curve nodes bind by the path below the root; a curve
// node on the root itself binds under the empty path; playback samples the first frame.
TEST_F(AttributePasses, ClipNamingPathsAndPlayback) {
    // The values 100 and 200 are used and the 0 between them is skipped, which gives keys -1 at
    // time 0 and -2 at 2/30. The scaling's "2,2" gives a single key of 2.
    const std::string objects = Model7("1", "B") + Model7("2", "C") + CurveNode7("20", "T", "0", "0", "0") +
                                CurveNode7("21", "S", "1", "1", "1") + Curve7("10", "100,0,200") + Curve7("11", "2,2") +
                                "\tAnimationStack: 30, \"AnimStack::Take 001\", \"\" {\n\t}\n";
    const std::string connections =
        Connect7("Model::B, Model::RootNode", "1", "0") + Connect7("Model::C, Model::B", "2", "1") +
        Connect7("AnimLayer::BaseLayer, AnimStack::Take 001", "40", "30") +
        Connect7("AnimLayer::Other, AnimStack::Take 002", "41", "31") +
        Connect7("AnimCurveNode::T, Model::C", "20", "2") + Connect7("AnimCurveNode::S, Model::RootNode", "21", "0") +
        CurveConnection("10", "20", "T", "d|X") + CurveConnection("11", "21", "S", "d|Y");
    Quill& doc = Read(Document7(objects, connections));
    ASSERT_TRUE(doc.AnimationsExist());
    // The count shows how many lines were visited: the two model lines, then the first AnimLayer
    // line, whose pass result of 0 ends the walk.
    int calls = 0;
    Walk([&](int i) {
        ++calls;
        return SetAnimationComponent(doc, i);
    });
    auto* animation = doc.GetRoot()->GetComponent<kelvo::Animation>();
    ASSERT_TRUE(animation);
    ASSERT_TRUE(animation->clip);
    EXPECT_EQ(animation->clip->name, "Take 001");
    EXPECT_EQ(animation->ClipCount(), 1u);
    EXPECT_EQ(calls, 3);  // the pass ends at the first clip line
    // The clip must exist before this pass, which puts the curves into it.
    Walk([&](int i) { return GetAnimations(doc, i); });
    const kelvo::AnimationClip& clip = *animation->clip;
    // Two curve nodes give three bindings each, because channels without a curve are bound as
    // constants.
    ASSERT_EQ(clip.Bindings().size(), 6u);
    const kelvo::AnimationCurve* x = clip.FindCurve("B/C", "localPosition.x");
    ASSERT_TRUE(x);
    EXPECT_NEAR((*x)[1].value, -2, 1e-5f);
    const kelvo::AnimationCurve* scale = clip.FindCurve("", "localScale.y");
    ASSERT_TRUE(scale);
    EXPECT_FLOAT_EQ((*scale)[0].value, 2);
    PlayAnimations(doc);
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_EQ(clip.wrapMode, kelvo::WrapMode::Loop);
    // Starting playback already puts the first frame's values on the nodes, without waiting for
    // the engine to run a frame.
    EXPECT_NEAR(Node("B/C")->localPosition.x, -1, 1e-5f);
    EXPECT_FLOAT_EQ(doc.GetRoot()->localScale.y, 2);
    // 2/30 is the time of the second key, so the exact key value is expected rather than a blend.
    animation->Sample(2 / 30.0f);
    EXPECT_NEAR(Node("B/C")->localPosition.x, -2, 1e-5f);
}

// Rotation keys whose quaternions flip sign between neighbours are made continuous on play;
// a spot light node's rotation keys carry the spot turn.
TEST_F(AttributePasses, RotationKeysOnPlay) {
    // The lists have five values and every second one is used, so the z keys are 0, 350 and 10, at
    // 0, 2/30 and 4/30.
    const std::string objects = Model7("1", "Spot") + Light7("11", "2") + CurveNode7("20", "R", "0", "0", "0") +
                                Curve7("10", "0,0,0,0,0") + Curve7("12", "0,0,0,0,0") + Curve7("13", "0,0,350,0,10");
    const std::string connections =
        Connect7("Model::Spot, Model::RootNode", "1", "0") + Connect7("NodeAttribute::light11, Model::Spot", "11", "1") +
        Connect7("AnimLayer::BaseLayer, AnimStack::Take", "40", "30") + Connect7("AnimCurveNode::R, Model::Spot", "20", "1") +
        CurveConnection("10", "20", "R", "d|X") + CurveConnection("12", "20", "R", "d|Y") +
        CurveConnection("13", "20", "R", "d|Z");
    Quill& doc = Read(Document7(objects, connections));
    Walk([&](int i) { return SetLights(doc, i); });
    Walk([&](int i) { return SetAnimationComponent(doc, i); });
    Walk([&](int i) { return GetAnimations(doc, i); });
    const kelvo::AnimationClip& clip = *doc.GetRoot()->GetComponent<kelvo::Animation>()->clip;
    // The curves are looked up anew at each call, so the same lambda shows the keys before and
    // after playback changes them.
    auto key = [&](int i) {
        return Quat{(*clip.FindCurve("Spot", "localRotation.x"))[i].value, (*clip.FindCurve("Spot", "localRotation.y"))[i].value,
                    (*clip.FindCurve("Spot", "localRotation.z"))[i].value, (*clip.FindCurve("Spot", "localRotation.w"))[i].value};
    };
    ExpectRotation(key(0), Quat::Euler(90, 0, 0));
    // z angles 0, -350, -10 (file 0, 350, 10): -350 and -10 are one turn apart, as quaternions
    // of opposite sign.
    EXPECT_LT(kelvo::Dot(key(1), key(2)), 0);
    PlayAnimations(doc);
    // Blending neighbours of opposite sign component by component would swing the long way round.
    // Negating key 1 alone settles both pairs, to about 0.996 and 0.985, and a negated quaternion
    // is still the same rotation.
    EXPECT_GT(kelvo::Dot(key(0), key(1)), 0);
    EXPECT_GT(kelvo::Dot(key(1), key(2)), 0);
    // The spot turn is the right-hand factor, so it acts first and the animated rotation is
    // applied on top of it.
    ExpectRotation(key(2), Quat::Euler(0, 0, -10) * Quat::Euler(90, 0, 0));
}

// A document with curve nodes but no AnimLayer line has no clip: the passes bind nothing and
// playing does nothing. The animator method gives the root an animator with the controller.
TEST_F(AttributePasses, NoClipAndTheAnimatorMethod) {
    const std::string objects = Model7("1", "A") + CurveNode7("20", "T", "0", "0", "0") + Curve7("10", "1,2");
    const std::string connections = Connect7("Model::A, Model::RootNode", "1", "0") +
                                    Connect7("AnimCurveNode::T, Model::A", "20", "1") +
                                    CurveConnection("10", "20", "T", "d|X");
    Quill& doc = Read(Document7(objects, connections));
    // Without an AnimLayer line this pass adds no component, and the two calls after it have to
    // cope with its absence.
    Walk([&](int i) { return SetAnimationComponent(doc, i); });
    Walk([&](int i) { return GetAnimations(doc, i); });
    PlayAnimations(doc);
    EXPECT_EQ(doc.GetRoot()->GetComponent<kelvo::Animation>(), nullptr);

    auto controller = std::make_shared<kelvo::AnimatorController>();
    controller->name = "Walker";
    kelvo::AnimatorController::Register(controller);
    // The setting holds just a name; the controller is found through the registry, so it must be
    // registered before the component is set.
    Setting().animations.animatorController = "Walker";
    SetAnimatorComponent(doc);
    auto* animator = doc.GetRoot()->GetComponent<kelvo::ModelAnimator>();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->controller, controller);
    // The registry is reached through static functions, so an entry left in it would carry over
    // into later tests.
    kelvo::AnimatorController::Unregister("Walker");
}
