/*
 * Blends the page's four corners into the world point for a texture coordinate, then projects that
 * point into the camera picture.
 */
#include "viewing/ColoringMapping.h"

namespace kelvo {
namespace {

Vec3 Xyz(Vec4 v) { return {v.x, v.y, v.z}; }

}  // namespace

Vec3 PagePoint(const PageCorners& corners, Vec2 uv) {
    const Vec3 top = Lerp(Xyz(corners[0]), Xyz(corners[2]), uv.x);
    const Vec3 bottom = Lerp(Xyz(corners[1]), Xyz(corners[3]), uv.x);
    return Lerp(bottom, top, uv.y);
}

std::optional<Vec2> ColoringPictureUv(const PageCorners& corners, const Mat4& viewProjection, Vec2 uv) {
    const Vec3 p = PagePoint(corners, uv);
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = viewProjection.At(row, 0) * p.x + viewProjection.At(row, 1) * p.y + viewProjection.At(row, 2) * p.z +
                    viewProjection.At(row, 3);
    // The negated test also turns away a NaN, along with zero, before the divisions.
    if (!(clip[3] > 0)) return std::nullopt;
    // A clip x of 1 with a w of 2 gives 0.5 * 0.5 + 0.5 = 0.75.
    return Vec2{clip[0] / clip[3] * 0.5f + 0.5f, clip[1] / clip[3] * 0.5f + 0.5f};
}

}  // namespace kelvo
