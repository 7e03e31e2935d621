// The light and camera stages on small texts and on real files: which headers they read and what
// each property line gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuillTestText.h"
#include "fbx/stages/QuillCameras.h"
#include "fbx/stages/QuillLights.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;

namespace {

std::string Attribute(const std::string& id, const std::string& name, const std::string& type,
                      const std::string& properties) {
    return "\tNodeAttribute: " + id + ", \"NodeAttribute::" + name + "\", \"" + type + "\" {\n\t\tProperties70:  {\n" +
           properties + "\t\t}\n\t\tTypeFlags: \"" + type + "\"\n\t}\n";
}

std::string P(const std::string& name, const std::string& values) {
    return "\t\t\tP: \"" + name + "\", \"Number\", \"\", \"A\"," + values + "\n";
}

// Loaded from a fixture's text, split as a local file would be (any line end).
struct FixtureDocument {
    FBXSetting setting;
    std::unique_ptr<Quill> document;
    explicit FixtureDocument(const std::string& name) {
        setting.paths.runnningMethode = RunnningMethode::MainThread;
        setting.paths.urlModels = std::string(QUILL_FIXTURES) + "/";
        setting.paths.filename = name;
        document = std::make_unique<Quill>(setting);
        document->Load();
    }
};

}  // namespace

TEST(QuillLights, PropertiesOnTheFirstFiveLines) {
    struct Case {
        const char* what;
        std::string properties;
        int type;
        float range, outerAngle;
        kelvo::Color color;
    } cases[] = {
        {"spot", P("LightType", "2") + P("OuterAngle", "45") + P("Intensity", "100"), 2, 100, 45, {1, 1, 1, 1}},
        {"colour", P("Color", "1,0.5,0"), 0, 100, 30, {1, 0.5f, 0, 1}},
        // OuterAngle ends the examination: a later Intensity is not read.
        {"angle ends", P("OuterAngle", "20") + P("Intensity", "7"), 0, 100, 20, {1, 1, 1, 1}},
        // The fifth property line stands 6 lines below the header.
        {"beyond the window", P("A", "0") + P("B", "0") + P("C", "0") + P("OuterAngle", "45"), 0, 100, 30, {1, 1, 1, 1}},
        {"not numbers", P("LightType", "x") + P("Intensity", "y"), 0, 100, 30, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        Loaded doc(Document7(Attribute("7", "", "Light", c.properties)));
        doc->GetLights();
        ASSERT_TRUE(doc->IsLightsReady()) << c.what;
        const auto* light = doc->Lights()->GetProperty("7");
        ASSERT_TRUE(light) << c.what;
        EXPECT_EQ(light->lighType, c.type) << c.what;
        EXPECT_FLOAT_EQ(light->range, c.range) << c.what;
        EXPECT_FLOAT_EQ(light->intensity, 1) << c.what;
        EXPECT_FLOAT_EQ(light->outerAngle, c.outerAngle) << c.what;
        EXPECT_EQ(light->color, c.color) << c.what;
    }
}

// Named and unnamed attribute headers are both lights; other sub-types, property texts and
// 6.1 attribute names are not.
TEST(QuillLights, HeadersWhateverTheName) {
    const std::string objects = Attribute("1", "", "Light", P("LightType", "1")) +
                                Attribute("2", "SpotLook", "Light", P("LightType", "2")) +
                                Attribute("3", "Cam", "Camera", "") + Attribute("4", "Rig", "CameraStereo", "") +
                                "\tModel: 5, \"Model::Light\", \"Light\" {\n\t}\n" +
                                "\t\tNodeAttributeName: \"NodeAttribute::Light\", \"Light\" {\n";
    Loaded doc(Document7(objects));
    doc->GetLights();
    doc->GetCameras();
    EXPECT_EQ(doc->Lights()->Count(), 2u);
    EXPECT_EQ(doc->Lights()->GetProperty("2")->name, "SpotLook");
    EXPECT_EQ(doc->Lights()->GetProperty("2")->lighType, 2);
    EXPECT_EQ(doc->Lights()->GetProperty("3"), nullptr);
    EXPECT_EQ(doc->Cameras()->Count(), 1u);
    EXPECT_NE(doc->Cameras()->GetProperty("3"), nullptr);
}

TEST(QuillCameras, FieldOfView) {
    struct Case {
        const char* what;
        std::string properties;
        float fieldOfView;
    } cases[] = {
        {"read", P("FieldOfView", "37.5"), 37.5f},
        {"missing", P("FocalLength", "35"), 60},
        {"up lines are not it", P("FieldOfViewUp", "10") + P("FieldOfView", "45"), 45},
        {"beyond twelve lines",
         P("A", "0") + P("B", "0") + P("C", "0") + P("D", "0") + P("E", "0") + P("F", "0") + P("G", "0") +
             P("H", "0") + P("I", "0") + P("J", "0") + P("FieldOfView", "45"),
         60},
        {"not a number", P("FieldOfView", "wide"), 60},
    };
    for (const auto& c : cases) {
        Loaded doc(Document7(Attribute("9", "camera1", "Camera", c.properties)));
        doc->GetCameras();
        ASSERT_TRUE(doc->IsCamerasReady()) << c.what;
        const auto* camera = doc->Cameras()->GetProperty("9");
        ASSERT_TRUE(camera) << c.what;
        EXPECT_FLOAT_EQ(camera->fieldOfView, c.fieldOfView) << c.what;
        EXPECT_EQ(camera->lookAt, (kelvo::Vec3{0, 1, 0})) << c.what;
    }
}

// Two attributes with one id keep the first; a header at the very end reads no line beyond it.
TEST(QuillLights, RepeatedIdsAndTruncatedText) {
    Loaded doc(Header() + "Objects:  {\n" + Attribute("1", "a", "Light", P("Intensity", "5")) +
               Attribute("1", "b", "Light", P("Intensity", "6")) +
               "\tNodeAttribute: 2, \"NodeAttribute::c\", \"Light\" {");
    doc->GetLights();
    doc->GetCameras();
    ASSERT_TRUE(doc->IsLightsReady());
    EXPECT_FLOAT_EQ(doc->Lights()->GetProperty("1")->range, 5);
    EXPECT_NE(doc->Lights()->GetProperty("2"), nullptr);
    EXPECT_TRUE(doc->IsCamerasReady());
}

// The nine lights of the MotionBuilder file, all named; values from the file's property lines.
TEST(QuillLightsFixture, MotionBuilderLights) {
    FixtureDocument fixture("motionbuilder_lights_7700_ascii");
    Quill& doc = *fixture.document;
    ASSERT_FALSE(doc.ReadFailed());
    doc.GetLights();
    doc.GetCameras();
    const QuillLights& lights = *doc.Lights();
    EXPECT_EQ(lights.Count(), 9u);
    const auto* constant = lights.GetProperty("1504375673600");  // PointConstant: only CastShadows
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant->name, "PointConstant");
    EXPECT_EQ(constant->lighType, 0);
    EXPECT_FLOAT_EQ(constant->range, 100);
    EXPECT_EQ(constant->color, (kelvo::Color{1, 1, 1, 1}));
    const auto* linear = lights.GetProperty("1504375664384");  // PointLinear
    EXPECT_FLOAT_EQ(linear->range, 50);
    EXPECT_NEAR(linear->color.r, 0.2f, 1e-6f);
    EXPECT_NEAR(linear->color.g, 0.4f, 1e-6f);
    EXPECT_NEAR(linear->color.b, 0.6f, 1e-6f);
    const auto* spot = lights.GetProperty("1504375666112");  // SpotCubic
    EXPECT_EQ(spot->lighType, 2);
    EXPECT_FLOAT_EQ(spot->range, 130);
    EXPECT_FLOAT_EQ(spot->outerAngle, 30);
    // Seven producer cameras (the camera switcher is another sub-type), each of 40 degrees.
    EXPECT_EQ(doc.Cameras()->Count(), 7u);
    EXPECT_FLOAT_EQ(doc.Cameras()->GetProperty("1504060097248")->fieldOfView, 40);
}

TEST(QuillLightsFixture, DuckAndMayaChart) {
    {
        // One document holds the import at a time.
        FixtureDocument duck("duck");
        duck.document->GetLights();
        duck.document->GetCameras();
        EXPECT_EQ(duck.document->Lights()->GetProperty("39984128")->lighType, 1);
        EXPECT_FLOAT_EQ(duck.document->Cameras()->GetProperty("39870592")->fieldOfView, 37.8492f);
    }

    FixtureDocument chart("maya_material_chart_7700_ascii");
    chart.document->GetLights();
    chart.document->GetCameras();
    const auto* light = chart.document->Lights()->GetProperty("2888119121920");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->name, "");
    EXPECT_EQ(light->lighType, 1);
    EXPECT_FLOAT_EQ(light->range, 314.159271240234f);
    // Maya writes no field of view.
    EXPECT_FLOAT_EQ(chart.document->Cameras()->GetProperty("2887748873792")->fieldOfView, 60);
}

// Version 6.1 keeps its lights and cameras in model objects: the stages find none.
TEST(QuillLightsFixture, Version61HasNoAttributes) {
    FixtureDocument blob("max2009_blob_6100_ascii");
    blob.document->GetLights();
    blob.document->GetCameras();
    EXPECT_TRUE(blob.document->IsLightsReady());
    EXPECT_EQ(blob.document->Lights()->Count(), 0u);
    EXPECT_EQ(blob.document->Cameras()->Count(), 0u);
}
