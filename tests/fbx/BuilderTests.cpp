#include <gtest/gtest.h>

#include "QuillTestText.h"
#include "fbx/stages/QuillGeometries.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
using kelvo::Vec2;
using kelvo::Vec3;
using kelvo::Vec4;

namespace {

class Builders : public ::testing::Test {
protected:
    Builders() : doc(Document7({})) {
        doc->GetGeometries();
        worker = doc->Geometries(1);
    }
    Loaded doc;
    QuillGeometries* worker = nullptr;
};

// A cube of 8 control points: six quads as twelve triangles, with one normal per face.
struct Cube {
    std::vector<Vec3> P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::vector<int> T;
    std::vector<Vec3> N;
    std::vector<Vec2> U;
    Cube() {
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
        const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int f = 0; f < 6; ++f) {
            for (int k : {0, 1, 2, 0, 2, 3}) {
                T.push_back(faces[f][k]);
                N.push_back(normals[f]);
                U.push_back(Vec2{0.25f * static_cast<float>(k), 0.1f * static_cast<float>(f)});
            }
        }
    }
};

}  // namespace

TEST_F(Builders, CubeSplitsCornersWithOtherNormals) {
    struct Case {
        ImportMethode method;
        bool uvs;
        std::size_t vertices;
    } cases[] = {
        // 36 corners, 12 of them on their control point's first face; split corners are not merged.
        {ImportMethode::Host, false, 8 + 36 - 12},
        {ImportMethode::FBX, false, 8 + 36 - 12},  // without UVs the split happens anyway
        {ImportMethode::FBX, true, 8},
    };
    for (const auto& c : cases) {
        doc.setting.meshes.meshMethode = c.method;
        Cube cube;
        KFbxMesh mesh = c.uvs ? worker->ProcessingByNormals(cube.P, cube.T, cube.N, cube.U, {0})
                              : worker->ProcessingByNormals(cube.P, cube.T, cube.N);
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << static_cast<int>(c.method) << c.uvs;
        EXPECT_EQ(mesh.normals.size(), mesh.vertices.size());
        // Control point 0 keeps the normal of its first corner.
        EXPECT_EQ(mesh.normals[0], (Vec3{0, 0, -1}));
    }
}

TEST_F(Builders, NewVerticesAreNumberedInCornerOrder) {
    std::vector<Vec3> P{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<int> T{0, 1, 2, 0, 2, 1};
    std::vector<Vec3> N(6, Vec3{0, 1, 0});
    N[1] = {0, 1.000001f, 0};  // equal within the engine's tolerance
    N[3] = {1, 0, 0};
    N[5] = {1, 0, 0};
    KFbxMesh mesh = worker->ProcessingByNormals(P, T, N);
    EXPECT_EQ(mesh.triangles, (std::vector<int>{0, 1, 2, 3, 2, 4}));
    EXPECT_EQ(mesh.vertices.size(), 5u);
    EXPECT_EQ(mesh.vertices[4], (Vec3{1, 0, 0}));
    EXPECT_TRUE(mesh.submeshes.empty());
}

// Every builder that splits: 70002 distinct corners on 40000 control points stop splitting at
// 64000 vertices, and the later corners stay on their control points.
TEST_F(Builders, SplittingStopsAtTheVertexBudget) {
    enum class Builder { Normals, NormalsAndUVs, UVs };
    doc.setting.meshes.meshMethode = ImportMethode::Host;
    for (const Builder builder : {Builder::Normals, Builder::NormalsAndUVs, Builder::UVs}) {
        SCOPED_TRACE(static_cast<int>(builder));
        std::vector<Vec3> P(40000);
        std::vector<int> T(70002);
        std::vector<Vec3> N(T.size());
        std::vector<Vec2> U(T.size());
        for (std::size_t c = 0; c < T.size(); ++c) {
            T[c] = static_cast<int>(c % 40000);
            N[c] = Vec3{static_cast<float>(c), 0, 0};
            U[c] = Vec2{static_cast<float>(c), 1};
        }
        const std::vector<int> M(T.size() / 3, 0);
        std::vector<Vec3> pointNormals(P.size(), Vec3{0, 1, 0});
        KFbxMesh mesh;
        switch (builder) {
            case Builder::Normals: mesh = worker->ProcessingByNormals(P, T, N); break;
            case Builder::NormalsAndUVs: mesh = worker->ProcessingByNormals(P, T, N, U, M); break;
            case Builder::UVs: mesh = worker->ProcessingByUVs(P, T, pointNormals, U, M); break;
        }
        EXPECT_EQ(mesh.vertices.size(), 64000u);
        // Corners 40000 to 63999 split; the later ones stay on their control points. The
        // normals-only builder hands its corner list over; the others change it in place.
        const std::vector<int>& corners = builder == Builder::Normals ? mesh.triangles : T;
        ASSERT_EQ(corners.size(), 70002u);
        EXPECT_EQ(corners[63999], 63999);
        EXPECT_EQ(corners[64000], 64000 % 40000);
        EXPECT_EQ(corners.back(), 70001 % 40000);
    }
}

TEST_F(Builders, ByUVsWithoutUVsKeepsVerticesAndMakesSubmeshes) {
    std::vector<Vec3> P{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<int> T{0, 1, 2};
    std::vector<Vec3> N(3, Vec3{0, 0, 1});
    KFbxMesh mesh = worker->ProcessingByUVs(P, T, N, {});
    EXPECT_EQ(mesh.vertices.size(), 3u);
    ASSERT_EQ(mesh.submeshes.size(), 1u);
    EXPECT_EQ(mesh.submeshes[0].triangles, T);
}

TEST(GetSubmeshes, SortsTrianglesByMaterial) {
    const std::vector<int> T{0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        std::vector<int> materials;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {{0, 2, 2}, {3, 0, 6}},
        {{-1, -1, -1}, {9}},
        {{}, {9}},
        {{1}, {6, 3}},                      // a short list leaves the rest on material 0
        {{0, 5, -1}, {3, 3, 0, 0, 0, 3}},   // a negative number counts by its absolute value
        {{0, 930790000, 1}, {6, 3}},        // numbers beyond the limit count as material 0
        {{-2000000000, 2, 0}, {6, 0, 3}},
        {{1024, 1, -1024}, {6, 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> sizes;
        for (const auto& s : QuillGeometries::GetSubmeshes(T, c.materials)) sizes.push_back(s.triangles.size());
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(GetTangents, FollowTheTextureDirection) {
    std::vector<Vec3> P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<int> T{0, 1, 2, 0, 2, 3};
    std::vector<Vec3> N(4, Vec3{0, 0, 1});
    std::vector<Vec2> U{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto tangents = QuillGeometries::GetTangents(P, T, N, U);
    ASSERT_EQ(tangents.size(), 4u);
    for (const Vec4& t : tangents) {
        EXPECT_NEAR(t.x, 1, 1e-5);
        EXPECT_NEAR(t.y, 0, 1e-5);
        EXPECT_EQ(t.w, 1);
    }
    std::vector<Vec2> mirrored{{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(QuillGeometries::GetTangents(P, T, N, mirrored)[0].w, -1);
    // Without texture coordinates every tangent is still a unit vector across the normal.
    for (const Vec4& t : QuillGeometries::GetTangents(P, T, N)) {
        EXPECT_NEAR(t.x * t.x + t.y * t.y + t.z * t.z, 1, 1e-5);
        EXPECT_NEAR(t.z, 0, 1e-5);
    }
}
