/*
 * Checks that colliders take their shape from the mesh beside them and that casts and bounds
 * follow the element's transform. A helper builds a scene element whose MeshFilter holds a mesh
 * with given bounds; adding a collider afterwards fits it to that mesh. The order matters, since
 * the fit happens on adding.
 */
#include <gtest/gtest.h>

#include "platform/core/Element.h"
#include "platform/core/Scene.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

using namespace kelvo;

namespace {

// Elements at the top of a scene: a parentless element carries no transform of its own.
Element* NodeWithBox(Scene& scene, Vec3 lo, Vec3 hi) {
    // Four corners are enough to span the box: the two triangles form a slanted quad from the low
    // front edge to the high back edge, and a flat one when lo.z equals hi.z.
    Element* e = &scene.CreateRoot("node");
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({lo, {hi.x, lo.y, lo.z}, {lo.x, hi.y, hi.z}, hi});
    mesh->SetSubMeshCount(1);
    EXPECT_TRUE(mesh->SetTriangles({0, 1, 2, 1, 3, 2}));
    mesh->RecalculateBounds();
    e->AddComponent<MeshFilter>().mesh = mesh;
    return e;
}

}  // namespace

TEST(Collider, EachKindFitsTheMeshWhenAdded) {
    Scene scene("colliders");
    auto* e = NodeWithBox(scene, {-1, 0, 2}, {3, 2, 4});
    auto& box = e->AddComponent<BoxCollider>();
    // Halfway between the corners: (-1 + 3) / 2 = 1, (0 + 2) / 2 = 1, (2 + 4) / 2 = 3.
    EXPECT_EQ(box.center, (Vec3{1, 1, 3}));
    EXPECT_EQ(box.size, (Vec3{4, 2, 2}));
    auto& sphere = e->AddComponent<SphereCollider>();
    EXPECT_EQ(sphere.center, (Vec3{1, 1, 3}));
    // Half of the longest side, 4, and not half of the diagonal.
    EXPECT_FLOAT_EQ(sphere.radius, 2);
    auto& mesh = e->AddComponent<MeshCollider>();
    // The collider shares the filter's mesh object and does not copy it.
    EXPECT_EQ(mesh.sharedMesh, e->GetComponent<MeshFilter>()->mesh);
}

TEST(Collider, WithoutAMeshKeepsItsDefaults) {
    auto e = std::make_shared<Element>("bare");
    auto& box = e->AddComponent<BoxCollider>();
    EXPECT_EQ(box.size, (Vec3{1, 1, 1}));
    // Reports that there was nothing to fit and leaves the unit box as it is.
    EXPECT_FALSE(box.FitToMesh());
    EXPECT_FLOAT_EQ(e->AddComponent<SphereCollider>().radius, 0.5f);
    EXPECT_EQ(e->AddComponent<MeshCollider>().sharedMesh, nullptr);
}

TEST(Collider, RaycastsHitInWorldSpace) {
    Scene scene("colliders");
    auto* e = NodeWithBox(scene, {-1, -1, 0}, {1, 1, 0});
    e->localPosition = {0, 0, 5};
    // The mesh is flat, so the fitted box has no depth and still has to be hit, at z = 5.
    auto& box = e->AddComponent<BoxCollider>();
    auto& sphere = e->AddComponent<SphereCollider>();
    auto& mesh = e->AddComponent<MeshCollider>();
    const Ray hit{{0.5f, 0.5f, 0}, {0, 0, 1}};
    const Ray miss{{3, 0, 0}, {0, 0, 1}};
    // The sphere (radius 1 about (0, 0, 5)) is entered at 5 - sqrt(0.5) by the ray at (0.5, 0.5).
    struct Case {
        const Collider* collider;
        float distance;
    };
    for (Case c : {Case{&box, 5}, Case{&sphere, 5 - std::sqrt(0.5f)}, Case{&mesh, 5}}) {
        auto d = c.collider->Raycast(hit);
        ASSERT_TRUE(d.has_value()) << c.distance;
        EXPECT_NEAR(*d, c.distance, 1e-4f);
        EXPECT_FALSE(c.collider->Raycast(miss).has_value());
    }
}

TEST(Collider, WorldBoundsFollowTheTransform) {
    Scene scene("colliders");
    Element& parent = scene.CreateRoot("parent");
    parent.localPosition = {10, 0, 0};
    parent.localScale = {2, 2, 2};
    Element* e = NodeWithBox(scene, {-1, 0, 2}, {3, 2, 4});
    // With false the child keeps its local values, so the parent's scale and offset act on it: the
    // centre's x becomes 3 * 2 + 10 = 16.
    e->SetParent(&parent, false);
    e->localRotation = Quat::Euler(0, 90, 0);
    struct Case {
        Collider* collider;
        Vec3 center, size;
    };
    // The mesh box is centred at (1, 1, 3), sized (4, 2, 2); turned 90 degrees about y it spans
    // z from -3 to 1 and x from 2 to 4, then doubled and moved by 10 along x.
    const Case cases[] = {
        {&e->AddComponent<BoxCollider>(), {16, 2, -2}, {4, 4, 8}},
        {&e->AddComponent<MeshCollider>(), {16, 2, -2}, {4, 4, 8}},
        {&e->AddComponent<SphereCollider>(), {16, 2, -2}, {8, 8, 8}},
    };
    // The sphere's radius is 2, half the mesh's longest side, and doubles to 4 under the parent's
    // scale, which gives a cube of side 8 around the same centre.
    for (const auto& c : cases) {
        const Bounds b = c.collider->WorldBounds();
        EXPECT_NEAR(b.center.x, c.center.x, 1e-4f);
        EXPECT_NEAR(b.center.y, c.center.y, 1e-4f);
        EXPECT_NEAR(b.center.z, c.center.z, 1e-4f);
        EXPECT_NEAR(b.Size().x, c.size.x, 1e-4f);
        EXPECT_NEAR(b.Size().y, c.size.y, 1e-4f);
        EXPECT_NEAR(b.Size().z, c.size.z, 1e-4f);
    }
    auto& bare = scene.CreateRoot("bare").AddComponent<MeshCollider>();
    // Without a mesh the bounds have no extent.
    EXPECT_EQ(bare.WorldBounds().Size(), Vec3{});
}
