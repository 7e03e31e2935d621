/*
 * Tests rays against box, sphere and mesh shapes and reports their world bounds. Rays are taken
 * into the element's local space by ToLocal, so the shapes are tested unscaled and unrotated. The
 * overloads returning a float give the ray parameter, in multiples of the direction's length,
 * while the mesh overload with maxDistance normalises the direction and reports world distance.
 */
#include "platform/render/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Element.h"
#include "platform/render/MeshRenderer.h"

namespace kelvo {

// Hands the element's mesh to the concrete collider's Fit; without a filter or mesh the shape
// stays as it was.
bool Collider::FitToMesh() {
    const auto* filter = GetElement().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) return false;
    Fit(filter->mesh);
    return true;
}

Ray Collider::ToLocal(const Ray& worldRay) const {
    // An affine map keeps the ray parameter, so a local hit distance is the world one.
    const Mat4 toLocal = GetElement().LocalToWorld().Inverse();
    return {toLocal.MultiplyPoint(worldRay.origin), toLocal.MultiplyVector(worldRay.direction)};
}

void BoxCollider::Fit(const MeshPtr& mesh) {
    center = mesh->GetBounds().center;
    size = mesh->GetBounds().Size();
}

std::optional<float> BoxCollider::Raycast(const Ray& worldRay) const {
    const Ray ray = ToLocal(worldRay);
    const Vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    // Narrows the interval in which the ray is inside all three pairs of planes. Starting at 0
    // drops boxes behind the origin and gives 0 from inside. For a box from -1 to 1, origin (0, 0,
    // -3) and direction (0, 0, 1), z gives 2 to 4, so the result is 2.
    float tNear = 0, tFar = std::numeric_limits<float>::max();
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to the planes never crosses them, so only the origin's position counts
        // and the division is avoided.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < l[axis] || o[axis] > h[axis]) return std::nullopt;
            continue;
        }
        float t1 = (l[axis] - o[axis]) / d[axis], t2 = (h[axis] - o[axis]) / d[axis];
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return std::nullopt;
    }
    return tNear;
}

Bounds BoxCollider::WorldBounds() const { return TransformBounds(Bounds(center, size), GetElement().LocalToWorld()); }

void SphereCollider::Fit(const MeshPtr& mesh) {
    const Bounds& b = mesh->GetBounds();
    center = b.center;
    // The largest half-extent reaches the box's faces on every axis, but its corners can lie
    // outside the sphere.
    radius = std::max({b.extents.x, b.extents.y, b.extents.z});
}

std::optional<float> SphereCollider::Raycast(const Ray& worldRay) const {
    const Ray ray = ToLocal(worldRay);
    const Vec3 oc = ray.origin - center;
    const float a = Dot(ray.direction, ray.direction);
    if (a <= 0) return std::nullopt;
    const float b = Dot(oc, ray.direction);
    const float c = Dot(oc, oc) - radius * radius;
    // Solves a*t*t + 2*b*t + c = 0. Radius 1 at the origin, seen from (0, 0, -3) along (0, 0, 2),
    // gives a = 4, b = -6, c = 8, disc = 4 and t = 1.
    const float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    const float root = std::sqrt(disc);
    float t = (-b - root) / a;
    if (t < 0) t = (-b + root) / a;
    if (t < 0) return std::nullopt;
    // c is zero or less when the origin is on or inside the sphere, which counts as an immediate
    // hit.
    return c <= 0 ? 0.0f : t;
}

Bounds SphereCollider::WorldBounds() const {
    const Vec3 scale = GetElement().LossyScale();
    // The largest absolute scale covers the stretched sphere under uneven or mirrored scaling.
    const float r = radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return Bounds(GetElement().LocalToWorld().MultiplyPoint(center), Vec3{2 * r, 2 * r, 2 * r});
}

void MeshCollider::Fit(const MeshPtr& mesh) { sharedMesh = mesh; }

Bounds MeshCollider::WorldBounds() const {
    if (!sharedMesh) return Bounds(GetElement().Position(), {});
    return TransformBounds(sharedMesh->GetBounds(), GetElement().LocalToWorld());
}

// Needs a non-null sharedMesh; both Raycast overloads test for it first.
const MeshBvh& MeshCollider::Bvh() const {
    if (!bvh || bvhRevision != sharedMesh->GeometryRevision()) {
        bvh = std::make_unique<MeshBvh>(*sharedMesh);
        bvhRevision = sharedMesh->GeometryRevision();
    }
    return *bvh;
}

std::optional<float> MeshCollider::Raycast(const Ray& worldRay) const {
    if (!sharedMesh) return std::nullopt;
    const Ray ray = ToLocal(worldRay);
    const auto hit = Bvh().Raycast(ray.origin, ray.direction, std::numeric_limits<float>::infinity());
    if (!hit) return std::nullopt;
    return hit->distance;
}

std::optional<RaycastHit> MeshCollider::Raycast(const Ray& worldRay, float maxDistance) const {
    const float length = worldRay.direction.Length();
    // Written as a negation so that a NaN length is refused too. This overload also ignores
    // inactive or disabled colliders, which the other one does not check.
    if (!(length > 0) || !sharedMesh || !IsActiveAndEnabled()) return std::nullopt;
    const Vec3 unit = worldRay.direction / length;
    // With a unit world direction the ray parameter is the world distance, in local space too.
    const Mat4 toLocal = GetElement().LocalToWorld().Inverse();
    const auto hit = Bvh().Raycast(toLocal.MultiplyPoint(worldRay.origin), toLocal.MultiplyVector(unit), maxDistance);
    if (!hit) return std::nullopt;
    // Normals go to world space through the inverse transpose.
    const Vec3 n = hit->normal;
    // The first index runs within each sum, which applies the transpose. With x scaled by 2,
    // normal (1, 1, 0) becomes (0.5, 1, 0) before normalising and stays perpendicular to the
    // surface.
    const Vec3 worldNormal{toLocal.At(0, 0) * n.x + toLocal.At(1, 0) * n.y + toLocal.At(2, 0) * n.z,
                           toLocal.At(0, 1) * n.x + toLocal.At(1, 1) * n.y + toLocal.At(2, 1) * n.z,
                           toLocal.At(0, 2) * n.x + toLocal.At(1, 2) * n.y + toLocal.At(2, 2) * n.z};
    return RaycastHit{worldRay.origin + unit * hit->distance, worldNormal.Normalized(), hit->distance,
                      hit->triangleIndex, hit->barycentric};
}

}  // namespace kelvo
