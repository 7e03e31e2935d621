/*
 * Checks the rules by which a mesh accepts data and calculates bounds, normals and tangents. Most
 * tests start from one quad, built in the order that SetTriangles needs: vertices, then the
 * sub-mesh count, then indices that are checked against both.
 */
#include <gtest/gtest.h>

#include "platform/render/Mesh.h"

using namespace kelvo;

namespace {

// A unit quad in the z = 0 plane, two clockwise triangles seen from -z.
Mesh Quad() {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    m.SetSubMeshCount(1);
    EXPECT_TRUE(m.SetTriangles({0, 1, 2, 0, 2, 3}));
    return m;
}

void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(Mesh, RefusesListsThatDoNotFitTheVertices) {
    Mesh m = Quad();
    // Lists with one entry per vertex must match the vertex count, so one normal for four vertices
    // is refused.
    EXPECT_FALSE(m.SetNormals({{0, 0, 1}}));
    EXPECT_FALSE(m.SetUV({{0, 0}, {1, 1}}));
    EXPECT_FALSE(m.SetTangents({{1, 0, 0, 1}}));
    EXPECT_FALSE(m.SetTriangles({0, 1, 4}));      // no vertex 4
    EXPECT_FALSE(m.SetTriangles({0, 1, -1}));     // negative index
    EXPECT_FALSE(m.SetTriangles({0, 1}));         // not whole triangles
    EXPECT_FALSE(m.SetTriangles({0, 1, 2}, 1));   // no sub-mesh 1
    EXPECT_EQ(m.Triangles(0).size(), 6u);         // unchanged by the refusals
    EXPECT_TRUE(m.Triangles(7).empty());
}

TEST(Mesh, NewVerticesDropWhatNoLongerFits) {
    Mesh m = Quad();
    ASSERT_TRUE(m.SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    // Three vertices no longer fit the four UVs, and the second triangle used index 3, so both
    // lists are emptied and not cut down.
    m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(m.UV().empty());
    EXPECT_TRUE(m.Triangles(0).empty());  // named vertex 3
}

TEST(Mesh, SubMeshesCountTheirTriangles) {
    Mesh m = Quad();
    // Raising the count keeps the quad's two triangles in sub-mesh 0 and adds empty ones: 2 + 0 +
    // 1 makes the total of 3.
    m.SetSubMeshCount(3);
    ASSERT_TRUE(m.SetTriangles({0, 2, 3}, 2));
    EXPECT_EQ(m.SubMeshCount(), 3u);
    EXPECT_TRUE(m.Triangles(1).empty());
    EXPECT_EQ(m.TriangleCount(), 3u);
}

TEST(Mesh, BoundsHoldEveryVertex) {
    Mesh m;
    m.SetVertices({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}});
    m.RecalculateBounds();
    // Each axis is taken separately, so the corner need not be a vertex: -1, -5 and -7 come from
    // three different ones.
    ExpectNear(m.GetBounds().Min(), {-1, -5, -7});
    ExpectNear(m.GetBounds().Max(), {4, 2, 6});
    m.Clear();
    m.RecalculateBounds();
    // Clearing leaves no vertices, and the bounds return to their default value.
    EXPECT_EQ(m.GetBounds(), Bounds{});
}

TEST(Mesh, SmoothNormalsFaceTheViewerOfClockwiseTriangles) {
    Mesh m = Quad();
    m.RecalculateNormals();
    ASSERT_EQ(m.Normals().size(), 4u);
    for (Vec3 n : m.Normals()) ExpectNear(n, {0, 0, -1});
}

TEST(Mesh, SmoothNormalsAverageTheFacesAroundAVertex) {
    // Two faces at a right angle share the edge 0-1: their vertices take the mean direction.
    Mesh m;
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    m.SetSubMeshCount(1);
    ASSERT_TRUE(m.SetTriangles({0, 1, 2, 0, 3, 1}));
    m.RecalculateNormals();
    const float h = 1.0f / std::sqrt(2.0f);
    // The faces point along (0, 0, -1) and (-1, 0, 0). Their sum (-1, 0, -1) has length sqrt(2),
    // which gives -h on both axes. Vertices 2 and 3 belong to one face each and keep its
    // direction.
    ExpectNear(m.Normals()[0], {-h, 0, -h});
    ExpectNear(m.Normals()[2], {0, 0, -1});
    ExpectNear(m.Normals()[3], {-1, 0, 0});
}

TEST(Mesh, TangentsFollowUAndCarryHandedness) {
    struct Case {
        float uSign;
        float w;
    };
    // The bitangent is cross(normal, tangent) * w: for this quad facing -z, v runs along +y.
    for (Case c : {Case{1, -1}, Case{-1, 1}}) {
        Mesh m = Quad();
        ASSERT_TRUE(m.SetUV({{0, 0}, {0, 1}, {c.uSign, 1}, {c.uSign, 0}}));
        // Normals come first, because tangents are calculated from them.
        m.RecalculateNormals();
        m.RecalculateTangents();
        ASSERT_EQ(m.Tangents().size(), 4u);
        for (Vec4 t : m.Tangents()) {
            EXPECT_NEAR(t.x, c.uSign, 1e-5f);
            EXPECT_NEAR(t.y, 0, 1e-5f);
            EXPECT_FLOAT_EQ(t.w, c.w);
        }
    }
}

TEST(Mesh, TangentsNeedNormalsAndUVs) {
    Mesh m = Quad();
    // The quad has neither normals nor UVs; the call leaves the tangents empty and does not create
    // the missing lists itself.
    m.RecalculateTangents();
    EXPECT_TRUE(m.Tangents().empty());
}
