#pragma once
// Colliders. When one is added to an element that has a mesh filter with a mesh, it fits itself
// to that mesh: a box takes the mesh bounds, a sphere the bounds' centre and its largest
// half-size, a mesh collider the mesh itself. Without a mesh a box is a unit cube, a sphere has
// radius 0.5 and a mesh collider holds no mesh.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "platform/core/Component.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshBvh.h"

namespace kelvo {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // need not be normalised
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;         // unit, world space, the front side of the face
    float distance = 0;  // world units along the normalised direction
    int triangleIndex = 0;  // over every sub-mesh, in order
    Vec3 barycentricCoordinate;
};

class Collider : public Component {
public:
    // Distance along the ray (in units of its direction) to the first hit in world space.
    virtual std::optional<float> Raycast(const Ray& worldRay) const = 0;
    // Refits to the element's current mesh; false when there is none.
    bool FitToMesh();
    // The world-space box around the collider; for a mesh collider without a mesh, an empty box
    // at the element's position.
    virtual Bounds WorldBounds() const = 0;

protected:
    void Awake() override { FitToMesh(); }
    virtual void Fit(const MeshPtr& mesh) = 0;
    // The ray in this element's local space.
    Ray ToLocal(const Ray& worldRay) const;
};

class BoxCollider : public Collider {
public:
    Vec3 center{};
    Vec3 size{1, 1, 1};
    std::optional<float> Raycast(const Ray& worldRay) const override;
    Bounds WorldBounds() const override;

protected:
    void Fit(const MeshPtr& mesh) override;
};

class SphereCollider : public Collider {
public:
    Vec3 center{};
    float radius = 0.5f;
    std::optional<float> Raycast(const Ray& worldRay) const override;
    Bounds WorldBounds() const override;

protected:
    void Fit(const MeshPtr& mesh) override;
};

// Ray casts go through a bounding volume hierarchy of the mesh, built on the first cast and
// again after the mesh's positions or triangles change. Casts run on the frame thread.
class MeshCollider : public Collider {
public:
    MeshPtr sharedMesh;
    std::optional<float> Raycast(const Ray& worldRay) const override;
    Bounds WorldBounds() const override;
    // The nearest hit within maxDistance world units of the ray's origin. None for a zero
    // direction, a collider that is not active and enabled, or one without a mesh.
    std::optional<RaycastHit> Raycast(const Ray& worldRay, float maxDistance) const;

protected:
    void Fit(const MeshPtr& mesh) override;

private:
    const MeshBvh& Bvh() const;

    mutable std::unique_ptr<MeshBvh> bvh;
    mutable std::uint64_t bvhRevision = 0;
};

}  // namespace kelvo
