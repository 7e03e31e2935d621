/*
 * Keeps boxes as centre and half-size, and goes through minimum and maximum corners to grow, test
 * or transform them.
 */
#include "platform/render/Bounds.h"

#include <algorithm>

namespace kelvo {

void Bounds::SetMinMax(Vec3 min, Vec3 max) {
    // Halved before adding, so that corners near the float range do not overflow.
    center = min * 0.5f + max * 0.5f;
    extents = max * 0.5f - min * 0.5f;
}

void Bounds::Encapsulate(Vec3 point) {
    Vec3 lo = Min(), hi = Max();
    SetMinMax({std::min(lo.x, point.x), std::min(lo.y, point.y), std::min(lo.z, point.z)},
              {std::max(hi.x, point.x), std::max(hi.y, point.y), std::max(hi.z, point.z)});
}

bool Bounds::Contains(Vec3 p) const {
    Vec3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Bounds TransformBounds(const Bounds& local, const Mat4& transform) {
    const Vec3 lo = local.Min(), hi = local.Max();
    // Starts as a point on a real corner; a default box would pull in the origin.
    Bounds out(transform.MultiplyPoint(lo), {});
    // Each bit picks one axis: corner 5 (binary 101) is hi.x, lo.y, hi.z.
    for (int corner = 1; corner < 8; ++corner)
        out.Encapsulate(transform.MultiplyPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
    return out;
}

}  // namespace kelvo
