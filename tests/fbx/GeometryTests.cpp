#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "QuillTestText.h"
#include "fbx/stages/QuillGeometries.h"
#include "platform/core/Log.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
using kelvo::Vec3;

namespace {

// Every decoded mesh of the document, by key, over all workers.
std::map<std::string, const KFbxMesh*> Decode(Loaded& doc) {
    doc->GetGeometries();
    EXPECT_TRUE(WaitWithin([&] { return doc->IsGeometriesReady(); }));
    std::map<std::string, const KFbxMesh*> meshes;
    for (int t = 1; t <= doc->GeometryWorkers(); ++t)
        if (auto* worker = doc->Geometries(t))
            for (const auto& entry : worker->Entries()) meshes[entry.key] = &worker->RecordOf(entry);
    return meshes;
}

std::vector<int> AllTriangles(const KFbxMesh& mesh) {
    if (!mesh.hasSubmeshes) return mesh.triangles;
    std::vector<int> all;
    for (const auto& s : mesh.submeshes) all.insert(all.end(), s.triangles.begin(), s.triangles.end());
    return all;
}

const std::string Square = "0,0,0, 1,0,0, 1,1,0, 0,1,0";

}  // namespace

TEST(GetMesh, SplitsQuadsAndExchangesWinding) {
    struct Case {
        std::string vertices, indices;
        std::vector<int> triangles;
    } cases[] = {
        {"0,0,0,1,0,0,0,1,0", "0,1,-3", {2, 1, 0}},
        {Square, "0,1,2,-4", {3, 2, 1, 3, 1, 0}},
        {Square + ",2,2,2", "0,1,2,-4,1,4,-3", {3, 2, 1, 2, 4, 1, 3, 1, 0}},
        {Square, "0,-2,0,1,2,-4", {3, 2, 1, 3, 1, 0}},  // a line is no face
    };
    for (const auto& c : cases) {
        Loaded doc(Document7(Geometry7("5", c.vertices, c.indices)));
        auto meshes = Decode(doc);
        ASSERT_EQ(meshes.count("5"), 1u);
        EXPECT_EQ(AllTriangles(*meshes["5"]), c.triangles) << c.indices;
    }
}

TEST(GetMesh, ScalesAndMirrorsPositions) {
    Loaded doc(Document7(Geometry7("5", "100,0,0, 0,100,0, 0,0,100", "0,1,-3")));
    auto meshes = Decode(doc);
    EXPECT_EQ(meshes["5"]->vertices, (std::vector<Vec3>{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(GetMesh, NGonEmptiesOnlyItsOwnGeometry) {
    Loaded doc(Document7(Geometry7("1", Square + ",5,5,5", "0,1,2,3,-5") + Geometry7("2", Square, "0,1,2,-4")));
    auto meshes = Decode(doc);
    EXPECT_EQ(doc.setting.Status, FBXStatus::NGonsNotSupported);
    EXPECT_TRUE(meshes["1"]->IsEmpty());
    EXPECT_EQ(meshes["2"]->vertices.size(), 4u);
}

TEST(GetMesh, ReusesOnlyEqualWholeBlocks) {
    // 1 and 3 are equal blocks; 2 has 1's positions but other polygons; 4 has no positions.
    std::string objects = Geometry7("1", Square, "0,1,2,-4") + Geometry7("2", Square, "0,1,-3") +
                          Geometry7("4", "", "0,1,-3") + Geometry7("3", Square, "0,1,2,-4");
    Loaded doc(Document7(objects));
    auto meshes = Decode(doc);
    auto* worker = doc->Geometries(1);
    ASSERT_EQ(worker->Entries().size(), 4u);
    EXPECT_EQ(worker->Records().size(), 3u);
    EXPECT_EQ(worker->Entries()[3].record, worker->Entries()[0].record);
    EXPECT_EQ(AllTriangles(*meshes["2"]).size(), 3u);
    EXPECT_TRUE(meshes["4"]->IsEmpty());
    EXPECT_EQ(AllTriangles(*meshes["3"]), AllTriangles(*meshes["1"]));
}

// Workers take runs of consecutive geometries until none is left: small geometries go together
// in one run, so one worker takes them all; geometries of a release stretch or more each make a
// run of their own. Every geometry is decoded once, whoever takes it, in order within a worker.
TEST(GetMesh, WorkersShareRunsOfGeometries) {
    struct Case {
        int geometries;
        std::size_t padding;  // bytes of extra layer text per geometry
        bool oneRun;
    } cases[] = {{7, 0, true}, {7, QuillGeometries::ReleaseStretch, false}};
    for (const Case& c : cases) {
        std::string objects;
        const std::string padding = c.padding ? "\t\tUserData: \"" + std::string(c.padding, 'x') + "\"\n" : "";
        for (int k = 0; k < c.geometries; ++k)
            objects += Geometry7(std::to_string(100 + k), "0,0,0,1,0,0,0," + std::to_string(k + 1) + ",0", "0,1,-3", padding);
        Loaded doc(Document7(objects), RunnningMethode::AsyncThread, 4);
        auto meshes = Decode(doc);
        std::vector<int> all;
        std::size_t runs = 0;
        for (int t = 1; t <= doc->GeometryWorkers(); ++t) {
            int previous = -2;
            for (const auto& entry : doc->Geometries(t)->Entries()) {
                all.push_back(entry.ordinal);
                if (entry.ordinal != previous + 1) ++runs;
                previous = entry.ordinal;
            }
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        if (c.oneRun) {
            EXPECT_EQ(runs, 1u);
        }
        ASSERT_EQ(meshes.size(), 7u);
        EXPECT_FLOAT_EQ(meshes["106"]->vertices[2].y, 0.07f);
    }
}

// One worker on the frame loop; on workers one per job slot, up to a bound.
TEST(GetMesh, WorkerCountFollowsTheJobLimit) {
    struct Case {
        RunnningMethode method;
        int maxThreads, workers;
    } cases[] = {{RunnningMethode::MainThread, 4, 1}, {RunnningMethode::AsyncThread, 1, 1},
                 {RunnningMethode::AsyncThread, 2, 2}, {RunnningMethode::AsyncThread, 3, 3},
                 {RunnningMethode::AsyncThread, 4, 4}, {RunnningMethode::AsyncThread, 64, Quill::MaxGeometryWorkers}};
    for (const Case& c : cases) {
        FBXSetting setting;
        setting.paths.runnningMethode = c.method;
        setting.paths.maxThreads = c.maxThreads;
        EXPECT_EQ(Quill::GeometryWorkerCount(setting), c.workers) << c.maxThreads;
    }
}

// The build hook runs on the worker once it has decoded its share; the worker is done after it,
// with no frame needed.
TEST(GetMesh, BuildHookRunsOnTheWorkerBeforeDone) {
    Loaded doc(Document7(Geometry7("1", Square, "0,1,2,-4")), RunnningMethode::AsyncThread, 2);
    std::atomic<int> built{0};
    std::atomic<bool> onFrameThread{false};
    const auto frameThread = std::this_thread::get_id();
    doc->GetGeometries([&](QuillGeometries& worker) {
        onFrameThread = onFrameThread || std::this_thread::get_id() == frameThread;
        built += static_cast<int>(worker.Entries().size());
    });
    ASSERT_TRUE(WaitWithin([&] { return doc->IsGeometriesReady(); }));
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(onFrameThread);
}

TEST(GetMesh, MappingIsReadFromTheLayer) {
    const std::string cornerNormals = "0,0,1,0,0,1,0,0,1,0,0,1";
    const std::string pointNormals = "0,0,1,0,1,0,1,0,0,0,0,-1";
    // A quad with one normal per control point keeps its four normals, per control point.
    Loaded byVertice(Document7(Geometry7("1", Square, "0,1,2,-4", NormalLayer("ByVertice", pointNormals))));
    auto a = Decode(byVertice);
    EXPECT_EQ(a["1"]->normals, (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}));
    EXPECT_TRUE(a["1"]->hasSubmeshes);
    byVertice.document.reset();
    // Per-corner normals are reshaped with the quad: six corners, all one normal, no split.
    Loaded byCorner(Document7(Geometry7("1", Square, "0,1,2,-4", NormalLayer("ByPolygonVertex", cornerNormals))));
    auto b = Decode(byCorner);
    EXPECT_EQ(b["1"]->vertices.size(), 4u);
    EXPECT_EQ(b["1"]->normals, (std::vector<Vec3>(4, Vec3{-0.0f, 0, 1})));
    EXPECT_FALSE(b["1"]->hasSubmeshes);
}

TEST(GetMesh, MaterialsAndUVs) {
    std::string layers = UVLayer("0,0,1,0,1,1,0,1", "0,1,2,3") + MaterialLayer("2");
    Loaded doc(Document7(Geometry7("1", Square, "0,1,2,-4", layers)));
    auto meshes = Decode(doc);
    const KFbxMesh& mesh = *meshes["1"];
    ASSERT_EQ(mesh.submeshes.size(), 3u);
    EXPECT_TRUE(mesh.submeshes[0].triangles.empty());
    EXPECT_EQ(mesh.submeshes[2].triangles.size(), 6u);
    EXPECT_EQ(mesh.uvs, (std::vector<kelvo::Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

// "ByVertice" UVs go with the control points, straight or through their index: the quad keeps
// its four vertices, each with its point's UV (3ds Max writes its UVs so).
TEST(GetMesh, UVsByControlPoint) {
    using kelvo::Vec2;
    struct Case {
        std::string layer;
        std::vector<Vec2> uvs;
    } cases[] = {
        {UVLayer("0,0,1,0,1,1,0,1", "", "ByVertice"), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {UVLayer("0,0,1,0,1,1,0,1", "3,2,1,0", "ByVertice"), {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {UVLayer("0.5,0.5,1,0", "1,0,1", "ByVertice"), {{1, 0}, {0.5, 0.5}, {1, 0}, {0, 0}}},  // index too short
        {UVLayer("0,0,1,0,1,1,0,1", "0,1,2,3"), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        Loaded doc(Document7(Geometry7("1", Square, "0,1,2,-4", c.layer)));
        auto meshes = Decode(doc);
        EXPECT_EQ(meshes["1"]->vertices.size(), 4u) << c.layer;
        EXPECT_EQ(meshes["1"]->uvs, c.uvs) << c.layer;
    }
    // Version 6.1, as 3ds Max writes it: the table alone, one UV per control point.
    std::string text = Header("6.1.0") + "Objects:  {\n\tModel: \"Model::Quad\", \"Mesh\" {\n"
                       "\t\tVertices: 0,0,0,100,0,0,100,100,0,0,100,0\n\t\tPolygonVertexIndex: 0,1,2,-4\n"
                       "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByVertice\"\n"
                       "\t\t\tNormals: 0,0,1,0,0,1,0,0,1,0,0,1\n\t\t}\n"
                       "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"ByVertice\"\n"
                       "\t\t\tUV: 0,0,1,0,1,1,0,1\n\t\t}\n\t\tLayer: 0 {\n\t\t}\n\t}\n}\n";
    Loaded doc(text);
    auto meshes = Decode(doc);
    EXPECT_EQ(meshes["Quad"]->uvs, (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
}

TEST(GetMesh2010, ReadsVersion61Arrays) {
    // Values wrap over lines, "MultiLayer:" precedes the arrays, "Edges:" follows the indices,
    // "LayerElementUV:" must not pass for a UV array, and there is no "UVIndex:".
    std::string text = Header("6.1.0") + "Objects:  {\n\tModel: \"Model::Quad\", \"Mesh\" {\n\t\tMultiLayer: 0\n"
                       "\t\tVertices: 0,0,0,100,0,0,\n\t\t100,100,0,0,100,0\n"
                       "\t\tPolygonVertexIndex: 0,1,2,-4\n\t\tEdges: 0,1,2,3\n\t\tGeometryVersion: 124\n"
                       "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                       "\t\t\tUV: 0,0,1,0,1,1,0,1,0.5,0.5,0.5,0.5\n\t\t}\n\t\tLayer: 0 {\n\t\t}\n\t}\n}\n"
                       "Relations:  {\n\tModel: \"Model::Quad\", \"Mesh\" {\n\t}\n}\n";
    Loaded doc(text);
    auto meshes = Decode(doc);
    ASSERT_EQ(meshes.size(), 1u);
    const KFbxMesh& mesh = *meshes["Quad"];
    ASSERT_GE(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[2], (Vec3{-1, 1, 0}));
    EXPECT_EQ(AllTriangles(mesh).size(), 6u);
    // The UV table serves as the corner list (six values), so the first UV is (1, 1) after the
    // winding exchange, not a value read from "LayerElementUV: 0 {".
    ASSERT_EQ(mesh.uvs.size(), mesh.vertices.size());
    EXPECT_EQ(mesh.uvs[3], (kelvo::Vec2{1, 1}));
}

// A worker whose mesh building throws still ends, but leaves UnknownError and an error line, so
// the import cannot end as Success.
TEST(GetMesh, ThrowingBuildHookEndsWithUnknownError) {
    for (RunnningMethode method : {RunnningMethode::MainThread, RunnningMethode::AsyncThread}) {
        std::mutex linesLock;
        std::vector<std::string> errors;
        const int listener =
            kelvo::Log::Subscribe([&](const std::string& message, const std::string&, kelvo::LogLevel level) {
                std::lock_guard lock(linesLock);
                if (level == kelvo::LogLevel::Error) errors.push_back(message);
            });
        Loaded doc(Document7(Geometry7("1", Square, "0,1,2,-4")), method, 2);
        doc->GetGeometries([](QuillGeometries&) { throw std::runtime_error("no room for the mesh"); });
        const bool ready = WaitWithin([&] { return doc->IsGeometriesReady(); });
        kelvo::Log::Unsubscribe(listener);
        ASSERT_TRUE(ready);
        EXPECT_EQ(doc.setting.Status, FBXStatus::UnknownError);
        // One line from each worker that failed.
        ASSERT_FALSE(errors.empty());
        for (const auto& line : errors) EXPECT_EQ(line, "Quill: mesh building failed: no room for the mesh");
    }
}
