/*
 * Checks the triangle hierarchy used for ray casts against a plain test of all triangles, and then
 * the mesh collider built on it. Fixture meshes and generated rays go through both casts, whose
 * answers must be identical. Small handmade meshes pin down ties, limits and misses. The collider
 * tests then add what lies around the hierarchy: the change between world and local space,
 * noticing an edited mesh, and casts along shared edges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Element.h"
#include "platform/core/Scene.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshBvh.h"
#include "platform/render/MeshRenderer.h"
#include "tests/render/FixtureMeshes.h"

using namespace kelvo;

namespace {

// The build defines this macro as a string. Paths are joined with a leading "/fbx/", so it needs
// no slash at its end.
const std::string fixtureDir = KELVO_FIXTURES_DIR;

struct TestRay {
    Vec3 origin, direction;
    float maxDistance;
};

// Rays of every kind a caller makes: from outside toward the mesh, straight down on a grid (as
// the terrain sampling casts them) and through every vertex (hits on shared edges and corners),
// from the centre outward, and short ones that end before the surface.
std::vector<TestRay> RaysFor(const Mesh& mesh) {
    const Bounds b = mesh.GetBounds();
    // The extents are half sizes, so their length reaches from the centre to a corner. Twice that
    // plus 1 puts the start points outside the box, even for a mesh with no size.
    const float radius = b.extents.Length() * 2 + 1;
    // A fixed seed repeats the same rays on each run, so a mismatch can be reproduced. The braces
    // below draw the numbers from left to right, which keeps the sequence defined.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<TestRay> rays;
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 500; ++i) {
        const Vec3 from = b.center + Vec3{unit(random), unit(random), unit(random)}.Normalized() * radius;
        const Vec3 to = b.center + Vec3::Scale(b.extents, {unit(random), unit(random), unit(random)});
        // The direction is not normalized and ends inside the box, so distances are measured in
        // its own length: 1 is the point aimed at.
        rays.push_back({from, to - from, inf});
        rays.push_back({b.center, Vec3{unit(random), unit(random), unit(random)}, inf});
        // The length lies between 0 and radius, so some of these rays stop short of the mesh and
        // test the cut-off.
        rays.push_back({from, (to - from).Normalized(), radius * 0.5f * (1 + unit(random))});
        // Starting 300 times farther out gives large coordinates, where rounding weighs more in
        // both casts.
        rays.push_back({b.center + (from - b.center) * 300, to - from, inf});
    }
    // The rays start 0.0001 above the box and end 0.0001 below it, so surfaces at the very top and
    // bottom are within reach.
    const float top = b.Max().y + 0.0001f, length = b.Size().y + 0.0002f;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) {
            // The grid starts 0.001 inside the low edges and its last step stays inside the high
            // ones, so no ray runs exactly along the border of the box.
            const Vec3 start{b.Min().x + 0.001f + static_cast<float>(i) * (b.Size().x - 0.0019f) / 40, top,
                             b.Min().z + 0.001f + static_cast<float>(j) * (b.Size().z - 0.0019f) / 40};
            rays.push_back({start, {0, -1, 0}, length});
        }
    for (const Vec3& v : mesh.Vertices()) {
        rays.push_back({{v.x, top, v.z}, {0, -1, 0}, inf});
        // Slanted and passing through the vertex at distance 1, where several triangles may be hit
        // equally far away.
        rays.push_back({v + Vec3{1, 2, 3}, Vec3{-1, -2, -3}, inf});
    }
    return rays;
}

}  // namespace

TEST(MeshBvh, AnswersAsTestingEveryTriangleOnRealMeshes) {
    struct Case {
        std::string file;
        std::size_t meshes;
    };
    const Case cases[] = {{"duck.fbx", 1}, {"maya_slime_7500_ascii.fbx", 2}, {"jeep1.fbx", 7},
                          {"ConcavePolygon.fbx", 1}, {"maya_ngon_gs_7700_ascii.fbx", 2}};
    for (const auto& c : cases) {
        const auto meshes = fixtures::FixtureMeshes(fixtureDir + "/fbx/" + c.file);
        // The reader leaves out a geometry it cannot parse, so the count guards against comparing
        // fewer meshes than intended.
        ASSERT_EQ(meshes.size(), c.meshes) << c.file;
        for (const auto& mesh : meshes) {
            const MeshBvh bvh(*mesh);
            ASSERT_EQ(bvh.TriangleCount(), mesh->TriangleCount());
            int hits = 0, mismatches = 0;
            const auto rays = RaysFor(*mesh);
            for (const auto& ray : rays) {
                const auto fast = bvh.Raycast(ray.origin, ray.direction, ray.maxDistance);
                const auto slow = RaycastTriangles(*mesh, ray.origin, ray.direction, ray.maxDistance);
                hits += slow.has_value();
                // Compared exactly and not within a tolerance: both casts must calculate a hit the
                // same way and choose the same triangle when several are equally near.
                const bool same = fast.has_value() == slow.has_value() &&
                                  (!fast || (fast->distance == slow->distance && fast->triangleIndex == slow->triangleIndex &&
                                             fast->barycentric == slow->barycentric && fast->normal == slow->normal));
                // Counts each mismatch but prints only the first three of a mesh; -1 in the
                // message stands for a miss.
                if (!same && ++mismatches <= 3)
                    ADD_FAILURE() << c.file << ": ray from (" << ray.origin.x << ", " << ray.origin.y << ", " << ray.origin.z
                                  << ") " << (fast ? fast->distance : -1) << " vs " << (slow ? slow->distance : -1) << " triangle "
                                  << (fast ? fast->triangleIndex : -1) << " vs " << (slow ? slow->triangleIndex : -1);
            }
            EXPECT_EQ(mismatches, 0) << c.file;
            // Two casts that both miss also agree, so at least a quarter of the rays must hit for
            // the comparison to mean anything.
            EXPECT_GT(hits, static_cast<int>(rays.size() / 4)) << c.file << ": the rays reach the mesh";
        }
    }
}

TEST(MeshBvh, HitDetailsAndEdgeCases) {
    // Two triangles of the unit square at z = 0, and a copy of the first one at z = 0.
    Mesh mesh;
    mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2, 0, 2, 3}, 0));
    // Triangle indices run on through the sub-meshes, so this copy is number 2, after 0 and 1 of
    // the first sub-mesh.
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}, 1));
    const MeshBvh bvh(mesh);
    struct Case {
        Vec3 origin, direction;
        float maxDistance;
        bool hit;
        float distance;
        int triangle;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{0.25f, 0.5f, -2}, {0, 0, 1}, inf, true, 2, 0},     // the lower index of two equal hits
        {{0.75f, 0.25f, -2}, {0, 0, 2}, inf, true, 1, 1},    // distance in units of the direction
        {{0.75f, 0.25f, 2}, {0, 0, -1}, inf, true, 2, 1},    // the back face is hit too
        {{0.75f, 0.25f, -2}, {0, 0, 1}, 1.5f, false, 0, 0},  // beyond maxDistance
        {{0.75f, 0.25f, -2}, {0, 0, 1}, 2, true, 2, 1},      // exactly at maxDistance
        {{0.75f, 0.25f, 1}, {0, 0, 1}, inf, false, 0, 0},    // behind the origin
        {{2, 2, -1}, {0, 0, 1}, inf, false, 0, 0},           // beside the mesh
        {{0.5f, 0.5f, 0}, {1, 0, 0}, inf, false, 0, 0},      // in the plane of the triangles
        {{0.5f, 0.5f, -1}, {0, 0, 1}, -1, false, 0, 0},      // a negative length
        {{0.75f, 0.25f, -5000}, {0, 0, 1}, inf, true, 5000, 1},  // from far away, square on
        {{1000.75f, 1000.25f, -1000}, {-1, -1, 1}, inf, true, 1000, 1},
    };
    // A slanted example: from (1000.75, 1000.25, -1000) along (-1, -1, 1), 1000 steps lead to
    // (0.75, 0.25, 0) in triangle 1. The distance is 1000, although the path is longer by the
    // direction's length.
    for (const auto& c : cases) {
        const auto hit = bvh.Raycast(c.origin, c.direction, c.maxDistance);
        ASSERT_EQ(hit.has_value(), c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        // Cases that miss carry 0 as distance and triangle, which are not compared.
        if (!hit) continue;
        EXPECT_FLOAT_EQ(hit->distance, c.distance);
        EXPECT_EQ(hit->triangleIndex, c.triangle);
    }
    const auto hit = bvh.Raycast({0.75f, 0.25f, -2}, {0, 0, 1}, inf);
    ASSERT_TRUE(hit);
    // Triangle 1 is (0,0,0) (1,1,0) (1,0,0): the point (0.75, 0.25) weighs them 0.25, 0.25, 0.5.
    EXPECT_NEAR(hit->barycentric.x, 0.25f, 1e-6f);
    EXPECT_NEAR(hit->barycentric.y, 0.25f, 1e-6f);
    EXPECT_NEAR(hit->barycentric.z, 0.5f, 1e-6f);
    EXPECT_EQ(hit->normal, (Vec3{0, 0, -1})) << "clockwise seen from -z";
    // A mesh without triangles can still be built into a hierarchy and then gives no hit.
    EXPECT_FALSE(MeshBvh(Mesh()).Raycast({0, 0, 0}, {0, 0, 1}, inf));
}

TEST(MeshCollider, CastsInWorldSpaceThroughItsHierarchy) {
    const auto meshes = fixtures::FixtureMeshes(fixtureDir + "/fbx/duck.fbx");
    ASSERT_EQ(meshes.size(), 1u);
    const MeshPtr duck = meshes.front();
    Scene scene("cast");
    Element& parent = scene.CreateRoot("parent");
    parent.localPosition = {10, -3, 2};
    parent.localRotation = Quat::Euler(0, 90, 30);
    Element& node = parent.CreateChild("duck");
    // The uneven scale under a turned parent changes lengths differently along each axis, so a
    // distance or normal left in local space would fail the checks below.
    node.localScale = {0.01f, 0.02f, 0.01f};
    node.AddComponent<MeshFilter>().mesh = duck;
    auto& collider = node.AddComponent<MeshCollider>();
    ASSERT_EQ(collider.sharedMesh, duck);

    const Mat4 toWorld = node.LocalToWorld();
    const Vec3 centre = toWorld.MultiplyPoint(duck->GetBounds().center);
    const Vec3 origin = centre + Vec3{0, 10, 0};
    const Ray down{origin, {0, -3, 0}};  // the length of the direction does not matter
    // The cast that takes a maximum distance returns world units: the direction is normalized
    // first, so its length of 3 has no effect.
    const auto hit = collider.Raycast(down, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(hit);
    const Mat4 toLocal = toWorld.Inverse();
    // The reference cast uses a world direction of length 1 and does not normalize it again after
    // the change to local space. Its distance therefore still counts world units and can be
    // compared directly.
    const auto local = RaycastTriangles(*duck, toLocal.MultiplyPoint(origin), toLocal.MultiplyVector({0, -1, 0}),
                                        std::numeric_limits<float>::infinity());
    ASSERT_TRUE(local);
    EXPECT_EQ(hit->triangleIndex, local->triangleIndex);
    EXPECT_NEAR(hit->distance, local->distance, 1e-4f);
    const Vec3 expectedPoint = origin + Vec3{0, -1, 0} * hit->distance;
    EXPECT_NEAR(hit->point.y, expectedPoint.y, 1e-4f);
    EXPECT_NEAR(hit->normal.Length(), 1, 1e-5f);
    // The distance-only cast agrees, in units of its own direction.
    const auto d = collider.Raycast(down);
    ASSERT_TRUE(d);
    // This overload measures in lengths of the given direction, which is 3 long, so its result is
    // a third of the world distance.
    EXPECT_NEAR(*d * 3, hit->distance, 1e-3f);

    EXPECT_FALSE(collider.Raycast(down, hit->distance * 0.5f)) << "stops at maxDistance";
    EXPECT_FALSE(collider.Raycast(Ray{origin, {0, 0, 0}}, 100)) << "a zero direction";
    collider.SetEnabled(false);
    EXPECT_FALSE(collider.Raycast(down, 100)) << "a disabled collider";
}

TEST(MeshCollider, SeesTheMeshAfterItsGeometryChanges) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    mesh->SetSubMeshCount(1);
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2, 0, 2, 3}));
    Scene scene("cast");
    Element& node = scene.CreateRoot("floor");
    auto& collider = node.AddComponent<MeshCollider>();
    // The node has no MeshFilter to fit to, so the mesh is assigned by hand.
    collider.sharedMesh = mesh;
    const Ray down{{0.5f, 5, -0.5f}, {0, -1, 0}};
    EXPECT_FLOAT_EQ(*collider.Raycast(down), 5);
    // The same number of vertices in a new list (its buffer may reuse the old one's memory).
    for (float height : {1.0f, 2.0f, 3.0f}) {
        // The mesh object and its vertex count stay the same, so the collider has to notice the
        // edit itself. The triangles survive because their indices still fit.
        mesh->SetVertices({{-1, height, -1}, {-1, height, 1}, {1, height, 1}, {1, height, -1}});
        EXPECT_FLOAT_EQ(*collider.Raycast(down), 5 - height);
    }
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2}));  // the triangle under the ray is gone
    EXPECT_FALSE(collider.Raycast(down));
    collider.sharedMesh = std::make_shared<Mesh>();
    EXPECT_FALSE(collider.Raycast(down));
    collider.sharedMesh = nullptr;
    // An empty mesh and no mesh at all both count as a miss.
    EXPECT_FALSE(collider.Raycast(down));
}

// A flat grid as terrain meshes are: rays straight down through its vertices, along its edges
// and anywhere between them all hit, at the height of the grid (no cracks between triangles).
TEST(MeshCollider, FlatGridHasNoCracks) {
    struct Case {
        int cells;
        float cellSize, height, step;  // rays every `step` units from the grid's corner
    };
    // Steps that divide the cells put rays on vertices, edges and diagonals: 100 units at 2.5 give
    // 41 * 41 = 1681 rays. The step of 0.997 drifts across the cells and lands between them.
    const Case cases[] = {{10, 10, 0, 2.5f}, {10, 10, 0, 0.0997f * 10}, {16, 0.125f, 3.7f, 0.0625f}, {8, 1000, -250, 125}};
    for (const auto& c : cases) {
        std::vector<Vec3> vertices;
        std::vector<int> triangles;
        const int n = c.cells + 1;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) vertices.push_back({static_cast<float>(x) * c.cellSize, c.height, static_cast<float>(z) * c.cellSize});
        for (int z = 0; z < c.cells; ++z)
            for (int x = 0; x < c.cells; ++x) {
                // Here b is the next vertex along x, d the next along z and e the one diagonal to
                // a. Both triangles share the edge from a to e, one of the places where a crack
                // could open.
                const int a = z * n + x, b = a + 1, d = a + n, e = d + 1;
                triangles.insert(triangles.end(), {a, d, e, a, e, b});
            }
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices(vertices);
        mesh->SetSubMeshCount(1);
        ASSERT_TRUE(mesh->SetTriangles(triangles));
        mesh->RecalculateBounds();
        Scene scene("grid");
        auto& collider = scene.CreateRoot("grid").AddComponent<MeshCollider>();
        collider.sharedMesh = mesh;
        const float extent = static_cast<float>(c.cells) * c.cellSize;
        int misses = 0, rays = 0;
        for (float z = 0; z <= extent; z += c.step)
            for (float x = 0; x <= extent; x += c.step, ++rays) {
                // The ray is only 0.0002 long and centred on the surface, so a hit whose height is
                // slightly off is lost and counted as a miss.
                const auto hit = collider.Raycast(Ray{{x, c.height + 0.0001f, z}, {0, -1, 0}}, 0.0002f);
                if (!hit) ++misses;
                else EXPECT_NEAR(hit->point.y, c.height, 1e-6f + std::fabs(c.height) * 1e-6f);
            }
        EXPECT_EQ(misses, 0) << "of " << rays << " rays on cells of " << c.cellSize;
    }
}
