#pragma once
// An axis-aligned box by centre and half-size, as meshes and colliders report their extent.
#include "platform/core/Math.h"

namespace kelvo {

struct Bounds {
    Vec3 center{};
    Vec3 extents{};

    Bounds() = default;
    Bounds(Vec3 centre, Vec3 size) : center(centre), extents(size * 0.5f) {}

    Vec3 Size() const { return extents * 2.0f; }
    Vec3 Min() const { return center - extents; }
    Vec3 Max() const { return center + extents; }
    void SetMinMax(Vec3 min, Vec3 max);
    // Grows the box to hold `point`.
    void Encapsulate(Vec3 point);
    bool Contains(Vec3 point) const;
    bool operator==(const Bounds&) const = default;
};

// The box around `local`'s eight corners carried by `transform`.
Bounds TransformBounds(const Bounds& local, const Mat4& transform);

}  // namespace kelvo
