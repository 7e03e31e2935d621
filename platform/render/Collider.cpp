#include "platform/render/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Element.h"
#include "platform/render/MeshRenderer.h"

namespace kelvo {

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
    float tNear = 0, tFar = std::numeric_limits<float>::max();
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis) {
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

void SphereCollider::Fit(const MeshPtr& mesh) {
    const Bounds& b = mesh->GetBounds();
    center = b.center;
    radius = std::max({b.extents.x, b.extents.y, b.extents.z});
}

std::optional<float> SphereCollider::Raycast(const Ray& worldRay) const {
    const Ray ray = ToLocal(worldRay);
    const Vec3 oc = ray.origin - center;
    const float a = Dot(ray.direction, ray.direction);
    if (a <= 0) return std::nullopt;
    const float b = Dot(oc, ray.direction);
    const float c = Dot(oc, oc) - radius * radius;
    const float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    const float root = std::sqrt(disc);
    float t = (-b - root) / a;
    if (t < 0) t = (-b + root) / a;
    if (t < 0) return std::nullopt;
    return c <= 0 ? 0.0f : t;
}

void MeshCollider::Fit(const MeshPtr& mesh) { sharedMesh = mesh; }

std::optional<float> MeshCollider::Raycast(const Ray& worldRay) const {
    if (!sharedMesh) return std::nullopt;
    const Ray ray = ToLocal(worldRay);
    const auto& v = sharedMesh->Vertices();
    std::optional<float> best;
    for (std::size_t s = 0; s < sharedMesh->SubMeshCount(); ++s) {
        const auto& tris = sharedMesh->Triangles(s);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            // Moeller-Trumbore, both faces.
            const Vec3 p0 = v[static_cast<std::size_t>(tris[t])];
            const Vec3 e1 = v[static_cast<std::size_t>(tris[t + 1])] - p0;
            const Vec3 e2 = v[static_cast<std::size_t>(tris[t + 2])] - p0;
            const Vec3 p = Cross(ray.direction, e2);
            const float det = Dot(e1, p);
            if (std::fabs(det) < 1e-12f) continue;
            const float inv = 1.0f / det;
            const Vec3 s0 = ray.origin - p0;
            const float u = Dot(s0, p) * inv;
            if (u < 0 || u > 1) continue;
            const Vec3 q = Cross(s0, e1);
            const float w = Dot(ray.direction, q) * inv;
            if (w < 0 || u + w > 1) continue;
            const float dist = Dot(e2, q) * inv;
            if (dist >= 0 && (!best || dist < *best)) best = dist;
        }
    }
    return best;
}

}  // namespace kelvo
