#include "platform/render/Bounds.h"

#include <algorithm>

namespace kelvo {

void Bounds::SetMinMax(Vec3 min, Vec3 max) {
    center = (min + max) * 0.5f;
    extents = (max - min) * 0.5f;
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

}  // namespace kelvo
