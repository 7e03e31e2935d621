// Decoded mesh records turned into engine meshes.
#include <gtest/gtest.h>

#include "fbx/engine/HostMesh.h"
#include "fbx/reader/QuillStads.h"

using namespace Brenn::Quill;
using kelvo::Vec2;
using kelvo::Vec3;
using kelvo::Vec4;

namespace {

// A strip of `n` vertices on the x axis bent into triangles (0,1,2), (1,2,3), ...
KFbxMesh Strip(std::size_t n) {
    KFbxMesh r;
    // The y value alternates between 0 and 1 so that no triangle collapses to a line. Strip(4)
    // therefore spans (0, 0, 0) to (3, 1, 0), which the bounds test relies on.
    for (std::size_t i = 0; i < n; ++i) r.vertices.push_back({static_cast<float>(i), static_cast<float>(i % 2), 0});
    // Written as i + 2 < n because n is unsigned: n - 2 would wrap to a huge value for fewer than
    // two vertices. A strip of n vertices gets n - 2 triangles, so Strip(5) gives (0,1,2), (1,2,3)
    // and (2,3,4).
    for (std::size_t i = 0; i + 2 < n; ++i)
        r.triangles.insert(r.triangles.end(), {static_cast<int>(i), static_cast<int>(i + 1), static_cast<int>(i + 2)});
    return r;
}

}  // namespace

// Meshes of up to 64999 positions are built; above, they are attached empty. Split meshes from
// the vertex builders stop near 64000, well within.
TEST(ToHostMesh, VertexLimit) {
    struct Case {
        std::size_t vertices;
        std::size_t built;
    };
    for (Case c : {Case{3, 3}, Case{63999, 63999}, Case{64000, 64000}, Case{64999, 64999}, Case{65000, 0}}) {
        SCOPED_TRACE(c.vertices);
        // The counters are static and outlive a case, so they must start again from zero here for
        // the totals below to equal this one mesh.
        QuillStads::Init();
        FBXSetting setting;
        auto mesh = ToHostMesh(Strip(c.vertices), setting);
        EXPECT_EQ(mesh->VertexCount(), c.built);
        EXPECT_EQ(mesh->TriangleCount(), c.built ? c.vertices - 2 : 0);
        EXPECT_EQ(QuillStads::vertexCount.load(), static_cast<std::int64_t>(c.built));
        EXPECT_EQ(QuillStads::polygoneCount.load(), static_cast<std::int64_t>(mesh->TriangleCount()));
    }
    FBXSetting setting;
    // An empty record still yields a mesh object, which the test dereferences without a null
    // check.
    EXPECT_EQ(ToHostMesh(KFbxMesh{}, setting)->VertexCount(), 0u);
}

TEST(ToHostMesh, SubMeshesKeepTheirOrderAndEmptyOnes) {
    KFbxMesh r = Strip(5);
    r.triangles.clear();
    r.hasSubmeshes = true;
    // The empty middle entry must stay. If it were dropped, the third list would move to index 1.
    r.submeshes = {{{0, 1, 2}}, {}, {{1, 2, 3, 2, 3, 4}}};
    FBXSetting setting;
    auto mesh = ToHostMesh(r, setting);
    ASSERT_EQ(mesh->SubMeshCount(), 3u);
    EXPECT_EQ(mesh->Triangles(0).size(), 3u);
    EXPECT_TRUE(mesh->Triangles(1).empty());
    EXPECT_EQ(mesh->Triangles(2).size(), 6u);
}

TEST(ToHostMesh, IndicesOutsideTheVerticesAreRefused) {
    KFbxMesh r = Strip(3);
    // Index 7 points past the three vertices. The positions are kept, but the triangle list goes.
    r.triangles = {0, 1, 7};
    FBXSetting setting;
    auto mesh = ToHostMesh(r, setting);
    EXPECT_EQ(mesh->VertexCount(), 3u);
    EXPECT_EQ(mesh->TriangleCount(), 0u);
}

TEST(ToHostMesh, TextureCoordinatesOnlyOnePerVertex) {
    FBXSetting setting;
    KFbxMesh r = Strip(4);
    // Three coordinates for four vertices cannot be paired up, so the whole list is left out; the
    // fourth one added below makes it usable.
    r.uvs = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_TRUE(ToHostMesh(r, setting)->UV().empty());
    r.uvs.push_back({1, 1});
    EXPECT_EQ(ToHostMesh(r, setting)->UV().size(), 4u);
    EXPECT_EQ(ToHostMesh(r, setting)->TriangleCount(), 2u);
}

TEST(ToHostMesh, NormalsAsTheSettingAsks) {
    KFbxMesh r = Strip(3);
    // The stored normals point along y, while those computed from the flat strip point along z.
    // The y of the first normal thus tells which source was used.
    r.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    struct Case {
        NormalMethode method;
        std::size_t normals;
        float firstY;
    };
    for (Case c : {Case{NormalMethode::None, 0, 0}, Case{NormalMethode::Imported, 3, 1},
                   Case{NormalMethode::Calculated, 3, 0}}) {
        FBXSetting setting;
        setting.meshes.normalMethode = c.method;
        auto mesh = ToHostMesh(r, setting);
        ASSERT_EQ(mesh->Normals().size(), c.normals);
        if (c.normals) {
            EXPECT_FLOAT_EQ(mesh->Normals()[0].y, c.firstY);  // computed: the strip lies in z = 0
        }
    }
}

TEST(ToHostMesh, TangentsOnlyWithNormalMaps) {
    KFbxMesh r = Strip(3);
    r.tangents = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    FBXSetting setting;
    // The record carries tangents, yet the default setting leaves normal maps off, so none reach
    // the mesh.
    EXPECT_TRUE(ToHostMesh(r, setting)->Tangents().empty());
    setting.textures.normalmaps = true;
    EXPECT_EQ(ToHostMesh(r, setting)->Tangents().size(), 3u);
}

TEST(ToHostMesh, BoundsAreComputed) {
    FBXSetting setting;
    auto mesh = ToHostMesh(Strip(4), setting);
    EXPECT_EQ(mesh->GetBounds().Min(), (Vec3{0, 0, 0}));
    EXPECT_EQ(mesh->GetBounds().Max(), (Vec3{3, 1, 0}));
}
