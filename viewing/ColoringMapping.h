#pragma once
// The colouring shader's mapping, which the GPU program repeats per vertex and fragment: a model's
// texture coordinate names a point of the colouring page, and the page point's place in the
// camera picture gives its colour.
#include <array>
#include <optional>

#include "platform/core/Math.h"

namespace kelvo {

// The page's corners in world space, as "_Uvpoint1" to "_Uvpoint4" hold them: top left, bottom
// left, top right, bottom right.
using PageCorners = std::array<Vec4, 4>;

// The world point of texture coordinate `uv` (0..1, origin at the page's bottom left) on the page.
Vec3 PagePoint(const PageCorners& corners, Vec2 uv);

// Where that point appears in the picture of a camera with `viewProjection` (clip space, whose
// x and y from −1 to 1 cover the picture), as picture coordinates 0..1 from its bottom left.
// Nullopt for a point behind the camera.
std::optional<Vec2> ColoringPictureUv(const PageCorners& corners, const Mat4& viewProjection, Vec2 uv);

}  // namespace kelvo
