/*
 * Checks how model objects in FBX text become records with an id, a name and a converted position,
 * rotation and scale. The helpers write object text, a Loaded document reads it on construction,
 * and RunModels then runs the model stage, whose records are read by index, id or name. Several
 * cases turn on where the search for an object's properties ends.
 */
#include <gtest/gtest.h>

#include "QuillTestText.h"
#include "fbx/stages/QuillModel.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
using kelvo::Quat;
using kelvo::Vec3;

namespace {

std::string Model7(const std::string& id, const std::string& name, const std::string& body) {
    // Objects end their property window with "Shading:", as real ones do; without it the
    // window of the last object would reach the connections header.
    return "\tModel: " + id + ", \"Model::" + name + "\", \"Mesh\" {\n" + body + "\t\tShading: T\n\t}\n";
}

// The values follow the "A" field unquoted, so a caller passes them as one comma-separated text
// such as 100,200,300.
std::string Property(const char* name, const char* values) {
    return std::string("\t\t\tP: \"") + name + "\", \"" + name + "\", \"\", \"A\"," + values + "\n";
}

void ExpectRotation(Quat actual, Quat expected) {
    EXPECT_NEAR(kelvo::Angle(actual, expected), 0.0f, 0.01f)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// The stage has to run before its records are read, and doc must stay alive for as long as the
// returned reference is used.
const QuillModel& RunModels(Loaded& doc) {
    doc->GetModels();
    return *doc->Models();
}

}  // namespace

// The Y and Z angles change sign while X keeps its own, and the factors multiply in the order Z,
// Y, X: 10,30,45 gives rz(-45) * ry(-30) * rx(10).
TEST(ToQuaternion, ConvertsFileAngles) {
    auto rx = [](float a) { return Quat::Euler(a, 0, 0); };
    auto ry = [](float a) { return Quat::Euler(0, a, 0); };
    auto rz = [](float a) { return Quat::Euler(0, 0, a); };
    struct Case {
        Vec3 file;
        Quat expected;
    } cases[] = {
        {{0, 90, 0}, ry(-90)},
        {{90, 0, 0}, rx(90)},
        {{0, 30, 45}, ry(-30) * rz(-45)},
        {{10, 30, 45}, rz(-45) * ry(-30) * rx(10)},
        {{0, 0, 0}, Quat::Identity()},
    };
    for (const auto& c : cases) ExpectRotation(ToQuaternion(c.file), c.expected);
    // Only x is mirrored: 100, 200, 300 at a scale of 0.01 gives -1, 2, 3.
    EXPECT_EQ(ToPosition({100, 200, 300}, 0.01f), (Vec3{-1, 2, 3}));
}

TEST(QuillModel, ReadsTransformsInTheWindow) {
    std::string objects =
        Model7("1", "A", Property("Lcl Translation", "100,200,300") + Property("Lcl Rotation", "0,90,0") +
                             Property("Lcl Scaling", "2,2,2") + "\t\tShading: T\n") +
        // B's own window ends at Shading: the next object's translation is not B's.
        Model7("2", "B", "\t\tShading: Y\n") + Model7("3", "C", Property("Lcl Translation", "5,0,0"));
    Loaded doc(Document7(objects));
    const QuillModel& models = RunModels(doc);
    ASSERT_EQ(models.GetCount(), 3);
    EXPECT_EQ(models.GetName(0), "A");
    EXPECT_EQ(models.Records()[0].id, "1");
    EXPECT_EQ(models.GetPosition(0), (Vec3{-1, 2, 3}));
    ExpectRotation(models.GetRotation(0), Quat::Euler(0, -90, 0));
    EXPECT_EQ(models.GetScale(0), (Vec3{2, 2, 2}));
    EXPECT_EQ(models.GetPosition(1), (Vec3{0, 0, 0}));
    EXPECT_NEAR(models.GetPosition(2).x, -0.05f, 1e-7);
}

TEST(QuillModel, WindowIsTwentyFourLinesInVersion7) {
    std::string filler;
    for (int k = 0; k < 23; ++k) filler += "\t\tfiller\n";
    // Near's scaling is the 24th line below its Model line and is still read; Far's extra line
    // pushes it to the 25th, so its scale stays at 1,1,1.
    std::string objects = Model7("1", "Near", filler + Property("Lcl Scaling", "3,3,3")) +
                          Model7("2", "Far", filler + "\t\tmore\n" + Property("Lcl Scaling", "3,3,3"));
    Loaded doc(Document7(objects));
    const QuillModel& models = RunModels(doc);
    EXPECT_EQ(models.GetScale(0), (Vec3{3, 3, 3}));
    EXPECT_EQ(models.GetScale(1), (Vec3{1, 1, 1}));
}

TEST(QuillModel, ConnectionsHeaderEndsTheStage) {
    // B's window meets the header: B is not stored and C is never read.
    std::string text = Header() + Model7("1", "A", "") + "\tModel: 2, \"Model::B\", \"Null\" {\nConnections:  {\n" +
                       Model7("3", "C", "");
    // A is stored although this version 7 text has no "Objects:" line.
    Loaded doc(text);
    const QuillModel& models = RunModels(doc);
    EXPECT_TRUE(models.IsDone());
    ASSERT_EQ(models.GetCount(), 1);
    EXPECT_EQ(models.GetName(0), "A");
}

TEST(QuillModel, NamesKeepColonsAndLookupsWork) {
    // Only the leading "Model::" is cut from a name, so the single colon inside it stays. Repeated
    // ids and names still give one record per object, hence the count of 3.
    std::string objects = Model7("7", "Slime_002:Body_high", Property("Lcl Translation", "100,0,0")) +
                          Model7("7", "Wheel", "") + Model7("9", "Wheel", Property("Lcl Scaling", "4,4,4"));
    Loaded doc(Document7(objects));
    const QuillModel& models = RunModels(doc);
    ASSERT_EQ(models.GetCount(), 3);
    EXPECT_EQ(models.GetName(0), "Slime_002:Body_high");
    ASSERT_NE(models.FindById("7"), nullptr);
    EXPECT_EQ(models.FindById("7")->name, "Slime_002:Body_high");  // repeated id: the first one
    ASSERT_NE(models.FindByName("Wheel"), nullptr);
    EXPECT_EQ(models.FindByName("Wheel")->LclScaling, (Vec3{4, 4, 4}));  // the last object applied wins
    EXPECT_EQ(models.FindByName("Nobody"), nullptr);
}

TEST(QuillModel, Version61ReadsToTheObjectEndInTheObjectsSectionOnly) {
    std::string filler;
    // Sixty lines put the translation far beyond the 24 lines that version 7 allows, so it is
    // found only if the search runs on to the object's end.
    for (int k = 0; k < 60; ++k) filler += "\t\tProperty: \"x\", \"int\", \"\",0\n";
    std::string text = Header("6.1.0") + "Objects:  {\n\tModel: \"Model::Cube\", \"Mesh\" {\n\t\tProperties60:  {\n" +
                       filler + "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A\",100,0,0\n\t\t}\n"
                       "\t\tShading: T\n\t}\n\tModel: \"Model::Next\", \"Null\" {\n\t}\n}\n"
                       "Relations:  {\n\tModel: \"Model::Cube\", \"Mesh\" {\n\t}\n}\n"
                       "Connections:  {\n\tConnect: \"OO\", \"Model::Cube\", \"Model::Scene\"\n}\n";
    Loaded doc(text);
    const QuillModel& models = RunModels(doc);
    // Relations repeats the Cube line; taking it for a model would make the count 3.
    ASSERT_EQ(models.GetCount(), 2);
    EXPECT_EQ(models.GetName(0), "Cube");
    EXPECT_EQ(models.GetPosition(0), (Vec3{-1, 0, 0}));
    EXPECT_EQ(models.GetName(1), "Next");
    EXPECT_EQ(models.GetPosition(1), (Vec3{0, 0, 0}));
}
