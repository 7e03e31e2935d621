#pragma once
// Colliders. When one is added to an element that has a mesh filter with a mesh, it fits itself
// to that mesh: a box takes the mesh bounds, a sphere the bounds' centre and its largest
// half-size, a mesh collider the mesh itself. Without a mesh a box is a unit cube, a sphere has
// radius 0.5 and a mesh collider holds no mesh.
#include <optional>

#include "platform/core/Component.h"
#include "platform/render/Mesh.h"

namespace kelvo {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // need not be normalised
};

class Collider : public Component {
public:
    // Distance along the ray (in units of its direction) to the first hit in world space.
    virtual std::optional<float> Raycast(const Ray& worldRay) const = 0;
    // Refits to the element's current mesh; false when there is none.
    bool FitToMesh();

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

protected:
    void Fit(const MeshPtr& mesh) override;
};

class SphereCollider : public Collider {
public:
    Vec3 center{};
    float radius = 0.5f;
    std::optional<float> Raycast(const Ray& worldRay) const override;

protected:
    void Fit(const MeshPtr& mesh) override;
};

class MeshCollider : public Collider {
public:
    MeshPtr sharedMesh;
    std::optional<float> Raycast(const Ray& worldRay) const override;

protected:
    void Fit(const MeshPtr& mesh) override;
};

}  // namespace kelvo
