/*
 * Real exported files are taken through the read, the geometry stage and the model stage, and the
 * results are compared with numbers worked out from the files. Fixture does all of this in its
 * constructor and gathers the meshes of every worker into one map and the model links into a list
 * of child and parent names. The tests then only look things up, and what they look up lives as
 * long as their Fixture.
 */
#include <gtest/gtest.h>

#include <map>

#include "QuillTestText.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillModel.h"

using namespace Brenn::Quill;
using kelvo::Quat;
using kelvo::Vec3;

namespace {

// Member order matters: setting is declared before document, so it is destroyed after the document
// that writes its status there.
struct Fixture {
    FBXSetting setting;
    std::unique_ptr<Quill> document;
    // The pointers lead into records held by the document's workers; the map owns nothing and must
    // not be used once the document is gone.
    std::map<std::string, const KFbxMesh*> meshes;  // by geometry key
    std::vector<std::pair<std::string, std::string>> nodes;  // child, parent

    // Steps depend on each other: the stages need the finished read, and the meshes are collected
    // only after both stages report ready. The checks are EXPECT ones because the ASSERT macros
    // return from the function, which a constructor does not allow.
    explicit Fixture(const std::string& name, RunnningMethode method = RunnningMethode::MainThread) {
        setting.paths.runnningMethode = method;
        setting.paths.maxThreads = 4;
        setting.paths.urlModels = std::string(QUILL_FIXTURES) + "/";
        setting.paths.filename = name;
        document = std::make_unique<Quill>(setting);
        document->Load();
        // With AsyncThread, Load may return while the read is still going on; with MainThread the
        // condition should hold at once.
        EXPECT_TRUE(Testing::WaitWithin([this] { return !document->IsRunning(); })) << name;
        document->GetGeometries();
        document->GetModels();
        EXPECT_TRUE(Testing::WaitWithin([this] {
            return document->IsGeometriesReady() && document->IsLclTransformReady();
        })) << name;
        // Workers are numbered from 1, and a number may have no worker behind it. If two workers
        // held the same key, the later one would win.
        for (int t = 1; t <= document->GeometryWorkers(); ++t)
            if (auto* worker = document->Geometries(t))
                for (const auto& entry : worker->Entries()) meshes[entry.key] = &worker->RecordOf(entry);
        Quill& doc = *document;
        for (int i = doc.PassFrom(); i < doc.GetListCount() - doc.PassSkip(); i += doc.PassSkip())
            if (doc.Pass(i, ModelPass, [&](const Connection& c) { nodes.emplace_back(c.childName, c.parentName); }) == 0)
                break;
    }
    const QuillModel& Models() const { return *document->Models(); }
};

// Corners may stand in the mesh's own list or in its submeshes, so both are added up before
// dividing by three: 36 corners make 12 triangles.
std::size_t TriangleCount(const KFbxMesh& mesh) {
    std::size_t count = mesh.triangles.size();
    for (const auto& s : mesh.submeshes) count += s.triangles.size();
    return count / 3;
}

}  // namespace

TEST(Fixtures, MayaCube74) {
    Fixture f("maya_cube_7400_ascii");
    EXPECT_EQ(f.document->GetSDK(), FBX::SDK2014);
    EXPECT_EQ(f.nodes, (std::vector<std::pair<std::string, std::string>>{{"pCube1", "RootNode"}}));
    // Must come before the lookup, since operator[] on a missing key would insert a null pointer.
    ASSERT_EQ(f.meshes.count("1907663073408"), 1u);
    const KFbxMesh& cube = *f.meshes["1907663073408"];
    EXPECT_EQ(TriangleCount(cube), 12u);
    // Worked through the file's arrays: of the 36 corners after the quad split, 13 match their
    // control point's first corner in normal and UV.
    EXPECT_EQ(cube.vertices.size(), 31u);
    // The 8 control points and the 36 - 13 = 23 corners that do not match give 31 vertices. Every
    // added vertex brings a normal, so the two lists stay equally long.
    EXPECT_EQ(cube.vertices.size(), cube.normals.size());
    EXPECT_EQ(cube.submeshes.size(), 1u);
}

TEST(Fixtures, SlimeNamesKeepTheirNamespace) {
    Fixture f("maya_slime_7500_ascii", RunnningMethode::AsyncThread);
    const auto& models = f.Models();
    ASSERT_EQ(models.GetCount(), 16);
    EXPECT_EQ(models.GetName(0), "Slime_002:Slime_Body_high");
    EXPECT_NE(models.FindByName("Slime_002:Slime_Body_low"), nullptr);
    // Ctrl_bottom: "Lcl Translation" -25.9147,0,0 and "Lcl Scaling" 0.562692 in the file.
    const auto* bottom = models.FindByName("Slime_002:Ctrl_bottom");
    ASSERT_NE(bottom, nullptr);
    // Positions are divided by 100 and change sign in x, so -25.9147 becomes 0.259147. Scaling is
    // taken over unchanged.
    EXPECT_NEAR(bottom->LclPosition.x, 0.259147f, 1e-5);
    EXPECT_NEAR(bottom->LclScaling.x, 0.562692f, 1e-5);
    // Stays false if the child has no link at all, so a missing link fails the test as a wrong
    // parent does.
    bool found = false;
    for (const auto& [child, parent] : f.nodes)
        if (child == "Slime_002:Slime_Body_high") found = parent == "RootNode";
    EXPECT_TRUE(found);
    EXPECT_EQ(f.meshes.size(), 2u);
    EXPECT_EQ(TriangleCount(*f.meshes["1579360673936"]), 3904u);
    EXPECT_EQ(TriangleCount(*f.meshes["1579360694320"]), 976u);
}

TEST(Fixtures, NodeAttributeZooKeysMeshesByGeometryId) {
    Fixture f("maya_node_attribute_zoo_7500_ascii");
    // Three mesh geometries among sixteen geometry objects: the NURBS ones are not decoded.
    ASSERT_EQ(f.meshes.size(), 3u);
    EXPECT_EQ(TriangleCount(*f.meshes["2830728277856"]), 12u);
    EXPECT_EQ(TriangleCount(*f.meshes["2830728272864"]), 180u);
    EXPECT_EQ(TriangleCount(*f.meshes["2830728273280"]), 20u);
}

TEST(Fixtures, MotionBuilderLightsHaveTransformsOfEveryObject) {
    Fixture f("motionbuilder_lights_7700_ascii");
    // A version that maps to no known SDK value is not an error: the stages still run.
    EXPECT_EQ(f.document->GetSDK(), FBX::SDKUnknown);
    // Strictly more, because some transforms belong to objects for which ModelPass reports no
    // link.
    EXPECT_GT(f.Models().GetCount(), static_cast<int>(f.nodes.size()));
}

TEST(Fixtures, BlenderCube61) {
    Fixture f("blender_279_default_6100_ascii");
    EXPECT_EQ(f.document->GetSDK(), FBX::SDK2010);
    std::vector<std::string> children;
    for (const auto& [child, parent] : f.nodes) {
        children.push_back(child);
        EXPECT_EQ(parent, std::string(f.document->RootName()));
    }
    EXPECT_EQ(children, (std::vector<std::string>{"Cube", "Lamp", "Camera"}));
    // Cube: "Lcl Rotation" -90,0,0; six quads on eight corners, no UVs, normals per corner.
    const auto* cube = f.Models().FindByName("Cube");
    ASSERT_NE(cube, nullptr);
    // Compared by angle and not by component, as a quaternion and its negative describe the same
    // rotation.
    EXPECT_NEAR(kelvo::Angle(cube->LclRotation, Quat::Euler(-90, 0, 0)), 0, 0.01);
    // In this version the mesh is keyed by its model's name, where the version 7 files above use
    // the geometry id.
    ASSERT_EQ(f.meshes.count("Cube"), 1u);
    const KFbxMesh& mesh = *f.meshes["Cube"];
    EXPECT_EQ(TriangleCount(mesh), 12u);
    // Of the 36 corners after the quad split, 14 share their control point's first-corner face
    // (worked through the index array 0,1,2,-4,4,7,6,-6,0,4,5,-2,1,5,6,-3,2,6,7,-4,4,0,3,-8).
    EXPECT_EQ(mesh.vertices.size(), 8u + 36u - 14u);
    EXPECT_FALSE(mesh.hasSubmeshes);
}

// The file gives one normal for each control point. The lists must still be equally long in the
// finished mesh, where any vertex added by a split needs its own normal too.
TEST(Fixtures, ZBrushByVerticeNormalsStayPerControlPoint) {
    Fixture f("zbrush_d20_7500_ascii");
    ASSERT_EQ(f.meshes.size(), 2u);
    for (const auto& [key, mesh] : f.meshes) {
        EXPECT_TRUE(mesh->hasSubmeshes) << key;
        EXPECT_EQ(mesh->normals.size(), mesh->vertices.size()) << key;
    }
}
